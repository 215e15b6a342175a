#pragma once
// An answer whose JSON text is written before it is answered, so that a
// document of a peer reaches the page with its members in the order the peer
// wrote them (the answer's own json keeps keys in byte order). It travels
// through commands::Answer as a binary value of its own subtype; the bridge
// sends that text as it stands, and any other value as its JSON text.
#include <string>

#include "core/strict_json.hpp"

namespace corvane::commands {

// The value's text as the answer of a call.
json encoded_answer(const ordered_json& value);

bool is_encoded_answer(const json& value);

// The JSON text that the page receives for an answer's value; invalid UTF-8
// in a string is replaced, never thrown.
std::string answer_text(const json& value);

// The value as the page reads it, in the written member order.
ordered_json answer_value(const json& value);

}  // namespace corvane::commands
