/*
 * Checks the path, text, number and quantile helpers with small inputs whose results can be worked
 * out by hand. The path and quantile tests walk tables of cases, the others state one expectation
 * per line. Most of the cases sit at the edges: empty input, a missing file, a dot in a folder
 * name, text after a number, or NaN among the values.
 */
#include "Utilities.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>

#include "test_support.hpp"

using namespace solarimage;

struct PathCase {
  std::string input, dir, base, noSuffix;
};

// Only "/" separates folders, so backslashes stay in the name. Only the last suffix goes, and a
// name that starts with its only dot becomes empty.
TEST(PathHelpers, SplitPathsIntoPieces) {
  const PathCase cases[] = {
      {"dir/sub/file.fits", "dir/sub/", "file.fits", "dir/sub/file"},
      {"file.fits", "./", "file.fits", "file"},
      {"/file", "/", "file", "/file"},
      {"", "./", "", ""},
      {"a\\b\\c.txt", "./", "a\\b\\c.txt", "a\\b\\c"},
      {"dir/", "dir/", "", "dir/"},
      {"file.tar.gz", "./", "file.tar.gz", "file.tar"},
      {".hidden", "./", ".hidden", ""},
      // A "." in a folder name is no suffix.
      {"a.b/c", "a.b/", "c", "a.b/c"},
      {"run.2024/map", "run.2024/", "map", "run.2024/map"},
      {"run.2024/map.fits", "run.2024/", "map.fits", "run.2024/map"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(dirName(c.input), c.dir);
    EXPECT_EQ(stripPath(c.input), c.base);
    EXPECT_EQ(stripSuffix(c.input), c.noSuffix);
  }
}

TEST(PathHelpers, JoinPathUsesSlash) {
  EXPECT_EQ(joinPath("", "name"), "name");
  EXPECT_EQ(joinPath("dir", ""), "dir");
  EXPECT_EQ(joinPath("dir/", "name"), "dir/name");
  EXPECT_EQ(joinPath("dir", "name"), "dir/name");
  EXPECT_EQ(joinPath("/tmp/out", "CHmap.fits"), "/tmp/out/CHmap.fits");
}

TEST(PathHelpers, FileTests) {
  TempFolder dir;
  const std::string file = dir.file("f.txt");
  // The temporary stream is destroyed at the end of this statement, which closes the file before
  // the checks.
  std::ofstream(file) << "x";
  EXPECT_TRUE(isFile(file));
  EXPECT_FALSE(isDir(file));
  EXPECT_TRUE(isDir(dir.path().string()));
  EXPECT_FALSE(isFile(dir.path().string()));
  EXPECT_FALSE(isFile(dir.file("missing")));
  EXPECT_FALSE(isDir(dir.file("missing")));
}

TEST(TextHelpers, Split) {
  using V = std::vector<std::string>;
  // Empty pieces at the start and in the middle are kept, but a separator at the end adds none.
  EXPECT_EQ(split("a,,b,", ','), (V{"a", "", "b"}));
  EXPECT_EQ(split("", ','), V{});
  EXPECT_EQ(split("abc", ','), V{"abc"});
  EXPECT_EQ(split(",a", ','), (V{"", "a"}));
}

TEST(TextHelpers, ReplaceAllAndTrim) {
  // Inserted text is not searched again; otherwise a replacement that contains the pattern would
  // never end.
  EXPECT_EQ(replaceAll("aaa", "a", "aa"), "aaaaaa");
  EXPECT_EQ(replaceAll("abc", "", "x"), "abc");
  EXPECT_EQ(replaceAll("a\\nb\\n", "\\n", "\n"), "a\nb\n");
  EXPECT_EQ(ltrim(" \t x y "), "x y ");
  EXPECT_EQ(ltrim(" \t "), "");
}

TEST(NumberHelpers, StringToAndToString) {
  EXPECT_EQ(stringTo<int>("12.7"), 12);
  EXPECT_EQ(stringTo<int>("word"), 0);
  EXPECT_EQ(stringTo<int>("  -7x"), -7);
  EXPECT_DOUBLE_EQ(stringTo<double>(" 3.5e2x"), 350.0);
  // Reading stops at the first character that does not fit, so a Fortran-style D exponent is
  // ignored and 1.5 is left.
  EXPECT_DOUBLE_EQ(stringTo<double>("1.5D3"), 1.5);
  EXPECT_DOUBLE_EQ(stringTo<double>(""), 0.0);
  EXPECT_EQ(toString(7u, 7), "0000007");
  EXPECT_EQ(toString(7u, 0), "7");
  // Zeros fill up the finished text, so they come before the minus sign. Longer numbers are never
  // cut.
  EXPECT_EQ(toString(-5, 4), "00-5");
  EXPECT_EQ(toString(123, 2), "123");
}

struct QuantileCase {
  std::vector<double> values;
  double p;
  double expected;
};

// The expected values fit the sorted element at index floor(p * (n - 1)), with no interpolation.
// Ten values at 0.99 give floor(8.91) = 8, and so the value 8, not the maximum 9.
TEST(Quantile, RankRule) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const QuantileCase cases[] = {
      {{3, 1, 2}, 0.5, 2},
      {{4, 1, 3, 2}, 0.5, 2},
      {{4, 1, 3, 2}, 0.25, 1},
      {{4, 1, 3, 2}, 1.0, 4},
      {{4, 1, 3, 2}, 0.0, 1},
      {{5}, 0.7, 5},
      {{9, 8, 7, 6, 5, 4, 3, 2, 1, 0}, 0.99, 8},
      // NaN sorts after every number.
      {{nan, 1, 2}, 0.5, 2},
      {{2, nan, nan, 1}, 0.25, 1},
      {{3, nan, 1, 2}, 0.5, 2},
  };
  for (const auto& c : cases) {
    // quantile reorders what it is given, so the vector and the deque each get their own copy of
    // the case.
    std::vector<double> v = c.values;
    std::deque<double> d(c.values.begin(), c.values.end());
    EXPECT_EQ(quantile(v, c.p), c.expected);
    EXPECT_EQ(quantile(d, c.p), c.expected);
    // A second call on the reordered sequence still finds the rank.
    EXPECT_EQ(quantile(v, c.p), c.expected);
  }
  std::vector<double> nans{nan, nan};
  EXPECT_TRUE(std::isnan(quantile(nans, 0.0)));
}

TEST(Quantile, EmptyGivesNaN) {
  std::vector<double> v;
  std::deque<double> d;
  EXPECT_TRUE(std::isnan(quantile(v, 0.5)));
  EXPECT_TRUE(std::isnan(quantile(d, 1.0)));
}
