/*
 * Converts bytes to Base64 text and back by moving bits through an integer, 8 at a time on one
 * side and 6 on the other. Encoding reads the alphabet string directly, while decoding uses a
 * reverse table derived from the same string, so the two cannot drift apart.
 */
#include "core/base64.hpp"

#include <array>
#include <cstdint>

namespace corvane::base64 {

namespace {
constexpr char kStd[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kUrl[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

std::array<std::int8_t, 256> reverse_of(const char* table) {
  std::array<std::int8_t, 256> r{};
  // -1 marks bytes outside the alphabet; 0 would not do, as it is the value of 'A'.
  r.fill(-1);
  for (int i = 0; i < 64; ++i) r[static_cast<unsigned char>(table[i])] = static_cast<std::int8_t>(i);
  return r;
}

const std::array<std::int8_t, 256>& reverse(Alphabet a) {
  // Function-local statics are built once, on first use, and that is thread-safe.
  static const auto std_rev = reverse_of(kStd);
  static const auto url_rev = reverse_of(kUrl);
  return a == Alphabet::Standard ? std_rev : url_rev;
}
}  // namespace

std::string encode(std::string_view bytes, Alphabet alphabet, Padding padding) {
  const char* t = alphabet == Alphabet::Standard ? kStd : kUrl;
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  auto b = [&](std::size_t k) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[k])); };
  for (; i + 3 <= bytes.size(); i += 3) {
    // Three bytes form 24 bits, cut into four 6-bit indexes: "Man" is 0x4D616E, giving 19, 22, 5,
    // 46 and so "TWFu".
    std::uint32_t v = b(i) << 16 | b(i + 1) << 8 | b(i + 2);
    out += t[v >> 18 & 63];
    out += t[v >> 12 & 63];
    out += t[v >> 6 & 63];
    out += t[v & 63];
  }
  std::size_t rest = bytes.size() - i;
  // One byte fills two symbols with four zero bits left over: "M" becomes 19 and 16, "TQ==".
  if (rest == 1) {
    std::uint32_t v = b(i) << 16;
    out += t[v >> 18 & 63];
    out += t[v >> 12 & 63];
    if (padding == Padding::Required) out += "==";
  } else if (rest == 2) {
    std::uint32_t v = b(i) << 16 | b(i + 1) << 8;
    out += t[v >> 18 & 63];
    out += t[v >> 12 & 63];
    out += t[v >> 6 & 63];
    if (padding == Padding::Required) out += '=';
  }
  return out;
}

std::optional<std::string> decode(std::string_view text, Alphabet alphabet, Padding padding) {
  const auto& rev = reverse(alphabet);
  std::size_t data_len = text.size();
  if (padding == Padding::Required) {
    if (text.size() % 4 != 0) return std::nullopt;
    if (data_len > 0 && text[data_len - 1] == '=') --data_len;
    if (data_len > 0 && text[data_len - 1] == '=') --data_len;
  } else if (data_len % 4 == 1) {
    // A single leftover symbol holds 6 bits, too few for a byte.
    return std::nullopt;
  }
  std::string out;
  out.reserve(data_len / 4 * 3 + 2);
  std::uint32_t acc = 0;
  int bits = 0;
  for (std::size_t i = 0; i < data_len; ++i) {
    std::int8_t v = rev[static_cast<unsigned char>(text[i])];
    if (v < 0) return std::nullopt;  // also refuses '=' inside the data
    // Old high bits fall off the unsigned value harmlessly, since at most the low 12 are still
    // needed.
    acc = acc << 6 | static_cast<std::uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>(acc >> bits & 0xFF);
    }
  }
  if (padding == Padding::Required && text.size() - data_len != (4 - data_len % 4) % 4) return std::nullopt;
  if (data_len % 4 == 1) return std::nullopt;
  // "TQ==" leaves four zero bits and decodes to "M"; "TR==" leaves 0001 and is refused.
  if (bits > 0 && (acc & ((1u << bits) - 1)) != 0) return std::nullopt;
  return out;
}

}  // namespace corvane::base64
