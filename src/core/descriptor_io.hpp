#pragma once
// Writing through a raw descriptor.
#include <cstddef>
#include <string_view>

namespace corvane {

// Writes every byte, retrying after a signal; false on an error or a write
// that takes nothing.
bool write_all(int fd, const void* data, std::size_t size);
inline bool write_all(int fd, std::string_view bytes) { return write_all(fd, bytes.data(), bytes.size()); }

}  // namespace corvane
