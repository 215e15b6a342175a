/*
 * Dumps a value as compact JSON, then escapes in one pass the sequences a script cannot hold.
 * These occur only inside JSON strings, where the escapes decode to the same characters.
 */
#include "core/script_value.hpp"

namespace corvane {

std::string script_value(const json& value) {
  std::string text = value.dump(-1, ' ', false, json::error_handler_t::replace);
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '<' && i + 1 < text.size() && text[i + 1] == '/') {
      out += "<\\/";
      ++i;
    } else if (text.compare(i, 3, "\xE2\x80\xA8") == 0) {
      out += "\\u2028";
      // The loop's own ++i skips the third byte.
      i += 2;
    } else if (text.compare(i, 3, "\xE2\x80\xA9") == 0) {
      out += "\\u2029";
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace corvane
