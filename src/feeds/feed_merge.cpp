/*
 * Merges a freshly normalised answer with what was kept from earlier ones, in three independent
 * ways. CME records are matched by id, so that the earliest forecast time and the distinct
 * analyses survive an answer that no longer lists them. Time-series rows from both sides are keyed
 * by time and trimmed to a window, while history samples are pruned, spaced and capped in place.
 * No merged data is held between calls: the caller supplies the old data and the current time on
 * each one.
 */
#include "feeds/feed_merge.hpp"

#include <algorithm>
#include <map>
#include <optional>

#include "feeds/normalize/values.hpp"

namespace corvane::feeds {

namespace {

enum class NumberKind { NonNegative, Negative, Fraction };

// The unsigned test must come first, because is_number_integer is also true for unsigned values
// and reading a huge one as int64 could turn it negative. A signed 5 and an unsigned 5 both give
// NonNegative, so storage type alone never makes them differ.
NumberKind kind_of(const json& v) {
  if (v.is_number_unsigned()) return NumberKind::NonNegative;
  if (v.is_number_integer()) return v.get<std::int64_t>() < 0 ? NumberKind::Negative : NumberKind::NonNegative;
  return NumberKind::Fraction;
}

// Gives a reference to a shared null for a missing member or a non-object, so lookups need no
// presence test. Otherwise the reference points into obj, which must outlive it.
const json& member_or_null(const json& obj, const char* name) {
  static const json kNull;
  if (!obj.is_object()) return kNull;
  auto it = obj.find(name);
  return it == obj.end() ? kNull : *it;
}

std::optional<std::uint64_t> u64_of(const json& v) {
  if (!is_non_negative_integer(v)) return std::nullopt;
  return v.get<std::uint64_t>();
}

// Smallest "completed" among model runs that carry a numeric "arrival".
std::optional<std::uint64_t> earliest_forecast(const json& record) {
  std::optional<std::uint64_t> best;
  const json& models = member_or_null(record, "models");
  if (!models.is_array()) return best;
  for (const auto& m : models) {
    if (!member_or_null(m, "arrival").is_number()) continue;
    auto c = u64_of(member_or_null(m, "completed"));
    if (c && (!best || *c < *best)) best = c;
  }
  return best;
}

}  // namespace

bool json_equal_by_kind(const json& a, const json& b) {
  if (a.is_number() && b.is_number()) {
    NumberKind ka = kind_of(a), kb = kind_of(b);
    if (ka != kb) return false;
    switch (ka) {
      case NumberKind::NonNegative: return a.get<std::uint64_t>() == b.get<std::uint64_t>();
      case NumberKind::Negative: return a.get<std::int64_t>() == b.get<std::int64_t>();
      case NumberKind::Fraction: return a.get<double>() == b.get<double>();
    }
  }
  // Reached only when at least one side is not a number, so signed against unsigned storage cannot
  // cause a mismatch here.
  if (a.type() != b.type()) return false;
  if (a.is_array()) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
      if (!json_equal_by_kind(a[i], b[i])) return false;
    return true;
  }
  if (a.is_object()) {
    if (a.size() != b.size()) return false;
    // Both objects are walked in step under one end test, which is why the sizes must be compared
    // first.
    for (auto ia = a.begin(), ib = b.begin(); ia != a.end(); ++ia, ++ib)
      if (ia.key() != ib.key() || !json_equal_by_kind(*ia, *ib)) return false;
    return true;
  }
  return a == b;
}

