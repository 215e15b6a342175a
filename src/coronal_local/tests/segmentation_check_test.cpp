#include "coronal_local/segmentation_check.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "core/testing/temp_dir.hpp"

namespace corvane::coronal_local {
namespace {

std::string card(const std::string& text) { return text + std::string(80 - text.size(), ' '); }

std::string centre(int n, const std::string& value) {
  return card("CLSCTR0" + std::to_string(n) + "= '" + value + "'");
}

std::string header(const std::vector<std::string>& values, bool end = true) {
  std::string h = card("SIMPLE  =                    T") + card("NAXIS   =                    2");
  for (std::size_t i = 0; i < values.size(); ++i) h += centre(static_cast<int>(i + 1), values[i]);
  if (end) h += card("END");
  h.resize((h.size() + 2879) / 2880 * 2880, ' ');
  return h;
}

const std::vector<std::string> kFour = {"(0.5,0.6)", "(1.2,1.1)", "(2.0, 2.5)", "(3e0 , 3.5)"};

struct SegmentationCase {
  const char* name;
  std::string bytes;
  const char* error;  // nullptr: passes
};

TEST(SegmentationCheck, NeedsFourFiniteNonNegativeCentres) {
  std::vector<std::string> five = kFour;
  five.push_back("(4,4)");
  auto with = [](std::size_t i, const std::string& value) {
    auto v = kFour;
    v[i] = value;
    return header(v);
  };
  const std::vector<SegmentationCase> cases = {
      {"four centres", header(kFour), nullptr},
      {"three", header({kFour[0], kFour[1], kFour[2]}), "Incomplete Vorstal solution; previous contours retained"},
      {"five", header(five), "Incomplete Vorstal solution; previous contours retained"},
      {"negative", with(1, "(0.5,-1)"), "Invalid Vorstal solution; previous contours retained"},
      {"not a number", with(1, "(0.5,abc)"), "Nonfinite Vorstal solution; previous contours retained"},
      {"empty piece", with(1, "(0.5,)"), "Nonfinite Vorstal solution; previous contours retained"},
      {"infinite", with(1, "(0.5,inf)"), "Invalid Vorstal solution; previous contours retained"},
      {"one number", with(1, "(0.5)"), "Invalid Vorstal solution; previous contours retained"},
      {"three numbers", with(1, "(0.5,1,2)"), "Invalid Vorstal solution; previous contours retained"},
      {"no opening", with(2, "0.5,1"), "Missing class centre"},
      {"no closing", with(2, "(0.5,1"), "Invalid class centre"},
      {"not UTF-8", with(3, "(0.5,1) \xff"), "Invalid segmentation header"},
      {"no END: every complete card counts", header(kFour, false).substr(0, 6 * 80 + 40), nullptr},
      {"empty file", "", "Incomplete Vorstal solution; previous contours retained"},
  };
  testing::TempDir dir;
  for (const auto& c : cases) {
    testing::write_text(dir / "segmentation.fits", c.bytes);
    auto checked = check_segmentation_output(dir / "segmentation.fits");
    if (c.error) {
      ASSERT_FALSE(checked) << c.name;
      EXPECT_EQ(checked.error(), c.error) << c.name;
    } else {
      EXPECT_TRUE(checked) << c.name << ": " << checked.error();
    }
  }
}

TEST(SegmentationCheck, IgnoresCardsAfterEnd) {
  testing::TempDir dir;
  std::string bytes = header(kFour) + centre(5, "(9,9)") + centre(6, "(abc)");
  testing::write_text(dir / "segmentation.fits", bytes);
  EXPECT_TRUE(check_segmentation_output(dir / "segmentation.fits"));
}

TEST(SegmentationCheck, WantsARegularFile) {
  testing::TempDir dir;
  auto missing = check_segmentation_output(dir / "segmentation.fits");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "Segmentation output missing");
  // A FIFO in its place neither blocks nor passes.
  ASSERT_EQ(::mkfifo((dir / "fifo.fits").c_str(), 0600), 0);
  auto fifo = check_segmentation_output(dir / "fifo.fits");
  ASSERT_FALSE(fifo);
  EXPECT_EQ(fifo.error(), "Segmentation output missing");
  std::filesystem::create_directory(dir / "folder.fits");
  EXPECT_FALSE(check_segmentation_output(dir / "folder.fits"));
}

}  // namespace
}  // namespace corvane::coronal_local
