#include "system/process/unique_fd.hpp"

#include <unistd.h>

namespace corvane::process {

void UniqueFd::reset(int fd) noexcept {
  // Linux frees the descriptor even when close reports an error; never retry.
  if (fd_ >= 0 && fd_ != fd) ::close(fd_);
  fd_ = fd;
}

}  // namespace corvane::process
