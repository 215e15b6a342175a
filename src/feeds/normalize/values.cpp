/*
 * Turns loosely typed feed values into checked times, numbers and members, and picks and orders
 * records by them. Time text passes through a strict field reader, then a day count, then the
 * range check in parse_utc_text, on which the row window and time_or_null rely. Lookups answer a
 * missing member with a shared null, so readers can be chained without testing for presence.
 * Unusable input comes back as an invalid or null value; the one error raised here is for a
 * document that is not an array.
 */
#include "feeds/normalize/values.hpp"

#include <algorithm>
#include <cmath>
#include <string>

namespace corvane::feeds {

namespace {

// Both nulls have static lifetime because member() returns a reference, which must stay valid
// after the call.
const JsonNode kNullNode;
const json kNull = nullptr;

// Reads exactly count ASCII digits, with no sign or blank allowed, and checks the bounds itself.
// On failure out keeps its old value.
bool digits(std::string_view s, std::size_t pos, std::size_t count, int& out) {
  if (pos + count > s.size()) return false;
  int v = 0;
  for (std::size_t i = pos; i < pos + count; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    v = v * 10 + (s[i] - '0');
  }
  out = v;
  return true;
}

bool leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// Requires m from 1 to 12, as it indexes the table directly; read_date_time tests the month first
// for that reason.
int days_in_month(int y, int m) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && leap(y) ? 29 : kDays[m - 1];
}

// Days since 1970-01-01 of a proleptic Gregorian date (Howard Hinnant's algorithm).
std::int64_t days_from_civil(int y, int m, int d) {
  // January and February count as part of the previous year, so years run from March and a leap
  // day comes last, where it shifts no other date.
  y -= m <= 2;
  // Integer division rounds towards zero, so negative years are shifted to round down: January of
  // year 0 becomes y = -1 and gives era -1, not 0.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // For 2024-05-10: era 5, year of era 24, day of year 70, so doe is 8,836 and the result 730,485
  // + 8,836 - 719,468 = 19,853 days.
  return era * 146097 + doe - 719468;
}

struct Civil {
  int year, month, day, hour, minute, second;
};

// "YYYY-MM-DD" at 0, a separator at 10, "HH:MM" at 11; seconds optional.
bool read_date_time(std::string_view s, bool with_seconds, bool any_separator, Civil& c) {
  // The size test must come before s[4], s[7] and the later direct indexing; digits() guards its
  // own reads, but the plain subscripts do not.
  if (!digits(s, 0, 4, c.year) || s.size() < 16 || s[4] != '-' || !digits(s, 5, 2, c.month) || s[7] != '-' ||
      !digits(s, 8, 2, c.day))
    return false;
  const char sep = s[10];
  if (!(sep == 'T' || (any_separator && (sep == 't' || sep == ' ')))) return false;
  if (!digits(s, 11, 2, c.hour) || s[13] != ':' || !digits(s, 14, 2, c.minute)) return false;
  c.second = 0;
  if (with_seconds && (s.size() < 19 || s[16] != ':' || !digits(s, 17, 2, c.second))) return false;
  // The order matters: the month is known to be valid by the time days_in_month uses it as an
  // index.
  if (c.month < 1 || c.month > 12 || c.day < 1 || c.day > days_in_month(c.year, c.month)) return false;
  if (c.hour > 23 || c.minute > 59 || c.second > 60) return false;
  // Second 60 is accepted in any minute and folded onto 59, so the two share one timestamp.
  if (c.second == 60) c.second = 59;
  return true;
}

std::int64_t civil_seconds(const Civil& c) {
  return days_from_civil(c.year, c.month, c.day) * 86400 + c.hour * 3600 + c.minute * 60 + c.second;
}

// Parses the form with a zone and writes out just on success. The index i walks past the fraction
// and the zone and must end exactly at the end of the text.
bool rfc3339(std::string_view s, std::int64_t& out) {
  Civil c{};
  if (s.size() < 19 || !read_date_time(s, true, true, c)) return false;
  std::size_t i = 19;
  if (i < s.size() && s[i] == '.') {
    const std::size_t start = ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    if (i == start) return false;
  }
  if (i >= s.size()) return false;
  std::int64_t offset = 0;
  if (s[i] == 'Z' || s[i] == 'z') {
    ++i;
  } else if (s[i] == '+' || s[i] == '-') {
    int oh = 0, om = 0;
    if (!digits(s, i + 1, 2, oh) || i + 3 >= s.size() || s[i + 3] != ':' || !digits(s, i + 4, 2, om)) return false;
    if (oh > 23 || om > 59) return false;
    // A positive offset means local time is ahead of UTC, so it is subtracted below:
    // 14:34:56+02:00 gives 7,200 and becomes 12:34:56.
    offset = (s[i] == '+' ? 1 : -1) * static_cast<std::int64_t>(oh * 3600 + om * 60);
    i += 6;
  } else {
    return false;
  }
  if (i != s.size()) return false;
  out = civil_seconds(c) - offset;
  return true;
}

}  // namespace

