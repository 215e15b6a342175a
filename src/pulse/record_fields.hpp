#pragma once
// The field readers shared by the Pulse records: each gives the value or the
// reason in the wording of the other record readers ("missing field `x`",
// "invalid type: …, expected …").
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "core/strict_json.hpp"

namespace corvane::pulse::fields {

std::string missing(std::string_view field);

// The member of an object, or nullptr when it is missing.
const json* find(const json& object, std::string_view key);

Result<bool> boolean(const json& v);
Result<std::string> text(const json& v);
// Null reads as none.
Result<std::optional<std::string>> optional_text(const json& v);
// A whole number written without fraction or exponent, 0 to 2^64 - 1.
Result<std::uint64_t> u64(const json& v);

// "invalid length n, expected struct Name with k elements"
std::string invalid_length(std::size_t got, std::string_view record, std::size_t want);

}  // namespace corvane::pulse::fields
