/*
 * Turns a command's JSON payload into typed values. read_args walks the declarations in order,
 * finds each key, and has it converted by read_value or, for records, by the command's own reader.
 * describe_mismatch decides whether a value fits its kind, and its text becomes the reason in the
 * error. The results are stored in Args as std::any, so the getters must ask for exactly the
 * stored type.
 */
#include "commands/args.hpp"

#include "core/json_describe.hpp"

#include <cstdint>
#include <limits>
#include <stdexcept>

namespace corvane::commands {

namespace {

std::string invalid_type(const json& v, std::string_view expected) { return invalid_json_type(v, expected); }

std::string invalid_value(const json& v, std::string_view expected) { return invalid_json_value(v, expected); }

std::string_view expected_of(ArgKind kind) {
  switch (kind) {
    case ArgKind::Text: return "a string";
    case ArgKind::Boolean: return "a boolean";
    case ArgKind::U64: return "u64";
    case ArgKind::I64: return "i64";
    case ArgKind::Pool: return "a pool name";
    case ArgKind::Record: return "a record";
  }
  return "a value";
}

bool is_pool_name(const std::string& s) { return s == "HeroMiners" || s == "StratumX"; }

// A pool is its name, or the object form of the same name with the value null
// ({"HeroMiners": null}); the name either way.
std::string pool_name_of(const json& v) { return v.is_string() ? v.get<std::string>() : v.begin().key(); }

// Reads one present, non-null value of a primitive kind.
Result<std::any> read_value(const json& v, ArgKind kind) {
  // The mismatch check comes first, so the conversions below see only values that fit their kind
  // and range.
  std::string why = describe_mismatch(v, kind);
  if (!why.empty()) return fail(std::move(why));
  switch (kind) {
    case ArgKind::Text: return std::any(v.get<std::string>());
    case ArgKind::Pool: return std::any(pool_name_of(v));
    case ArgKind::Boolean: return std::any(v.get<bool>());
    case ArgKind::U64: return std::any(v.get<std::uint64_t>());
    case ArgKind::I64: return std::any(v.get<std::int64_t>());
    case ArgKind::Record: return std::any(v);
  }
  return fail("unknown kind");
}

}  // namespace

std::string invalid_args_text(std::string_view command, std::string_view key, std::string_view reason) {
  std::string out = "invalid args `";
  out.append(key).append("` for command `").append(command).append("`: ").append(reason);
  return out;
}

// Wrapped by invalid_args_text this gives, for example: invalid args `pool` for command
// `choose_pool`: command choose_pool missing required key pool.
std::string missing_key_reason(std::string_view command, std::string_view key) {
  std::string out = "command ";
  out.append(command).append(" missing required key ").append(key);
  return out;
}

std::string bytes_payload_reason(std::string_view command, std::string_view key) {
  std::string out = "command ";
  out.append(command).append(" expected a value for key ").append(key).append(" but the IPC call used a bytes payload");
  return out;
}

std::string describe_mismatch(const json& value, std::string_view expected) { return invalid_type(value, expected); }

std::string describe_mismatch(const json& v, ArgKind kind) {
  switch (kind) {
    case ArgKind::Text:
      return v.is_string() ? std::string() : invalid_type(v, expected_of(kind));
    case ArgKind::Boolean:
      return v.is_boolean() ? std::string() : invalid_type(v, expected_of(kind));
    case ArgKind::U64:
      // The JSON type tells signed and unsigned integers apart, so both must be handled. A signed
      // 5 fits, -1 is an invalid value, and 1.0 is a floating-point number and so an invalid type.
      if (v.is_number_unsigned()) return {};
      // Values built in code hold small counts as signed integers.
      if (v.is_number_integer()) return v.get<std::int64_t>() >= 0 ? std::string() : invalid_value(v, expected_of(kind));
      return invalid_type(v, expected_of(kind));
    case ArgKind::I64:
      // is_number_integer is true for unsigned numbers as well, so they are excluded here and
      // checked against the upper limit below. 2^63 is therefore refused as an invalid value
      // instead of wrapping to a negative number.
      if (v.is_number_integer() && !v.is_number_unsigned()) return {};
      if (v.is_number_unsigned())
        return v.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
                   ? std::string()
                   : invalid_value(v, expected_of(kind));
      return invalid_type(v, expected_of(kind));
    case ArgKind::Pool: {
      // An object must have exactly one member, which also makes begin() in pool_name_of valid.
      // {"HeroMiners": 1} fails on the 1, while {"Other": null} passes this step and fails below
      // as an unknown variant.
      if (v.is_object() && v.size() == 1) {
        if (!v.begin()->is_null()) return invalid_type(*v.begin(), "unit");
      } else if (!v.is_string()) {
        return invalid_type(v, expected_of(kind));
      }
      const std::string name = pool_name_of(v);
      if (is_pool_name(name)) return {};
      return "unknown variant `" + name + "`, expected `HeroMiners` or `StratumX`";
    }
    case ArgKind::Record:
      return {};
  }
  return {};
}

Result<Args> read_args(std::string_view command, std::span<const ArgDecl> decls, const Payload& payload,
                       const RecordReader& record_reader) {
  Args args;
  const json* object = nullptr;
  // A JSON payload that is not an object leaves this null, so each declared key counts as missing.
  if (const json* j = std::get_if<json>(&payload); j && j->is_object()) object = j;
  for (const ArgDecl& decl : decls) {
    // Tested inside the loop, so a bytes payload is refused only when the command declares
    // arguments; the error names the first one.
    if (std::holds_alternative<Bytes>(payload))
      return fail(invalid_args_text(command, decl.key, bytes_payload_reason(command, decl.key)));
    const json* value = nullptr;
    if (object) {
      auto it = object->find(std::string(decl.key));
      if (it != object->end()) value = &*it;
    }
    // Null stands for absent only when the argument is optional. A required null goes on to be
    // read, where text, boolean, number and pool kinds report a mismatch and a record is left to
    // its reader.
    if (!value || (decl.optional && value->is_null())) {
      if (decl.optional) continue;
      return fail(invalid_args_text(command, decl.key, missing_key_reason(command, decl.key)));
    }
    // A record reader's error text is used as the reason just like read_value's, so it should not
    // repeat the key or command name.
    Result<std::any> read = (decl.kind == ArgKind::Record && record_reader) ? record_reader(*value)
                                                                             : read_value(*value, decl.kind);
    if (!read.ok()) return fail(invalid_args_text(command, decl.key, read.error()));
    args.put(std::string(decl.key), std::move(*read));
  }
  return args;
}

// Optional arguments that were missing or null have no entry, so reading one without has() or an
// optional getter throws.
const std::any& Args::slot(std::string_view key) const {
  auto it = values_.find(key);
  if (it == values_.end()) throw std::logic_error("argument " + std::string(key) + " was not read");
  return it->second;
}

bool Args::has(std::string_view key) const { return values_.find(key) != values_.end(); }

const std::string& Args::text(std::string_view key) const { return record<std::string>(key); }

std::optional<std::string> Args::optional_text(std::string_view key) const {
  if (!has(key)) return std::nullopt;
  return text(key);
}

bool Args::boolean(std::string_view key) const { return record<bool>(key); }

std::optional<bool> Args::optional_boolean(std::string_view key) const {
  if (!has(key)) return std::nullopt;
  return boolean(key);
}

std::uint64_t Args::u64(std::string_view key) const { return record<std::uint64_t>(key); }
std::int64_t Args::i64(std::string_view key) const { return record<std::int64_t>(key); }
// Pools are stored as plain strings, whichever of the two forms was sent.
const std::string& Args::pool(std::string_view key) const { return record<std::string>(key); }

}  // namespace corvane::commands
