#include "mining/verified_binary.hpp"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <vector>

#include "core/random_token.hpp"

namespace corvane::mining {

OpenFile& OpenFile::operator=(OpenFile&& o) noexcept {
  if (this != &o) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = o.release();
  }
  return *this;
}

OpenFile::~OpenFile() {
  if (fd_ >= 0) ::close(fd_);
}

namespace {

// A read lease is refused while any process holds the file open for writing;
// taken and dropped at once, it tells whether a writer is present.
bool open_for_writing_elsewhere(int fd) {
  if (::fcntl(fd, F_SETLEASE, F_RDLCK) == 0) {
    ::fcntl(fd, F_SETLEASE, F_UNLCK);
    return false;
  }
  // Only EAGAIN means a writer; a file system without leases (or a file we
  // do not own) cannot tell us, and the hash still guards the content.
  return errno == EAGAIN;
}

}  // namespace

Result<OpenFile> open_verified_miner(const std::filesystem::path& path, std::string_view digest) {
  OpenFile file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
  if (file.fd() < 0) return fail("Miner binary unavailable");
  struct stat st {};
  if (::fstat(file.fd(), &st) != 0 || !S_ISREG(st.st_mode)) return fail("Miner binary unavailable");
  if (open_for_writing_elsewhere(file.fd())) return fail("Miner binary unavailable");
  if (auto checked = verify_miner_binary(file.fd(), digest); !checked) return Error{checked.error()};
  return file;
}

Status verify_miner_binary(int fd, std::string_view digest) {
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) return fail("Cannot verify miner");
  std::vector<unsigned char> buf(65536);
  off_t offset = 0;
  for (;;) {
    ssize_t n = ::pread(fd, buf.data(), buf.size(), offset);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail("Cannot verify miner");
    if (n == 0) break;
    if (EVP_DigestUpdate(ctx.get(), buf.data(), static_cast<std::size_t>(n)) != 1) return fail("Cannot verify miner");
    offset += n;
  }
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (EVP_DigestFinal_ex(ctx.get(), md, &len) != 1) return fail("Cannot verify miner");
  if (to_hex(md, len) != digest) return fail("Miner integrity check failed");
  return {};
}

}  // namespace corvane::mining
