#pragma once
// A URL split by libcurl's URL API, for the callers that check its parts
// (the client's scheme rule, the miner download's redirects, the commands'
// caller and website checks). Each caller keeps its own rules on the parts.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct Curl_URL;

namespace corvane::net {

enum class UrlPart { url, scheme, user, password, host, port, path, query };

// Which schemes parse: those libcurl can fetch, or any well-formed one.
enum class SchemeRule { supported, any };
// A port not written: none, or the scheme's default.
enum class PortRule { as_written, default_for_scheme };

class UrlParts {
 public:
  // Nothing when libcurl does not take the text as an absolute URL; a zero
  // byte is never part of one. Throws std::bad_alloc when libcurl has no memory.
  static std::optional<UrlParts> parse(std::string_view text, SchemeRule schemes = SchemeRule::supported);

  // The part as libcurl gives it back (the whole URL normalised); nothing
  // when the URL has no such part.
  std::optional<std::string> get(UrlPart part, PortRule ports = PortRule::as_written) const;

 private:
  struct Release {
    void operator()(Curl_URL* u) const;
  };
  explicit UrlParts(std::unique_ptr<Curl_URL, Release> handle) : handle_(std::move(handle)) {}
  std::unique_ptr<Curl_URL, Release> handle_;
};

}  // namespace corvane::net
