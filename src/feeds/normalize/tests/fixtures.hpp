#pragma once
// Small helpers for the normaliser tests: documents from JSON text and times
// from UTC text, both checked so a broken fixture fails loudly.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/strict_json.hpp"
#include "feeds/normalize/values.hpp"

namespace corvane::feeds::testing {

inline json doc(std::string_view text) {
  auto parsed = parse_strict_json(text);
  if (!parsed.ok()) throw std::runtime_error("bad fixture: " + parsed.error());
  return std::move(parsed).value();
}

inline std::uint64_t utc(std::string_view text) {
  const UtcSeconds t = parse_utc_text(text);
  if (!t.valid) throw std::runtime_error("bad fixture time: " + std::string(text));
  return static_cast<std::uint64_t>(t.seconds);
}

// A UTC text "%Y-%m-%dT%H:%M:%SZ" of Unix seconds, for fixtures built in loops.
inline std::string stamp(std::uint64_t seconds, std::string_view suffix = "Z") {
  const std::int64_t days = static_cast<std::int64_t>(seconds / 86400);
  const std::int64_t rest = static_cast<std::int64_t>(seconds % 86400);
  // civil_from_days (Howard Hinnant)
  const std::int64_t z = days + 719468;
  const std::int64_t era = z / 146097;
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const std::int64_t d = doy - (153 * mp + 2) / 5 + 1;
  const std::int64_t m = mp < 10 ? mp + 3 : mp - 9;
  const std::int64_t y = yoe + era * 400 + (m <= 2);
  char buf[96];
  std::snprintf(buf, sizeof buf, "%04lld-%02lld-%02lldT%02lld:%02lld:%02lld", (long long)y, (long long)m, (long long)d,
                (long long)(rest / 3600), (long long)(rest / 60 % 60), (long long)(rest % 60));
  return std::string(buf) + std::string(suffix);
}

// The fixed clock reading of every table: 2024-05-10 12:00:00 UTC.
inline constexpr std::uint64_t kNow = 1'715'342'400;

}  // namespace corvane::feeds::testing
