/*
 * Decides from the headers of a FITS file whether its observation can be used.
 * read_synoptic_headers walks the cards of the primary header and of the one after it into a
 * single map, and check_synoptic_header then tests size, time, quality and the members particular
 * to the instrument. Values stay text until a check converts them, and the image data is not
 * examined. Each refusal is a failed Result with its own sentence.
 */
#include "coronal_local/fits_header.hpp"

#include <charconv>
#include <cmath>
#include <optional>
#include <system_error>

#include "core/strict_json.hpp"
#include "system/process/utf8.hpp"
#include "feeds/normalize/values.hpp"

namespace corvane::coronal_local {

namespace {

constexpr std::size_t kCard = 80;
// FITS pads every header to whole blocks of this size, 36 cards each.
constexpr std::size_t kBlock = 2880;
// Bounds the search for END to 800 * 80 = 64000 bytes per header.
constexpr std::size_t kMaxCards = 800;

std::string_view trim_blanks(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

std::string_view card_key(std::string_view card) { return trim_blanks(card.substr(0, 8)); }

// Reads the cards of one header from offset into header; the offset just past
// its END card, or the sentence.
Result<std::size_t> read_header(std::string_view body, std::size_t offset, FitsHeader& header) {
  for (std::size_t i = 0; i < kMaxCards; ++i) {
    const std::size_t at = offset + i * kCard;
    // The first test keeps the subtraction from wrapping. A partial last card counts as a missing
    // END.
    if (at > body.size() || body.size() - at < kCard) break;
    const std::string_view card = body.substr(at, kCard);
    if (!process::is_valid_utf8(card)) return fail("Invalid FITS header");
    for (unsigned char c : card)
      if (c > 127) return fail("Non-ASCII FITS header");
    if (card_key(card) == "END") return at + kCard;
    // The last card of a repeated key wins. Cards without a value, such as COMMENT, are skipped.
    if (auto kv = read_card(card)) header.insert_or_assign(std::move(kv->first), std::move(kv->second));
  }
  return fail("Incomplete FITS header");
}

const std::string* find(const FitsHeader& header, std::string_view key) {
  auto it = header.find(key);
  return it == header.end() ? nullptr : &it->second;
}

bool all_digits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

template <class T>
std::optional<T> read_unsigned(std::string_view s) {
  // Refuses an empty text, signs and blanks before the conversion. A number too large for T also
  // gives nothing, as 4294967296 does for 32 bits.
  if (!all_digits(s)) return std::nullopt;
  T value{};
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return value;
}

std::optional<double> read_decimal(std::string_view s) {
  if (s.empty()) return std::nullopt;
  double value = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  // from_chars accepts "inf" and "nan", hence the finite test. The end test refuses trailing text:
  // "1.5D0" stops at the D.
  if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

}  // namespace

std::optional<std::pair<std::string, std::string>> read_card(std::string_view card) {
  if (card.size() < 9 || card[8] != '=') return std::nullopt;
  // The value begins after the "= " in bytes 8 and 9, so a card of 9 or 10 bytes has an empty one.
  std::string_view value = card.size() > 10 ? trim_blanks(card.substr(10)) : std::string_view{};
  if (!value.empty() && value.front() == '\'') {
    value.remove_prefix(1);
    // A quoted value ends at the next quote, or at the end of the card when there is none, so a
    // slash inside it is kept.
    value = value.substr(0, value.find('\''));
  } else {
    // Unquoted, the value ends where the comment begins: "1024 / width" gives "1024".
    value = value.substr(0, value.find('/'));
  }
  return std::pair{std::string(card_key(card)), std::string(trim_blanks(value))};
}

Result<FitsHeader> read_synoptic_headers(std::string_view body) {
  if (body.size() < 8 || body.substr(0, 8) != "SIMPLE  ") return fail("Invalid FITS file");
  FitsHeader primary;
  auto end = read_header(body, 0, primary);
  if (!end.ok()) return fail(end.error());
  const std::string* naxis = find(primary, "NAXIS");
  // Tested before the second header is read, since its own NAXIS replaces this one in the merged
  // map. Zero also means that no data follows the primary header, so the next header starts at the
  // next block.
  if (!naxis || *naxis != "0") return fail("Expected compressed synoptic FITS");
  // Rounds up to a block boundary: 2000 becomes 2880, 2880 stays, and 2960 becomes 5760.
  const std::size_t second = (*end + kBlock - 1) / kBlock * kBlock;
  if (second > body.size() || body.size() - second < kCard) return fail("Incomplete FITS header");
  FitsHeader merged = std::move(primary);
  auto end2 = read_header(body, second, merged);
  if (!end2.ok()) return fail(end2.error());
  return merged;
}

Result<CheckedInput> check_synoptic_header(std::string_view key, const FitsHeader& header, std::int64_t now,
                                           const CoronalSettings& settings) {
  const std::string* zimage = find(header, "ZIMAGE");
  // In a compressed image NAXIS1 and NAXIS2 describe the table that holds it; the Z members give
  // the size of the picture.
  const std::string* width = find(header, "ZNAXIS1");
  const std::string* height = find(header, "ZNAXIS2");
  if (!zimage || *zimage != "T" || !width || *width != "1024" || !height || *height != "1024")
    return fail("Unexpected synoptic image dimensions");

  const std::string* date = find(header, "DATE-OBS");
  if (!date) return fail("Observation time unavailable");
  const feeds::UtcSeconds t = feeds::parse_utc_seconds(json(*date + "Z"));
  if (!t.valid) return fail("Invalid observation time");
  const auto future = static_cast<std::int64_t>(settings.max_future_seconds);
  const auto age = static_cast<std::int64_t>(settings.max_age_seconds);
  // The age is tested only for times up to now. With now 1000, a future allowance of 60 and an age
  // limit of 300, the times 700 to 1060 pass, while 699 and 1061 fail.
  if (t.seconds > now + future || (t.seconds <= now && now - t.seconds > age))
    return fail("Source observation is too old");

  const std::string* quality_text = find(header, "QUALITY");
  // A missing member and one that is not a plain decimal number are refused alike.
  const auto quality = quality_text ? read_unsigned<std::uint64_t>(*quality_text) : std::nullopt;
  if (!quality) return fail("Image quality unavailable");
  const bool hmi = key == "hmi";
  // Any bit outside the mask refuses the file: 0x40000400 passes for "hmi" but fails for "193".
  const std::uint64_t allowed = hmi ? 0x40000000u | 0x400u : 0x40000000u;
  if ((*quality & ~allowed) != 0) return fail("Image quality flags prevent reliable processing");

  if (hmi) {
    const std::string* unit = find(header, "BUNIT");
    if (!unit || *unit != "Gauss") return fail("Magnetogram units unavailable");
  } else {
    const std::string* wavelength = find(header, "WAVELNTH");
    const auto channel = wavelength ? read_unsigned<std::uint32_t>(*wavelength) : std::nullopt;
    // For the other sources the key is itself the expected wavelength, so a key that is not a
    // number is refused too.
    const auto expected = read_unsigned<std::uint32_t>(key);
    if (!channel || !expected || *channel != *expected) return fail("Unexpected AIA channel");
    const std::string* exposure = find(header, "EXPTIME");
    const auto seconds = exposure ? read_decimal(*exposure) : std::nullopt;
    // Both bounds are exclusive: an exposure of exactly 0 or 30 is refused.
    if (!seconds || !(*seconds > 0.0) || !(*seconds < 30.0)) return fail("Invalid AIA exposure");
  }
  return CheckedInput{static_cast<std::uint64_t>(t.seconds), *quality};
}

Result<CheckedInput> check_synoptic_file(std::string_view key, std::string_view body, std::int64_t now,
                                         const CoronalSettings& settings) {
  // The content checks need the complete merged map, so a file with a broken header is refused
  // before any of them runs.
  auto header = read_synoptic_headers(body);
  if (!header.ok()) return fail(header.error());
  return check_synoptic_header(key, *header, now, settings);
}

}  // namespace corvane::coronal_local
