/*
 * Pins the pure arithmetic and text parsing under the limiter: the first target and step in watts,
 * splitting query output into rows and fields, the UUID check, and decimals read and written. No
 * GPU, clock or process is involved.
 */
#include "gpu_power/limits.hpp"

#include <gtest/gtest.h>

namespace corvane::gpu_power {
namespace {

TEST(PowerLimits, FirstTargetRoundsHalfToEvenAndStepRoundsUp) {
  struct Case {
    double def, min, target, step;
  } cases[] = {
      {300, 100, 261, 9},     // 261.0 exactly
      {250, 100, 218, 8},     // 217.5 -> 218 (even)
      {350, 100, 304, 11},    // 304.5 -> 304 (even)
      {100, 95.5, 96, 3},     // the minimum rounded up wins over 87
      {20, 5, 17, 1},         // 0.6 W rounds up to the 1 W floor
  };
  // The rows fit 87 % of the default for the target and 3 % for the step: 250 gives 217.5 and 7.5,
  // hence 218 and 8.
  for (const auto& c : cases) {
    EXPECT_EQ(first_target(c.def, c.min), c.target) << c.def;
    EXPECT_EQ(reduction_step(c.def), c.step) << c.def;
  }
}

TEST(PowerLimits, RowsSplitAtCommaAndAnyBlanks) {
  EXPECT_EQ(split_row("GPU-a, 300.00,250,\t 7"), (std::vector<std::string>{"GPU-a", "300.00", "250", "7"}));
  // An empty row is one empty field, not none, and a trailing comma adds one, so field counts stay
  // exact.
  EXPECT_EQ(split_row(""), (std::vector<std::string>{""}));
  EXPECT_EQ(split_row("a,"), (std::vector<std::string>{"a", ""}));
  EXPECT_EQ(output_rows("one\r\ntwo\nthree"), (std::vector<std::string>{"one", "two", "three"}));
}

TEST(PowerLimits, UuidPattern) {
  EXPECT_TRUE(is_gpu_uuid("GPU-12345678-abcd-ef01-2345-6789abcdef01"));
  EXPECT_TRUE(is_gpu_uuid("gpu-12345678-ABCD-EF01-2345-6789ABCDEF01"));
  EXPECT_FALSE(is_gpu_uuid("GPU-12345678-abcd-ef01-2345-6789abcdef0"));   // 35
  EXPECT_FALSE(is_gpu_uuid("GPU-12345678-abcd-ef01-2345-6789abcdef012"));  // 37
  // The right length, but g is no hex digit.
  EXPECT_FALSE(is_gpu_uuid("GPU-12345678-abcd-ef01-2345-6789abcdefg1"));
  EXPECT_FALSE(is_gpu_uuid("MIG-12345678-abcd-ef01-2345-6789abcdef01"));
}

TEST(PowerLimits, DecimalsInTheInvariantForm) {
  struct Case {
    const char* text;
    std::optional<double> value;
  } cases[] = {{"261.00", 261}, {" 7 ", 7}, {"1e2", 100}, {"-3.5", -3.5}, {"+4", 4},   {"1,5", std::nullopt},
               {"[N/A]", std::nullopt}, {"inf", std::nullopt}, {"nan", std::nullopt}, {"-inf", std::nullopt},
               {"", std::nullopt}, {"0x10", std::nullopt}, {"12W", std::nullopt}};
  // Two empty optionals compare equal, so a refused text passes only if no value came back at all.
  for (const auto& c : cases) EXPECT_EQ(parse_decimal(c.text), c.value) << c.text;
  EXPECT_EQ(watts_text(261), "261");
  EXPECT_EQ(watts_text(250.5), "250.5");
}

}  // namespace
}  // namespace corvane::gpu_power
