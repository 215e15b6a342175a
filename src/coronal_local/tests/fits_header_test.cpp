/*
 * Checks how single FITS cards are split into name and value, and how the primary and the second
 * header of a file merge into one map. Bodies are built in memory with the helpers of
 * synoptic_files.hpp, so no file is read.
 */
#include "coronal_local/fits_header.hpp"

#include <gtest/gtest.h>

#include "synoptic_files.hpp"

namespace corvane::coronal_local {
namespace {

using testing::fits_card;
using testing::fits_header;
using testing::fits_text_card;

TEST(FitsCard, ValueRules) {
  struct Case {
    std::string card;
    // Empty when the card holds no value, which is not the same as a value of no characters.
    std::optional<std::pair<std::string, std::string>> expected;
  };
  // What counts is an equals sign in the ninth place: "COMMENT =" has it there and is read as a
  // value, "COMMENT  =" has it in the tenth and is not.
  const Case cases[] = {
      {fits_card("NAXIS", "0 / no data"), std::pair{"NAXIS", "0"}},
      {fits_card("DATE-OBS", "'2025-03-01T07:04:00 ' / with a / in the comment"), std::pair{"DATE-OBS", "2025-03-01T07:04:00"}},
      {fits_card("BUNIT", "'Gauss"), std::pair{"BUNIT", "Gauss"}},  // no closing quote: to the end
      {fits_card("EMPTY", ""), std::pair{"EMPTY", ""}},
      {fits_text_card("  KEY   =   7"), std::pair{"KEY", "7"}},
      {fits_text_card("COMMENT = looks like a value but the ninth place decides"), std::pair{"COMMENT", "looks like a value but the ninth place decides"}},
      {fits_text_card("COMMENT  = not a value"), std::nullopt},
      {fits_text_card("HISTORY made by hand"), std::nullopt},
      {fits_text_card(""), std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(read_card(c.card), c.expected) << c.card;
}

TEST(FitsHeaders, TheSecondHeaderStartsAtTheNextBlockAndWins) {
  const std::string body = fits_header({fits_card("SIMPLE", "T"), fits_card("NAXIS", "0"), fits_card("ORIGIN", "'one'"),
                                        fits_card("QUALITY", "5")}) +
                           fits_header({fits_card("QUALITY", "7"), fits_card("ZIMAGE", "T")});
  auto h = read_synoptic_headers(body);
  ASSERT_TRUE(h.ok()) << h.error();
  // QUALITY stands in both headers, 5 and then 7, and the later one wins; ORIGIN, found only in
  // the first, is kept.
  EXPECT_EQ(h->at("QUALITY"), "7");
  EXPECT_EQ(h->at("ORIGIN"), "one");
  EXPECT_EQ(h->at("ZIMAGE"), "T");
  EXPECT_EQ(h->count("END"), 0u);
}

TEST(FitsHeaders, ASecondHeaderCutShortIsIncomplete) {
  const std::string primary = fits_header({fits_card("SIMPLE", "T"), fits_card("NAXIS", "0")});
  // Nothing after the primary header, 79 bytes where a card needs 80, and a whole card with no END
  // after it.
  for (const std::string& body : {primary, primary + std::string(79, ' '), primary + fits_card("ZIMAGE", "T")}) {
    auto h = read_synoptic_headers(body);
    ASSERT_FALSE(h.ok());
    EXPECT_EQ(h.error(), "Incomplete FITS header");
  }
}

}  // namespace
}  // namespace corvane::coronal_local
