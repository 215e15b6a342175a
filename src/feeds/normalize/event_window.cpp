/*
 * Checks event ids and moves a window iterator on to the next usable CME record. Settling happens
 * when an iterator is built and after each increment, so one that stops short of the end holds a
 * record with a printable id and a start within the last day. Unusable records are passed over
 * without ending the walk.
 */
#include "feeds/normalize/event_window.hpp"

#include "feeds/normalize/values.hpp"

namespace corvane::feeds {

bool is_event_id(std::string_view id) {
  if (id.empty() || id.size() > 160) return false;
  std::size_t i = 0;
  while (i < id.size()) {
    const auto b = static_cast<unsigned char>(id[i]);
    std::uint32_t cp = 0;
    std::size_t len = 0;
    if (b < 0x80) {
      cp = b, len = 1;
    } else if ((b & 0xE0) == 0xC0) {
      cp = b & 0x1F, len = 2;
    } else if ((b & 0xF0) == 0xE0) {
      cp = b & 0x0F, len = 3;
    } else if ((b & 0xF8) == 0xF0) {
      cp = b & 0x07, len = 4;
    } else {
      return false;
    }
    // Must precede the loop below, which would otherwise read past the end of a sequence cut
    // short.
    if (i + len > id.size()) return false;
    for (std::size_t k = 1; k < len; ++k) {
      const auto c = static_cast<unsigned char>(id[i + k]);
      if ((c & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (c & 0x3F);
    }
    // The smallest code point for each length, indexed by length, which refuses overlong forms:
    // bytes C0 AF decode to 0x2F, below the 0x80 that two bytes need. Surrogates and values past
    // 0x10FFFF are refused too.
    static const std::uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    if (cp < 32 || (cp >= 127 && cp < 160)) return false;
    i += len;
  }
  return true;
}

void EventWindow::iterator::settle() {
  for (; index_ < size_; ++index_) {
    const json& record = (*records_)[index_];
    const json& id = member(record, "id");
    const json& start = member(record, "start");
    if (!id.is_string() || !is_non_negative_integer(start)) continue;
    const std::string& text = id.get_ref<const std::string&>();
    if (!is_event_id(text)) continue;
    const std::uint64_t s = non_negative_integer(start);
    // The future test comes first so that the subtraction cannot wrap. A start exactly 86,400
    // seconds old is still included.
    if (s > now_ || now_ - s > 86'400) continue;
    current_ = {s, text};
    return;
  }
}

}  // namespace corvane::feeds
