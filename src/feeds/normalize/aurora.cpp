// The OVATION aurora forecast ("aurora") as a 360 x 181 byte grid in Base64.
#include <cmath>
#include <string>

#include "core/base64.hpp"
#include "feeds/normalize/families.hpp"
#include "feeds/normalize/values.hpp"

namespace corvane::feeds {

namespace {

constexpr std::size_t kColumns = 360;
constexpr std::size_t kRows = 181;
constexpr std::size_t kCells = kColumns * kRows;
// Leaves room above the 65,160 cells for repeated points: a grid listing both longitude 0 and 360
// has 361 x 181 = 65,341 entries.
constexpr std::size_t kMaxEntries = 70'000;

// Refuses fractions, as 12.5 differs from its floor 12, and writes out only on success.
bool whole_in_range(const JsonNode& v, double lower, double upper, int& out) {
  const RangedNumber n = number_in_range(v, lower, upper);
  if (!n.valid || std::floor(n.value) != n.value) return false;
  out = static_cast<int>(n.value);
  return true;
}

}  // namespace

Result<json> normalize_aurora(const JsonNode& document) {
  const UtcSeconds observed = parse_utc_seconds(member(document, "Observation Time"));
  if (!observed.valid) return fail("Invalid aurora time");
  const UtcSeconds forecast = parse_utc_seconds(member(document, "Forecast Time"));
  if (!forecast.valid) return fail("Invalid aurora forecast time");
  const JsonNode& coordinates = member(document, "coordinates");
  if (!coordinates.is_array()) return fail("Invalid aurora grid");
  if (coordinates.size() > kMaxEntries) return fail("Aurora grid exceeds limit");

  std::string cells(kCells, '\0');
  std::string filled(kCells, '\0');
  std::size_t count = 0;
  for (const JsonNode& entry : coordinates) {
    // A malformed entry is skipped, not fatal by itself, but its cell must then be filled by
    // another entry or the completeness check fails.
    if (!entry.is_array() || entry.size() != 3) continue;
    int lon = 0, lat = 0, probability = 0;
    if (!whole_in_range(entry[0], 0, 360, lon) || !whole_in_range(entry[1], -90, 90, lat) ||
        !whole_in_range(entry[2], 0, 100, probability))
      continue;
    // Row 0 is latitude -90, and longitude 360 folds onto 0. Latitude 10 with longitude 360 gives
    // 100 x 360 + 0 = cell 36000.
    const std::size_t cell = std::size_t(lat + 90) * kColumns + std::size_t(lon % 360);
    cells[cell] = static_cast<char>(probability);
    // A separate map is needed because 0 is a valid probability. Counting only the first fill
    // keeps repeats from making up for missing cells; the last repeat sets the value.
    if (!filled[cell]) {
      filled[cell] = 1;
      ++count;
    }
  }
  if (count != kCells) return fail("Incomplete aurora grid");

  json out = json::object();
  out["t"] = static_cast<std::uint64_t>(observed.seconds);
  out["forecast"] = static_cast<std::uint64_t>(forecast.seconds);
  out["longitudeStep"] = 1;
  out["latitudeStep"] = 1;
  out["encoding"] = "u8-base64-latlon-360x181";
  out["grid"] = base64::encode(cells);
  return out;
}

}  // namespace corvane::feeds
