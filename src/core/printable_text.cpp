/*
 * Walks text one character at a time and escapes what a terminal could obey or cannot decode. Both
 * printing functions loop over append_shown, which asks sequence_length about bytes from 0x80 up;
 * first_invalid_utf8 walks with the same check. Each step moves on by the bytes it used, at least
 * one, so malformed input cannot stall a loop.
 */
#include "core/printable_text.hpp"

#include <cstdint>
#include <cstdio>

namespace corvane {

namespace {

// The length of the well-formed UTF-8 sequence at text[i], or 0.
std::size_t sequence_length(std::string_view text, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(text[k]); };
  const std::uint8_t lead = byte(i);
  std::size_t n = 0;
  // The lead narrows just the second byte: E0 and F0 raise its lower bound against overlong forms,
  // and F4 lowers the upper one to stop at U+10FFFF.
  std::uint8_t low = 0x80, high = 0xBF;  // the bounds of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    n = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    n = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    n = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  // Must precede the reads below: E2 82 at the end of the text wants three bytes and has two, so
  // the answer is 0.
  if (i + n > text.size()) return 0;
  if (byte(i + 1) < low || byte(i + 1) > high) return 0;
  for (std::size_t k = 2; k < n; ++k)
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
  return n;
}

void append_escape(std::string& out, const char* format, unsigned value) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, format, value);
  out += buffer;
}

// Appends how the character at text[i] is shown; returns its length in the
// text and, in `shown`, how many characters it took.
std::size_t append_shown(std::string& out, std::string_view text, std::size_t i, std::size_t& shown) {
  const std::size_t before = out.size();
  const auto c = static_cast<std::uint8_t>(text[i]);
  std::size_t used = 1;
  if (c >= 0x20 && c < 0x7F) {
    if (c == '\\') out += '\\';
    out += static_cast<char>(c);
  } else if (c == '\n') {
    out += "\\n";
  } else if (c == '\t') {
    out += "\\t";
  } else if (c == '\r') {
    out += "\\r";
  } else if (c < 0x80) {
    append_escape(out, "\\x%02X", c);
  } else if (std::size_t n = sequence_length(text, i); n == 0) {
    append_escape(out, "\\x%02X", c);
  } else if (c == 0xC2 && static_cast<std::uint8_t>(text[i + 1]) < 0xA0) {
    append_escape(out, "\\u%04X", static_cast<std::uint8_t>(text[i + 1]));  // C1 controls
    used = 2;
  } else {
    out.append(text.substr(i, n));
    shown = 1;
    return n;
  }
  shown = out.size() - before;  // escapes are ASCII
  return used;
}

}  // namespace

std::string printable_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t shown = 0;
  for (std::size_t i = 0; i < text.size();) i += append_shown(out, text, i, shown);
  return out;
}

std::string printable_excerpt(std::string_view text, std::size_t max_shown) {
  std::string out;
  std::size_t total = 0;
  for (std::size_t i = 0; i < text.size();) {
    std::string piece;
    std::size_t shown = 0;
    const std::size_t used = append_shown(piece, text, i, shown);
    // Tested before the piece is added, so an escape stays whole or is dropped: with 78 of 80
    // used, \x1B needs four and the cut falls before it. The "…" is not counted.
    if (total + shown > max_shown) return out + "…";
    out += piece;
    total += shown;
    i += used;
  }
  return out;
}

std::size_t first_invalid_utf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    if (static_cast<std::uint8_t>(text[i]) < 0x80) {
      ++i;
    } else if (std::size_t n = sequence_length(text, i); n != 0) {
      i += n;
    } else {
      return i;
    }
  }
  return text.size();
}

}  // namespace corvane
