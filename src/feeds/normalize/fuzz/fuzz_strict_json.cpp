// The strict reader against nlohmann's own parser: whatever ours accepts,
// theirs accepts with the same kinds and the same values; whatever ours
// refuses, theirs refuses too, unless one of our own rules refused it. A
// refused repeat must read as theirs once repeats are allowed.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "core/strict_json.hpp"

namespace {

using corvane::json;

bool same(const json& a, const json& b) {
  if (a.type() != b.type()) return false;
  if (a.is_array()) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
      if (!same(a[i], b[i])) return false;
    return true;
  }
  if (a.is_object()) {
    if (a.size() != b.size()) return false;
    for (auto it = a.begin(), jt = b.begin(); it != a.end(); ++it, ++jt)
      if (it.key() != jt.key() || !same(*it, *jt)) return false;
    return true;
  }
  if (a.is_number_float()) {
    const double x = a.get<double>(), y = b.get<double>();
    return std::memcmp(&x, &y, sizeof x) == 0;
  }
  return a == b;
}

bool starts(const std::string& text, std::string_view prefix) { return text.rfind(prefix, 0) == 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  json theirs;
  bool theirs_ok = true;
  try {
    theirs = json::parse(text);
  } catch (const json::exception&) {
    theirs_ok = false;
  }
  auto ours = corvane::parse_strict_json(text);
  if (ours.ok()) {
    if (!theirs_ok || !same(*ours, theirs)) std::abort();
    auto ordered = corvane::parse_strict_ordered_json(text);
    if (!ordered.ok() || json::parse(ordered->dump()) != *ours) std::abort();
    return 0;
  }
  const std::string& why = ours.error();
  if (why.empty()) std::abort();
  if (starts(why, "byte-order mark") || starts(why, "a NUL byte") || starts(why, "nesting deeper")) return 0;
  if (starts(why, "duplicate member")) {
    auto later = corvane::parse_strict_json(text, {.repeated_last_wins = true});
    if (later.ok() ? !theirs_ok || !same(*later, theirs) : theirs_ok && !starts(later.error(), "nesting deeper"))
      std::abort();
    return 0;
  }
  if (theirs_ok) std::abort();
  return 0;
}
