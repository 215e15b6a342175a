#pragma once
// Version texts: the strict major.minor.patch triple and the window title rule.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace corvane::shell {

using VersionTriple = std::array<std::uint32_t, 3>;

// Exactly three dot-separated unsigned 32-bit decimal numbers without leading zeros.
std::optional<VersionTriple> parse_version_triple(std::string_view text);

// "Corvane · CV Pulse Development" for versions containing "-dev.", else the product name.
std::string window_title(std::string_view version, std::string_view product_name);

}  // namespace corvane::shell
