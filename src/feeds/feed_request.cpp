/*
 * Builds the address of a feed request and turns what came back into one outcome. Classification
 * runs in a fixed order: connection, status, header values, body state, gzip, strict JSON parse,
 * then the caller's normaliser. The first step that fails ends it with one sentence, and later
 * steps rely on the earlier ones having passed.
 */
#include "feeds/feed_request.hpp"

#include <strings.h>
#include <time.h>
#include <zlib.h>

namespace corvane::feeds {

namespace {

// Formats in UTC whatever the machine's time zone. The result must fit in 63 characters: strftime
// returns 0 when it does not, which would give an empty string.
std::string utc(std::uint64_t t, const char* format) {
  time_t s = static_cast<time_t>(t);
  tm parts{};
  gmtime_r(&s, &parts);
  char buf[64];
  std::size_t n = strftime(buf, sizeof buf, format, &parts);
  return std::string(buf, n);
}

// Stops at 0 instead of wrapping when the window is longer than now.
std::uint64_t minus(std::uint64_t a, std::uint64_t b) { return a > b ? a - b : 0; }

// The coronal-hole events over the whole disc, newest first.
constexpr const char* kHekHoleSearch =
    "?cosec=2&cmd=search&type=column&event_type=CH&event_coordsys=helioprojective&x1=-1200&x2=1200&y1=-1200&"
    "y2=1200&sort_by=event_starttime&sort_order=DESC&result_limit=100";

}  // namespace

std::string feed_request_url(const FeedRow& row, std::uint64_t now) {
  const std::uint64_t from = minus(now, row.window.seconds);
  switch (row.window.form) {
    case FeedWindowForm::None:
      break;
    case FeedWindowForm::HekSearch:
      // Only the date of the start is used, so the search begins at midnight: a three-day window
      // asked for at noon reaches back three and a half days.
      return row.url + kHekHoleSearch + "&event_starttime=" + utc(from, "%Y-%m-%d") +
             "T00:00:00&event_endtime=" + utc(now, "%Y-%m-%dT%H:%M:%S");
    case FeedWindowForm::TimeInPath:
      return row.url + utc(now, "%Y-%m-%dT%H:%M:%SZ");
    case FeedWindowForm::DonkiDates:
      return row.url + "?startDate=" + utc(from, "%Y-%m-%d") + "&endDate=" + utc(now, "%Y-%m-%d");
  }
  return row.url;
}

bool is_plain_header_value(std::string_view value) {
  for (unsigned char c : value)
    if (c != '\t' && (c < 32 || c > 126)) return false;
  return true;
}

std::optional<std::string> plain_header(const FetchAnswer& answer, const std::string& name) {
  // The first header with this name, in any letter case, decides. If its value holds another byte,
  // the result is empty even when a later header of the same name is plain.
  for (const auto& [n, v] : answer.headers) {
    if (strcasecmp(n.c_str(), name.c_str()) != 0) continue;
    if (!is_plain_header_value(v)) return std::nullopt;
    return v;
  }
  return std::nullopt;
}

Result<std::string> gunzip_capped(const std::string& compressed, std::size_t limit) {
  z_stream zs{};
  // Adding 16 to the window bits makes zlib expect a gzip header and trailer rather than a zlib
  // one.
  if (inflateInit2(&zs, 16 + MAX_WBITS) != Z_OK) return fail("Invalid compressed response");
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
  zs.avail_in = static_cast<uInt>(compressed.size());
  std::string out;
  unsigned char buf[32'768];
  bool ended = false;
  for (;;) {
    zs.next_out = buf;
    zs.avail_out = sizeof buf;
    int rc = inflate(&zs, Z_NO_FLUSH);
    std::size_t produced = sizeof buf - zs.avail_out;
    // Tested before appending, so out never grows past the limit and a small body that expands
    // enormously is stopped within one buffer.
    if (out.size() + produced > limit) {
      inflateEnd(&zs);
      return fail("Decoded response exceeds limit");
    }
    out.append(reinterpret_cast<char*>(buf), produced);
    if (rc == Z_STREAM_END) {
      ended = true;
      if (zs.avail_in == 0) break;
      // Another gzip member follows.
      if (inflateReset(&zs) != Z_OK) break;
      // Bytes left after a member must form another complete member; otherwise ended stays false
      // and the whole body is refused.
      ended = false;
      continue;
    }
    // A body cut short uses up its input without reaching Z_STREAM_END, so the loop stops here
    // with ended still false.
    if (rc != Z_OK || (zs.avail_in == 0 && produced == 0)) break;
  }
  inflateEnd(&zs);
  if (!ended) return fail("Invalid compressed response");
  return out;
}

FeedOutcome classify_answer(const std::string& key, const FetchAnswer& answer, std::uint64_t now,
                            const Normalizer& normalize, std::size_t decoded_limit) {
  FeedOutcome o;
  // Returns a copy of o as filled so far, so a failure after the headers were read still carries
  // their values.
  auto failure = [&](std::string sentence) {
    o.kind = FeedOutcome::Kind::Failure;
    o.error = std::move(sentence);
    return o;
  };
  if (!answer.answered) return failure("Provider connection unavailable");
  // Must precede the 2xx test, which would report 304 as a failure.
  if (answer.status == 304) {
    o.kind = FeedOutcome::Kind::NotModified;
    return o;
  }
  if (answer.status < 200 || answer.status > 299) return failure("Provider HTTP " + std::to_string(answer.status));
  o.etag = plain_header(answer, "etag");
  o.modified = plain_header(answer, "last-modified");
  if (answer.body_state == FetchAnswer::Body::ReadError) return failure("Incomplete response");
  if (answer.body_state == FetchAnswer::Body::TooLarge) return failure("Response exceeds limit");
  bool gzip = false;
  // The last content-encoding header decides, and its value must be exactly "gzip". Any other
  // encoding leaves the body as it is for the JSON parser.
  for (const auto& [n, v] : answer.headers)
    if (strcasecmp(n.c_str(), "content-encoding") == 0) gzip = v == "gzip";
  const std::string* text = &answer.body;
  // Declared outside the branch because text may point at it until parsing is done.
  std::string decoded;
  if (gzip) {
    auto inflated = gunzip_capped(answer.body, decoded_limit);
    if (!inflated.ok()) return failure(inflated.error());
    decoded = std::move(*inflated);
    text = &decoded;
  }
  auto doc = parse_strict_tree(*text);
  if (!doc.ok()) return failure("Invalid provider JSON");
  auto data = normalize(key, doc->root(), now);
  if (!data.ok()) return failure(data.error());
  o.kind = FeedOutcome::Kind::Data;
  o.data = std::move(*data);
  o.body_bytes = answer.body.size();
  return o;
}

}  // namespace corvane::feeds
