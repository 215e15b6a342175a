#pragma once
// Unix seconds to and from the fixed UTC texts that outside services use,
// over the proleptic Gregorian calendar, so days before 1970 work too.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace corvane {

enum class UtcForm {
  Date,         // "%Y-%m-%d"
  DateTimeZ,    // "%Y-%m-%dT%H:%M:%SZ"
};

// Nothing for a time whose year does not fit in four digits (0000..9999).
std::optional<std::string> format_utc(std::int64_t unix_seconds, UtcForm form);

// "%Y-%m-%d %H:%M:%S" exactly (four-digit year, no fraction, no zone), read
// as UTC; nothing for any other text or a date that does not exist.
std::optional<std::int64_t> parse_utc_date_time(std::string_view text);

}  // namespace corvane
