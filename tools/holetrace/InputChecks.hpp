#pragma once
// Checks made before any file is opened: an output path that names one of the
// inputs would be truncated before it is read, and opening a path that is not
// an existing regular file must not reach the FITS library.

#include <string>
#include <vector>

namespace holetrace {

// True when output and one of the inputs are the same file: the same inode when
// both exist (hard and symbolic links included), else the same normalised path.
bool namesAnyInput(const std::string& output, const std::vector<std::string>& inputs);

// True when every path is an existing regular file (symbolic links followed).
bool allRegularFiles(const std::vector<std::string>& paths);

}  // namespace holetrace
