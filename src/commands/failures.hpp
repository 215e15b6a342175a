#pragma once
// The three ways to turn a fixed sentence into a failed result. They differ
// only in the kind of success the result would have carried.
#include <filesystem>
#include <string>
#include <string_view>
#include <type_traits>

#include "core/result.hpp"
#include "core/strict_json.hpp"

namespace corvane::commands {

// Results whose success is a record or nothing.
template <class T = void>
Result<T> error_result(std::string_view sentence) {
  return fail(std::string(sentence));
}

// Results whose success is an owned text or a file path.
template <class T = std::string>
Result<T> text_error_result(std::string_view sentence) {
  static_assert(std::is_same_v<T, std::string> || std::is_same_v<T, std::filesystem::path>,
                "text_error_result fills text or path results");
  return fail(std::string(sentence));
}

// Results whose success is a JSON value.
inline Result<json> value_error_result(std::string_view sentence) { return fail(std::string(sentence)); }

}  // namespace corvane::commands
