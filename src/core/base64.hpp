#pragma once
// RFC 4648 Base64 with both alphabets. Decoding is strict: no whitespace,
// padding exactly as asked for, and the unused low bits of the last symbol
// must be zero, so every text has one decoding and every byte string one text.
#include <optional>
#include <string>
#include <string_view>

namespace corvane::base64 {

enum class Alphabet { Standard, UrlSafe };
enum class Padding { Required, Forbidden };

std::string encode(std::string_view bytes, Alphabet alphabet = Alphabet::Standard,
                   Padding padding = Padding::Required);

std::optional<std::string> decode(std::string_view text, Alphabet alphabet = Alphabet::Standard,
                                  Padding padding = Padding::Required);

}  // namespace corvane::base64
