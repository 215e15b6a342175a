#include "core/utc_text.hpp"

#include <gtest/gtest.h>

namespace corvane {
namespace {

TEST(UtcText, FormatsBothFormsAcrossTheEpoch) {
  const struct {
    std::int64_t seconds;
    const char* date;
    const char* date_time;
  } cases[] = {
      {0, "1970-01-01", "1970-01-01T00:00:00Z"},
      {-1, "1969-12-31", "1969-12-31T23:59:59Z"},
      {1'291'593'600, "2010-12-06", "2010-12-06T00:00:00Z"},
      {-98'616LL * 86'400, "1699-12-31", "1699-12-31T00:00:00Z"},
      {84'371LL * 86'400 + 86'399, "2201-01-01", "2201-01-01T23:59:59Z"},
      {951'825'600, "2000-02-29", "2000-02-29T12:00:00Z"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(format_utc(c.seconds, UtcForm::Date).value_or("none"), c.date) << c.seconds;
    EXPECT_EQ(format_utc(c.seconds, UtcForm::DateTimeZ).value_or("none"), c.date_time) << c.seconds;
  }
  EXPECT_FALSE(format_utc(253'402'300'800, UtcForm::Date));  // year 10000
  EXPECT_FALSE(format_utc(-62'167'219'201, UtcForm::Date));  // year -1
  EXPECT_FALSE(format_utc(INT64_MIN, UtcForm::DateTimeZ));
  EXPECT_FALSE(format_utc(INT64_MAX, UtcForm::DateTimeZ));
}

TEST(UtcText, ReadsOnlyTheExactDateTimeForm) {
  EXPECT_EQ(parse_utc_date_time("2014-01-02 00:00:02"), 1'388'620'802);
  EXPECT_EQ(parse_utc_date_time("1969-12-31 23:59:59"), -1);
  for (const char* bad : {"2014-01-02 00:00:02.5", "2014-01-02T00:00:02", "2014-01-02 00:00:02Z", "2014-02-30 00:00:00",
                          "2014-01-02 24:00:00", "2014-1-02 00:00:02", " 2014-01-02 00:00:0", "", "+014-01-02 00:00:02"})
    EXPECT_FALSE(parse_utc_date_time(bad)) << bad;
}

}  // namespace
}  // namespace corvane
