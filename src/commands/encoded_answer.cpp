/*
 * Stores finished JSON text as the bytes of a binary json value with a private subtype;
 * answer_text knows that mark and returns the bytes unchanged, and dumps any other value to text
 * itself.
 */
#include "commands/encoded_answer.hpp"

namespace corvane::commands {

namespace {
// A subtype of no binary format the program reads ("J").
constexpr std::uint64_t kEncodedSubtype = 0x4A;
}  // namespace

json encoded_answer(const ordered_json& value) {
  const std::string text = value.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
  return json::binary(json::binary_t::container_type(text.begin(), text.end()), kEncodedSubtype);
}

bool is_encoded_answer(const json& value) {
  return value.is_binary() && value.get_binary().has_subtype() && value.get_binary().subtype() == kEncodedSubtype;
}

std::string answer_text(const json& value) {
  if (is_encoded_answer(value)) {
    const auto& bytes = value.get_binary();
    return std::string(bytes.begin(), bytes.end());
  }
  return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

// ordered_json keeps the member order it parses, so an encoded value regains its written order.
ordered_json answer_value(const json& value) { return ordered_json::parse(answer_text(value)); }

}  // namespace corvane::commands
