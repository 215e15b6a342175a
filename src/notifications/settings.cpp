/*
 * Converts Settings to and from JSON. Both accepted input forms go through read_field, which picks
 * the member by its index in kSettingsFields, so the switch and that list must keep the same
 * order. A value of the wrong kind ends the read with a reason that names the field, and fields
 * not given keep the defaults of a fresh Settings. Writing produces the object form only.
 */
#include "notifications/settings.hpp"

#include "notifications/json_kinds.hpp"

namespace corvane::notifications {

namespace {

Status read_flag(const json& v, bool& out) {
  if (!v.is_boolean()) return fail(invalid_type(v, "a boolean"));
  out = v.get<bool>();
  return {};
}

// Collects into a local list, so out changes only when every element is a string. The form of the
// codes is not checked here; the save command does that.
Status read_regions(const json& v, std::vector<std::string>& out) {
  if (!v.is_array()) return fail(invalid_type(v, "a sequence of strings"));
  std::vector<std::string> regions;
  regions.reserve(v.size());
  for (const json& e : v) {
    if (!e.is_string()) return fail(invalid_type(e, "a string"));
    regions.push_back(e.get<std::string>());
  }
  out = std::move(regions);
  return {};
}

// Field i of the declared order.
Status read_field(Settings& s, std::size_t i, const json& v) {
  switch (i) {
    case 0: return read_flag(v, s.coronal_holes);
    case 1: return read_flag(v, s.cme);
    case 2: return read_flag(v, s.geomagnetic_storms);
    case 3: return read_flag(v, s.aurora);
    case 4: {
      auto levels = levels_from_value(v);
      if (!levels.ok()) return fail(levels.error());
      s.levels = *levels;
      return {};
    }
    case 5: return read_flag(v, s.forecasts);
    case 6: return read_flag(v, s.storm_end);
    case 7: return read_flag(v, s.global_aurora);
    case 8: return read_regions(v, s.regions);
  }
  // Both callers keep i below the length of kSettingsFields, so a name added there without a case
  // here would end up on this line.
  return fail("unknown field");
}

}  // namespace

Result<std::array<bool, 5>> levels_from_value(const json& value) {
  if (!value.is_array()) return fail(invalid_type(value, "an array of five booleans"));
  if (value.size() != 5)
    return fail("invalid length " + std::to_string(value.size()) + ", expected an array of five booleans");
  std::array<bool, 5> levels{};
  for (std::size_t i = 0; i < 5; ++i) {
    if (!value[i].is_boolean()) return fail(invalid_type(value[i], "a boolean"));
    levels[i] = value[i].get<bool>();
  }
  return levels;
}

Result<Settings> settings_from_value(const json& value) {
  Settings s;
  if (value.is_object()) {
    // Looks up the known names instead of walking the object, so when several fields are bad the
    // reason names the first in field order, not in document order.
    for (std::size_t i = 0; i < kSettingsFields.size(); ++i) {
      auto it = value.find(kSettingsFields[i]);
      if (it == value.end()) continue;
      if (Status st = read_field(s, i, *it); !st.ok())
        return fail(st.error() + " for `" + kSettingsFields[i] + "`");
    }
    return s;
  }
  if (value.is_array()) {
    if (value.size() > kSettingsFields.size())
      return fail("invalid length " + std::to_string(value.size()) + ", expected at most 9 elements");
    // A short array fills the leading fields: [false, true] turns coronal_holes off, sets cme on
    // and leaves the other seven at their defaults. A null does not skip a place; it fails that
    // field's kind check.
    for (std::size_t i = 0; i < value.size(); ++i)
      if (Status st = read_field(s, i, value[i]); !st.ok())
        return fail(st.error() + " for `" + kSettingsFields[i] + "`");
    return s;
  }
  return fail(invalid_type(value, "struct Settings"));
}

// The keys must be spelled as in kSettingsFields, or settings_from_value would ignore the saved
// value and use the default.
ordered_json settings_to_value(const Settings& s) {
  ordered_json o = ordered_json::object();
  o["coronal_holes"] = s.coronal_holes;
  o["cme"] = s.cme;
  o["geomagnetic_storms"] = s.geomagnetic_storms;
  o["aurora"] = s.aurora;
  ordered_json levels = ordered_json::array();
  for (bool l : s.levels) levels.push_back(l);
  o["levels"] = std::move(levels);
  o["forecasts"] = s.forecasts;
  o["storm_end"] = s.storm_end;
  o["global_aurora"] = s.global_aurora;
  ordered_json regions = ordered_json::array();
  for (const std::string& r : s.regions) regions.push_back(r);
  o["regions"] = std::move(regions);
  return o;
}

}  // namespace corvane::notifications
