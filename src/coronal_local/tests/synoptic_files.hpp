#pragma once
// SDO synoptic files for the detection tests, built card by card, and one
// real Rice-compressed file written through CFITSIO.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvane::coronal_local::testing {

inline constexpr std::int64_t kNow = 1'740'812'700;  // 2025-03-01T07:05:00Z

// "YYYY-MM-DDTHH:MM:SS" in UTC.
std::string utc_text(std::int64_t unix_seconds);

// One 80-byte card "KEY     = value", or a card of free text.
std::string fits_card(std::string_view key, std::string_view value);
std::string fits_text_card(std::string_view text);
// The cards, an END card, and blanks up to the next 2880-byte block.
std::string fits_header(const std::vector<std::string>& cards);

// Keyword changes: a value replaces or adds the keyword, none removes it.
using Keywords = std::vector<std::pair<std::string, std::optional<std::string>>>;

// A valid file for the source key observed at t: the empty primary header and
// the compressed image's header (no data behind it). Changes go into the
// second header; primary changes into the first.
std::string synoptic_body(std::string_view key, std::int64_t t, const Keywords& changes = {},
                          const Keywords& primary_changes = {});

// A Rice-compressed 1024 x 1024 image of the source key observed at t.
std::string rice_synoptic_file(std::string_view key, std::int64_t t, const std::filesystem::path& scratch);

}  // namespace corvane::coronal_local::testing
