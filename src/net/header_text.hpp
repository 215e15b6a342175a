#pragma once
// The text rules of HTTP/1.1 header lines, shared by the client and the
// loopback test servers.
#include <string_view>

namespace corvane::net {

// Header names compare without regard to ASCII case.
bool iequals(std::string_view a, std::string_view b);

// Without the blanks around a header field or status line (space, tab, CR, LF).
std::string_view trim(std::string_view s);

}  // namespace corvane::net
