#pragma once
#include <cstddef>
#include <string>

namespace corvane {

// Fills buf from the kernel's random source; aborts if it cannot (not expected to fail).
void random_bytes(void* buf, std::size_t size);

// 32 random bytes as 64 lower-case hexadecimal digits.
std::string random_hex_token();

// Lower-case hex of arbitrary bytes.
std::string to_hex(const void* data, std::size_t size);

}  // namespace corvane
