#pragma once
// The one JSON reader for outside input: standard JSON, read by simdjson into
// a JsonTree (or nlohmann values made from it), plus rules of our own: a member name given twice is refused,
// nesting deeper than a cap is refused, a number is an integer only when
// written without fraction or exponent (so 1.0 and 1e3 stay floats), and a
// byte-order mark before the value is refused like any other stray byte.
// Names and text from the document in a refusal are escaped (printable_text).
#include <cstddef>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/json_tree.hpp"
#include "core/result.hpp"

namespace corvane {

using json = nlohmann::json;
using ordered_json = nlohmann::ordered_json;

struct StrictJsonOptions {
  std::size_t max_depth = 64;  // objects and arrays counted together
  // A member repeated in the top-level object replaces the earlier one
  // (stores keyed by name, where the last entry wins); deeper ones still refuse.
  bool top_level_last_wins = false;
  // A member repeated at any depth replaces the earlier one (a peer's replies
  // whose repeats are read as their later value).
  bool repeated_last_wins = false;
  // A refusal ends with the place where reading stopped, " at line L,
  // column C" (both from 1, the column in characters), for a person who has
  // to find it in a file.
  bool place_in_errors = false;
};

// " at line L, column C" of the byte at `offset` of the text (both from 1, the
// column in characters), as a refusal with place_in_errors ends.
std::string place_of(std::string_view text, std::size_t offset);

// The document's own tree: cheap to build and to free, for large documents
// read once (the feeds).
Result<JsonTree> parse_strict_tree(std::string_view text, StrictJsonOptions options = {});
// The same as nlohmann values.
Result<json> parse_strict_json(std::string_view text, StrictJsonOptions options = {});
// The same, keeping members in the order they stand in the text; a repeated
// member allowed by the options keeps its first place and its later value.
Result<ordered_json> parse_strict_ordered_json(std::string_view text, StrictJsonOptions options = {});

}  // namespace corvane
