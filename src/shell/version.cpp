#include "shell/version.hpp"

#include <limits>

namespace corvane::shell {

std::optional<VersionTriple> parse_version_triple(std::string_view text) {
  VersionTriple out{};
  std::size_t part = 0;
  std::size_t start = 0;
  while (true) {
    std::size_t dot = text.find('.', start);
    std::string_view piece = text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (part >= 3 || piece.empty()) return std::nullopt;
    if (piece.size() > 1 && piece[0] == '0') return std::nullopt;
    std::uint64_t value = 0;
    for (char c : piece) {
      if (c < '0' || c > '9') return std::nullopt;
      value = value * 10 + static_cast<std::uint64_t>(c - '0');
      if (value > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    }
    out[part++] = static_cast<std::uint32_t>(value);
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  if (part != 3) return std::nullopt;
  return out;
}

std::string window_title(std::string_view version, std::string_view product_name) {
  if (version.find("-dev.") != std::string_view::npos) return "Corvane \u00b7 CV Pulse Development";
  return std::string(product_name);
}

}  // namespace corvane::shell
