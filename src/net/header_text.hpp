#pragma once
// The text rules of HTTP/1.1 header lines, shared by the client and the
// loopback test servers.
#include <string_view>

namespace corvane::net {

// Header names compare without regard to ASCII case.
bool iequals(std::string_view a, std::string_view b);

// Only visible ASCII (space included) and tabs: a header value that can be
// kept and sent back as text.
bool is_visible_text(std::string_view s);

// Without the blanks around a header field or status line (space, tab, CR, LF).
std::string_view trim(std::string_view s);

}  // namespace corvane::net