// Tries the form with a zone first, then the two fixed layouts, whose exact lengths of 19 and 17
// rule out trailing text. Both fixed layouts demand a capital T.
UtcSeconds parse_utc_text(std::string_view s) {
  std::int64_t secs = 0;
  Civil c{};
  bool ok = rfc3339(s, secs);
  if (!ok && s.size() == 19 && read_date_time(s, true, false, c)) {
    secs = civil_seconds(c);
    ok = true;
  }
  if (!ok && s.size() == 17 && s[16] == 'Z' && read_date_time(s.substr(0, 16), false, false, c)) {
    secs = civil_seconds(c);
    ok = true;
  }
  // Refusing 0 and below means a valid result is positive, which lets time_or_null cast it to
  // unsigned without wrapping.
  if (!ok || secs <= 0) return {};
  return {true, secs};
}

UtcSeconds parse_utc_seconds(const JsonNode& value) {
  if (!value.is_string()) return {};
  return parse_utc_text(value.text());
}

UtcSeconds parse_utc_seconds(const json& value) {
  if (!value.is_string()) return {};
  return parse_utc_text(value.get_ref<const std::string&>());
}

// The reference points into value unless the member is missing, so value must outlive its use.
const JsonNode& member(const JsonNode& value, std::string_view name) {
  const JsonNode* found = value.find(name);
  return found == nullptr ? kNullNode : *found;
}

const json& member(const json& value, std::string_view name) {
  if (!value.is_object()) return kNull;
  auto it = value.find(name);
  return it == value.end() ? kNull : *it;
}

json text_or_null(const JsonNode& value, std::string_view name) {
  const JsonNode& m = member(value, name);
  return m.is_string() ? json(m.text()) : json(nullptr);
}

json copied(const JsonNode& value, std::string_view name) { return to_json(member(value, name)); }

json time_or_null(const JsonNode& value, std::string_view name) {
  const UtcSeconds t = parse_utc_seconds(member(value, name));
  return t.valid ? json(static_cast<std::uint64_t>(t.seconds)) : json(nullptr);
}

// Integers come back as doubles, so 4 is written as 4.0.
json number_or_null(const JsonNode& value, std::string_view name, double lower, double upper) {
  const RangedNumber n = number_in_range(member(value, name), lower, upper);
  return n.valid ? json(n.value) : json(nullptr);
}

// Returns pointers into document, which the caller must keep alive. Rows without a readable time
// are skipped and do not fail the call.
Result<std::vector<const JsonNode*>> select_recent_rows(const JsonNode& document, std::uint64_t now) {
  if (!document.is_array()) return fail("Invalid array schema");
  std::vector<const JsonNode*> rows;
  for (const JsonNode& row : document) {
    const UtcSeconds t = parse_utc_seconds(member(row, "time_tag"));
    if (!t.valid) continue;
    // Widened to 128 bits because t.seconds is signed and now unsigned: a direct comparison would
    // convert the sign away, and now + 120 could overflow.
    const wide_int tw = t.seconds, nw = now;
    if (tw <= nw + 120 && tw + 90'000 >= nw) rows.push_back(&row);
  }
  return rows;
}

namespace {

// Leaves key untouched when it returns false, so callers must test the result before comparing
// keys.
bool t_key(const json& record, std::uint64_t& key) {
  const json& t = member(record, "t");
  if (!is_non_negative_integer(t)) return false;
  key = non_negative_integer(t);
  return true;
}

}  // namespace

// Testing pb first makes two records without a key compare as equal. With the tests swapped, each
// would sort before the other, which breaks the strict weak ordering std::stable_sort requires.
void sort_ascending_by_t(std::vector<json>& records) {
  std::stable_sort(records.begin(), records.end(), [](const json& a, const json& b) {
    std::uint64_t ka = 0, kb = 0;
    const bool pa = t_key(a, ka), pb = t_key(b, kb);
    if (!pb) return false;
    if (!pa) return true;
    return ka < kb;
  });
}

// Has its own comparator because reversing an ascending result would also reverse the records with
// equal keys.
void sort_descending_by_t(std::vector<json>& records) {
  std::stable_sort(records.begin(), records.end(), [](const json& a, const json& b) {
    std::uint64_t ka = 0, kb = 0;
    const bool pa = t_key(a, ka), pb = t_key(b, kb);
    if (!pa) return false;
    if (!pb) return true;
    return ka > kb;
  });
}

void sort_ascending_by_updated(std::vector<json>& records) {
  auto key = [](const json& r) {
    const json& u = member(r, "updated");
    return is_non_negative_integer(u) ? non_negative_integer(u) : 0;
  };
  std::stable_sort(records.begin(), records.end(), [&](const json& a, const json& b) { return key(a) < key(b); });
}

}  // namespace corvane::feeds