json merge_cme_records(const json& old_data, json new_data, std::size_t analyses_cap) {
  // An empty or non-array answer goes back as it came. Old records are only looked up by id, so a
  // CME absent from the new array is not carried over.
  if (!new_data.is_array() || new_data.empty()) return new_data;
  for (auto& record : new_data) {
    if (!record.is_object()) continue;
    const json* old = nullptr;
    // Only text ids identify a CME; records without one never merge.
    const json& id = member_or_null(record, "id");
    if (old_data.is_array() && id.is_string()) {
      for (const auto& candidate : old_data)
        if (member_or_null(candidate, "id") == id) {
          old = &candidate;
          break;
        }
    }

    std::optional<std::uint64_t> prior;
    // Keeps the minimum of the stored value, the old record's runs and the new record's runs. With
    // 500 stored and runs completed at 700 and 400, the result is 400; a later run never replaces
    // an earlier time.
    auto consider = [&](std::optional<std::uint64_t> c) {
      if (c && (!prior || *c < *prior)) prior = c;
    };
    if (old) {
      consider(u64_of(member_or_null(*old, "priorEarthForecastAt")));
      consider(earliest_forecast(*old));
    }
    consider(earliest_forecast(record));
    if (prior) record["priorEarthForecastAt"] = *prior;

    json list = json::array();
    if (old) {
      const json& old_analyses = member_or_null(*old, "analyses");
      if (old_analyses.is_array()) list = old_analyses;
      // An old record without analyses but with a numeric reference time becomes the first list
      // entry itself, built from its top-level fields, so those values are not lost when the new
      // record takes its place.
      if (list.empty() && member_or_null(*old, "referenceTime").is_number()) {
        json first = json::object();
        for (const char* name : {"referenceTime", "speed", "longitude", "latitude", "halfAngle", "updated"})
          first[name] = member_or_null(*old, name);
        list.push_back(std::move(first));
      }
    }
    const json& fresh = member_or_null(record, "analyses");
    if (fresh.is_array())
      for (const auto& a : fresh) {
        // The test runs against the growing list, so duplicates within the new answer are dropped
        // too. An analysis that differs in a single field counts as a separate entry.
        bool seen = std::any_of(list.begin(), list.end(), [&](const json& e) { return json_equal_by_kind(e, a); });
        if (!seen) list.push_back(a);
      }
    if (list.size() > 1) {
      std::vector<json> items(list.begin(), list.end());
      // Stability keeps old entries ahead of new ones when "updated" is equal. A missing or
      // unusable "updated" counts as 0 and sorts first.
      std::stable_sort(items.begin(), items.end(), [](const json& x, const json& y) {
        return u64_of(member_or_null(x, "updated")).value_or(0) < u64_of(member_or_null(y, "updated")).value_or(0);
      });
      // Keeps the oldest analysis and the newest cap - 1. With a cap of 64 and 70 items, item 0
      // and items 7 to 69 stay. A cap of 0 turns trimming off.
      if (items.size() > analyses_cap && analyses_cap >= 1) {
        std::vector<json> kept;
        kept.push_back(std::move(items.front()));
        kept.insert(kept.end(), std::make_move_iterator(items.end() - static_cast<std::ptrdiff_t>(analyses_cap - 1)),
                    std::make_move_iterator(items.end()));
        items = std::move(kept);
      }
      list = json(std::move(items));
    }
    if (!list.empty()) record["analyses"] = std::move(list);
  }
  return new_data;
}

json merge_time_series(const json& old_data, const json& new_data, std::uint64_t now, std::uint64_t window,
                       std::uint64_t future) {
  std::map<std::uint64_t, json> rows;
  auto take = [&](const json& data) {
    if (!data.is_array()) return;
    for (const auto& row : data) {
      if (!row.is_object()) continue;
      auto t = u64_of(member_or_null(row, "t"));
      // Adding the window to t avoids now - window, which would wrap for a small now. With now
      // 100000, window 90000 and future 120, rows from 10000 to 100120 stay, both ends included.
      if (!t || *t + window < now || *t > now + future) continue;
      rows[*t] = row;
    }
  };
  // The order decides who wins: assigning to an existing t replaces the row, so the new data must
  // go in last. Within one array the last row for a t wins as well.
  take(old_data);
  take(new_data);
  json out = json::array();
  for (auto& [t, row] : rows) out.push_back(std::move(row));
  return out;
}

void apply_history_rules(std::vector<json>& history, const json& data, std::uint64_t now, std::uint64_t spacing,
                         std::size_t cap, std::uint64_t window) {
  std::erase_if(history, [&](const json& s) {
    auto at = u64_of(member_or_null(s, "at"));
    return !at || *at + window < now;
  });
  // A null answer still lets stale samples expire above but adds nothing.
  if (data.is_null()) return;
  if (!history.empty()) {
    auto last = u64_of(member_or_null(history.back(), "at"));
    // With the last sample at 1000 and a spacing of 300, a call at 1299 adds nothing and one at
    // 1300 does. A last sample dated after now also blocks until time has caught up.
    if (last && now < *last + spacing) return;
  }
  history.push_back(json{{"at", now}, {"data", data}});
  if (history.size() > cap) history.erase(history.begin(), history.end() - static_cast<std::ptrdiff_t>(cap));
}

}  // namespace corvane::feeds
