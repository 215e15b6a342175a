#pragma once
// Values written into scripts for the pages go through the JSON encoder, with
// "</", U+2028 and U+2029 escaped so that no value can end or break a script.
#include <string>

#include "core/strict_json.hpp"

namespace corvane {

// Invalid UTF-8 in a string is replaced, never thrown.
std::string script_value(const json& value);

}  // namespace corvane
