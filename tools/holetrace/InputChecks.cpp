/*
 * Compares and tests paths through the file system, without opening a file.
 */
#include "InputChecks.hpp"

#include <filesystem>
#include <system_error>

#include "Utilities.hpp"

namespace holetrace {

using namespace solarimage;

namespace fs = std::filesystem;

namespace {

bool sameFile(const fs::path& a, const fs::path& b)
{
  std::error_code ec;
  if (fs::equivalent(a, b, ec) && !ec) return true;
  std::error_code ea;
  std::error_code eb;
  // Reached also when the output does not exist yet: the existing leading part is resolved and the
  // rest normalised, so /data/./a.fits matches /data/a.fits. If that fails, only the path text is
  // compared.
  const fs::path ca = fs::weakly_canonical(a, ea);
  const fs::path cb = fs::weakly_canonical(b, eb);
  if (ea || eb) return a.lexically_normal() == b.lexically_normal();
  return ca == cb;
}

}  // namespace

bool namesAnyInput(const std::string& output, const std::vector<std::string>& inputs)
{
  for (const std::string& input : inputs)
    if (sameFile(output, input)) return true;
  return false;
}

bool allRegularFiles(const std::vector<std::string>& paths)
{
  for (const std::string& path : paths)
    if (!isFile(path)) return false;
  return true;
}

}  // namespace holetrace
