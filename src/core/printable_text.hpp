#pragma once
// Outside text shown in a message (an error on the terminal, a log line):
// control characters, NUL among them, the backslash and bytes that are not
// UTF-8 become escapes (\n, \t, \r, \\, \xHH; U+0080 to U+009F as \u0085), so
// that what is shown is all there is: a terminal neither cuts it at a NUL nor
// obeys what it holds.
#include <cstddef>
#include <string>
#include <string_view>

namespace corvane {

std::string printable_text(std::string_view text);

// The same, cut to at most `max_shown` characters as shown (never inside an
// escape), with "…" after a cut: a long name or value in a one-line message.
std::string printable_excerpt(std::string_view text, std::size_t max_shown = 80);

// The offset of the first byte that is not part of well-formed UTF-8 (no
// overlong forms, surrogates or values past U+10FFFF); the size when none.
std::size_t first_invalid_utf8(std::string_view text);

}  // namespace corvane
