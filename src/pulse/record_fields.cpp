#include "pulse/record_fields.hpp"

#include "core/json_describe.hpp"

namespace corvane::pulse::fields {

std::string missing(std::string_view field) { return "missing field `" + std::string(field) + "`"; }

const json* find(const json& object, std::string_view key) {
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

Result<bool> boolean(const json& v) {
  if (!v.is_boolean()) return fail(invalid_json_type(v, "a boolean"));
  return v.get<bool>();
}

Result<std::string> text(const json& v) {
  if (!v.is_string()) return fail(invalid_json_type(v, "a string"));
  return v.get<std::string>();
}

Result<std::optional<std::string>> optional_text(const json& v) {
  if (v.is_null()) return std::optional<std::string>();
  auto t = text(v);
  if (!t) return fail(t.error());
  return std::optional<std::string>(std::move(*t));
}

Result<std::uint64_t> u64(const json& v) {
  if (v.is_number_unsigned()) return v.get<std::uint64_t>();
  if (v.is_number_integer()) {
    const std::int64_t s = v.get<std::int64_t>();
    if (s < 0) return fail(invalid_json_value(v, "u64"));
    return static_cast<std::uint64_t>(s);
  }
  return fail(invalid_json_type(v, "u64"));
}

std::string invalid_length(std::size_t got, std::string_view record, std::size_t want) {
  return "invalid length " + std::to_string(got) + ", expected struct " + std::string(record) + " with " +
         std::to_string(want) + " elements";
}

}  // namespace corvane::pulse::fields
