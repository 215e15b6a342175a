#pragma once
// The built-in country data set of the aurora rule: every coded country of
// Natural Earth 1:110m with the 1-degree grid cells it covers. A cell index
// is (floor(latitude) + 90) * 360 + (floor(longitude) mod 360).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"

namespace corvane::aurora_notifications {

inline constexpr std::uint32_t kGridColumns = 360;
inline constexpr std::uint32_t kGridRows = 181;
inline constexpr std::uint32_t kGridCells = kGridColumns * kGridRows;  // 65,160

struct Country {
  std::string code;  // two capital letters
  std::string name;
  std::vector<std::uint32_t> cells;  // each < kGridCells
};

using Geography = std::vector<Country>;

// Reads "countries" of the document; every code two capital letters and
// unique, every cell inside the grid.
Result<Geography> parse_geography(std::string_view text);

// The built-in data set, parsed on the first call and shared read-only.
const Geography& load_geography();

// The document load_geography reads, as it is built in.
std::string_view geography_text();

}  // namespace corvane::aurora_notifications
