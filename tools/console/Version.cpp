/*
 * Supplies the version text and answers a request for it.
 */
#include "Version.hpp"

#include <algorithm>

namespace console {

const char* programVersion() { return CORVANE_TOOLS_VERSION; }

bool answerVersion(const std::string& tool, const std::vector<std::string>& args, std::ostream& out) {
  const auto end = std::find(args.begin(), args.end(), "--");
  // With {"--", "--version"}, end is the first element, so nothing is searched.
  if (std::find(args.begin(), end, "--version") == end) return false;
  out << tool << " " << programVersion() << std::endl;
  return true;
}

}  // namespace console
