#pragma once
// Standard URL parsing (libcurl's URL API) reduced to the parts the caller
// checks look at.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace corvane::commands {

struct ParsedUrl {
  std::string scheme;                // lower case
  std::string host;                  // empty when the URL has none; lower case for http(s)
  std::optional<std::uint16_t> port; // written port, else the scheme's default, else none
  std::string user;                  // as written (empty when none)
  std::optional<std::string> password;
  std::string path;                  // without query or fragment; "/" at least for http(s)
  std::string query;                 // without "?"
};

// Fails for text that is not an absolute URL.
Result<ParsedUrl> parse_url(std::string_view text);

}  // namespace corvane::commands
