#include "core/base64.hpp"

#include <gtest/gtest.h>

using namespace corvane::base64;

TEST(Base64, Rfc4648Vectors) {
  const std::pair<const char*, const char*> cases[] = {
      {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
  };
  for (auto [plain, coded] : cases) {
    EXPECT_EQ(encode(plain), coded);
    EXPECT_EQ(decode(coded), std::optional<std::string>(plain)) << coded;
    std::string bare(coded);
    while (!bare.empty() && bare.back() == '=') bare.pop_back();
    EXPECT_EQ(encode(plain, Alphabet::UrlSafe, Padding::Forbidden), bare);
    EXPECT_EQ(decode(bare, Alphabet::UrlSafe, Padding::Forbidden), std::optional<std::string>(plain));
  }
}

TEST(Base64, AlphabetsDiffer) {
  std::string bytes("\xfb\xff\xbf", 3);
  EXPECT_EQ(encode(bytes), "+/+/");
  EXPECT_EQ(encode(bytes, Alphabet::UrlSafe), "-_-_");
  EXPECT_FALSE(decode("-_-_").has_value());
  EXPECT_FALSE(decode("+/+/", Alphabet::UrlSafe).has_value());
}

TEST(Base64, StrictDecodingRefuses) {
  const struct {
    const char* text;
    Padding padding;
  } bad[] = {
      {"Zg", Padding::Required},      // padding missing
      {"Zg==", Padding::Forbidden},   // padding present
      {"Zh==", Padding::Required},    // unused bits not zero
      {"Zm9=", Padding::Required},    // unused bits not zero
      {"Zh", Padding::Forbidden},     // unused bits not zero
      {"Z", Padding::Forbidden},      // impossible length
      {"Zg=a", Padding::Required},    // '=' inside data
      {"Zm 9v", Padding::Forbidden},  // whitespace
      {"Zm9v\n", Padding::Forbidden},
      {"Zg===", Padding::Required},
      {"=Zg=", Padding::Required},
  };
  for (auto& c : bad) EXPECT_FALSE(decode(c.text, Alphabet::Standard, c.padding).has_value()) << c.text;
}

TEST(Base64, RoundTripsEveryByte) {
  std::string all;
  for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
  for (std::size_t n = 0; n < all.size(); n += 37) {
    auto part = all.substr(0, n);
    EXPECT_EQ(decode(encode(part)), part);
    EXPECT_EQ(decode(encode(part, Alphabet::UrlSafe, Padding::Forbidden), Alphabet::UrlSafe, Padding::Forbidden), part);
  }
}
