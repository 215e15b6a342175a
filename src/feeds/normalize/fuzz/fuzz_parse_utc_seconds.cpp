// The time reader on arbitrary text: no crash, no undefined behaviour, and a
// valid result always lies after the epoch and before year 10000 plus a day.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/strict_json.hpp"
#include "feeds/normalize/values.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const auto direct = corvane::feeds::parse_utc_text(text);
  const auto via_json = corvane::feeds::parse_utc_seconds(corvane::json(text));
  if (direct.valid != via_json.valid || direct.seconds != via_json.seconds) std::abort();
  if (direct.valid && (direct.seconds <= 0 || direct.seconds > 253'402'300'800 + 86'400)) std::abort();
  return 0;
}
