#pragma once
// Strict UTF-8 check for paths handed to the launcher.
#include <string_view>

namespace corvane::process {

// True for well-formed UTF-8: no overlong forms, surrogates or code points
// above U+10FFFF.
bool is_valid_utf8(std::string_view text);

}  // namespace corvane::process
