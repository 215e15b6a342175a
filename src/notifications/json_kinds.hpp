#pragma once
// Short descriptions of a JSON value that does not have the wanted kind,
// for the reasons the readers of this module give.
#include <string>
#include <string_view>

#include "core/json_describe.hpp"
#include "core/strict_json.hpp"

namespace corvane::notifications {

inline std::string describe_value(const json& v) { return describe_json_value(v); }

inline std::string invalid_type(const json& v, std::string_view expected) { return invalid_json_type(v, expected); }

}  // namespace corvane::notifications
