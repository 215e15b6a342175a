/*
 * Draws bytes from the kernel and spells bytes as hex; random_hex_token chains the two.
 */
#include "core/random_token.hpp"

#include <sys/random.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace corvane {

void random_bytes(void* buf, std::size_t size) {
  auto* p = static_cast<unsigned char*>(buf);
  while (size > 0) {
    // The call may give fewer bytes than asked, or be interrupted by a signal, so the loop
    // advances by n and asks again for the rest.
    ssize_t n = getrandom(p, size, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      std::fputs("random source unavailable\n", stderr);
      std::abort();
    }
    p += n;
    size -= static_cast<std::size_t>(n);
  }
}

std::string to_hex(const void* data, std::size_t size) {
  static const char kDigits[] = "0123456789abcdef";
  const auto* p = static_cast<const unsigned char*>(data);
  std::string out(size * 2, '0');
  for (std::size_t i = 0; i < size; ++i) {
    // High half first: 0xA7 becomes "a7".
    out[2 * i] = kDigits[p[i] >> 4];
    out[2 * i + 1] = kDigits[p[i] & 0xF];
  }
  return out;
}

std::string random_hex_token() {
  unsigned char bytes[32];
  random_bytes(bytes, sizeof bytes);
  return to_hex(bytes, sizeof bytes);
}

}  // namespace corvane
