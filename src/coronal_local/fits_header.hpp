#pragma once
// Reading and checking a downloaded SDO synoptic file from its raw bytes,
// before anything trusts it: two 80-byte-card headers (the empty primary and
// the compressed image's), then the checks that make it a current 1024 x 1024
// image of the expected kind.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/result.hpp"
#include "core/settings/coronal.hpp"

namespace corvane::coronal_local {

// Keyword to value text; the second header's keywords replace the first's.
using FitsHeader = std::map<std::string, std::string, std::less<>>;

// The value text of one 80-byte card, or nothing for a card without "=" in
// its ninth place (COMMENT, HISTORY, blank cards).
std::optional<std::pair<std::string, std::string>> read_card(std::string_view card);

// Both headers merged. Sentences: "Invalid FITS file", "Invalid FITS header",
// "Non-ASCII FITS header", "Incomplete FITS header", "Expected compressed
// synoptic FITS".
Result<FitsHeader> read_synoptic_headers(std::string_view body);

struct CheckedInput {
  std::uint64_t t = 0;  // DATE-OBS, Unix seconds
  std::uint64_t quality = 0;
};

// The header checks for the source key ("193", "211", "hmi") at wall time now.
Result<CheckedInput> check_synoptic_header(std::string_view key, const FitsHeader& header, std::int64_t now,
                                           const CoronalSettings& settings);

// Both steps on a whole downloaded body.
Result<CheckedInput> check_synoptic_file(std::string_view key, std::string_view body, std::int64_t now,
                                         const CoronalSettings& settings);

}  // namespace corvane::coronal_local
