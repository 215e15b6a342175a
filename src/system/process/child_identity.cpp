#include <fstream>
#include <sstream>
#include <string>

#include "system/process/launcher.hpp"

namespace corvane::process {

std::optional<ChildIdentity> child_identity(pid_t pid) {
  if (pid <= 0) return std::nullopt;
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!in || !std::getline(in, line)) return std::nullopt;
  // The name in parentheses may hold blanks and ')' itself; fields go on
  // after the last ')'. Field 3 (state) comes first, start time is field 22.
  auto close = line.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::istringstream fields(line.substr(close + 1));
  std::string field;
  for (int number = 3; number < 22; ++number) {
    if (!(fields >> field)) return std::nullopt;
  }
  std::uint64_t start = 0;
  if (!(fields >> start)) return std::nullopt;
  return ChildIdentity{static_cast<std::uint32_t>(pid), start};
}

std::optional<ChildIdentity> child_identity(const JobChild& child) {
  if (!child.held()) return std::nullopt;
  return child_identity(child.pid());
}

}  // namespace corvane::process
