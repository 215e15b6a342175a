/*
 * Accepts a segmentation map by its header alone, which must hold exactly four CLSCTR cards, each
 * with a pair of finite, non-negative numbers in brackets. check_segmentation_output cuts the
 * bytes into 80-byte cards and passes the centre cards to check_centre_card, whose first failure
 * ends the check. Nothing is kept between calls, and the image data is not examined.
 */
#include "coronal_local/segmentation_check.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "system/process/unique_fd.hpp"
#include "system/process/utf8.hpp"

namespace corvane::coronal_local {

namespace {

constexpr std::size_t kCard = 80;
constexpr std::size_t kRequiredCentres = 4;
// Padded to the full eight-byte keyword, so a longer keyword that merely begins with END does not
// stop the reading.
constexpr std::string_view kEndCard = "END     ";

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// The whole text has to be consumed, so 1.5x is refused, as is an empty text. from_chars does read
// nan and inf as numbers, which is why check_centre_card tests for finite values afterwards.
std::optional<double> decimal(std::string_view text) {
  double value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

Status check_centre_card(std::string_view card) {
  if (!process::is_valid_utf8(card)) return fail("Invalid segmentation header");
  auto open = card.find('(');
  if (open == std::string_view::npos) return fail("Missing class centre");
  auto close = card.find(')', open + 1);
  if (close == std::string_view::npos) return fail("Invalid class centre");
  std::string_view inner = card.substr(open + 1, close - open - 1);
  std::vector<double> values;
  while (true) {
    auto comma = inner.find(',');
    // Without a comma substr takes all that is left, so (12.5, 30) yields two values; an empty
    // part, as after a trailing comma, fails in decimal.
    auto value = decimal(trim(inner.substr(0, comma)));
    if (!value) return fail("Nonfinite Vorstal solution; previous contours retained");
    values.push_back(*value);
    if (comma == std::string_view::npos) break;
    inner.remove_prefix(comma + 1);
  }
  if (values.size() != 2) return fail("Invalid Vorstal solution; previous contours retained");
  for (double v : values) {
    if (!std::isfinite(v) || v < 0) return fail("Invalid Vorstal solution; previous contours retained");
  }
  return {};
}

}  // namespace

Status check_segmentation_output(const std::filesystem::path& path) {
  // Non-blocking, so a FIFO in the file's place cannot hang the round; only a
  // regular file is a segmentation map.
  process::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  struct stat st {};
  if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return fail("Segmentation output missing");

  // Cards are read in FITS blocks until END, so only the header is read,
  // however large the image behind it.
  std::size_t centres = 0;
  std::string block(2880, '\0');
  std::string pending;
  while (true) {
    ssize_t n = ::read(fd.get(), block.data(), block.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail("Segmentation header unavailable");
    }
    if (n == 0) break;
    pending.append(block.data(), static_cast<std::size_t>(n));
    std::size_t offset = 0;
    // A read may end inside a card: of 100 pending bytes, one card is handled and 20 wait for the
    // next read.
    for (; offset + kCard <= pending.size(); offset += kCard) {
      std::string_view card(pending.data() + offset, kCard);
      if (card.substr(0, 8) == kEndCard) {
        return centres == kRequiredCentres
                   ? Status{}
                   : Status{fail("Incomplete Vorstal solution; previous contours retained")};
      }
      if (card.substr(0, 6) == "CLSCTR") {
        if (auto checked = check_centre_card(card); !checked) return checked;
        ++centres;
      }
    }
    // Stays outside the loop, since card is a view into pending and offset counts from its start.
    pending.erase(0, offset);
  }
  if (centres != kRequiredCentres) return fail("Incomplete Vorstal solution; previous contours retained");
  return {};
}

}  // namespace corvane::coronal_local
