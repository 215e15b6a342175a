#pragma once
// Reading a command's named arguments from the payload, in the order of its
// table entry. The first failure ends the command with
// "invalid args `key` for command `name`: reason".
#include <any>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "commands/call.hpp"
#include "core/result.hpp"

namespace corvane::commands {

enum class ArgKind {
  Text,     // a JSON string
  Boolean,  // true or false
  U64,      // a whole number written without fraction or exponent, 0..2^64-1
  I64,      // the same, -2^63..2^63-1
  Pool,     // the pool name "HeroMiners" or "StratumX", or {"<name>": null}; kept as the name
  Record,   // a record read by the command's RecordReader
};

struct ArgDecl {
  std::string_view key;
  ArgKind kind;
  bool optional = false;
};

// Reads the JSON form of a command's record argument into its value; the
// failure text is the reason part of the invalid-args text.
using RecordReader = std::function<Result<std::any>(const json&)>;

// "invalid args `key` for command `name`: reason"
std::string invalid_args_text(std::string_view command, std::string_view key, std::string_view reason);

// The reasons that are not the JSON reader's own descriptions.
std::string missing_key_reason(std::string_view command, std::string_view key);
std::string bytes_payload_reason(std::string_view command, std::string_view key);

// The values read for one call. Asking for a key the command does not
// declare, or with the wrong kind, is a programming error (std::logic_error).
class Args {
 public:
  const std::string& text(std::string_view key) const;
  std::optional<std::string> optional_text(std::string_view key) const;
  bool boolean(std::string_view key) const;
  std::optional<bool> optional_boolean(std::string_view key) const;
  std::uint64_t u64(std::string_view key) const;
  std::int64_t i64(std::string_view key) const;
  // The pool name as sent ("HeroMiners" or "StratumX").
  const std::string& pool(std::string_view key) const;
  // The record's value as its reader produced it; without a reader, the JSON.
  template <class T>
  const T& record(std::string_view key) const {
    const std::any& v = slot(key);
    const T* p = std::any_cast<T>(&v);
    if (!p) throw std::logic_error("argument " + std::string(key) + " holds another type");
    return *p;
  }
  // False for an optional key that was missing or null.
  bool has(std::string_view key) const;

  void put(std::string key, std::any value) { values_[std::move(key)] = std::move(value); }

 private:
  const std::any& slot(std::string_view key) const;
  std::map<std::string, std::any, std::less<>> values_;
};

// Reads every declared argument. The reader is used for the Record kind;
// without one, any JSON value is taken as it is.
Result<Args> read_args(std::string_view command, std::span<const ArgDecl> decls, const Payload& payload,
                       const RecordReader& record_reader = {});

// The JSON reader's description of a value that is not of the wanted kind;
// empty when the value fits. Exposed for record readers.
std::string describe_mismatch(const json& value, ArgKind kind);
std::string describe_mismatch(const json& value, std::string_view expected);

}  // namespace corvane::commands
