/*
 * Tests the two checks on file names: namesAnyInput, which tells whether an output path means the
 * same file as one of the inputs, and allRegularFiles, which accepts a list only if each path
 * leads to an existing regular file.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "InputChecks.hpp"
#include "fits_fixtures.hpp"

using namespace holetrace;

namespace {

using fixtures::TempFolder;

TEST(InputChecks, OutputNamingAnInputInAnySpelling) {
  TempFolder dir;
  const std::string a = dir.file("a.fits");
  const std::string b = dir.file("b.fits");
  std::ofstream(a) << "x";
  std::ofstream(b) << "y";
  // Both links have names of their own, so comparing path strings alone would miss them.
  std::filesystem::create_hard_link(a, dir.file("hard"));
  std::filesystem::create_symlink(b, dir.file("soft"));
  const std::vector<std::string> inputs = {a, b, dir.file("missing.fits")};
  EXPECT_TRUE(namesAnyInput(a, inputs));
  EXPECT_TRUE(namesAnyInput((dir.path() / "." / "a.fits").string(), inputs));
  EXPECT_TRUE(namesAnyInput(dir.file("hard"), inputs));
  EXPECT_TRUE(namesAnyInput(dir.file("soft"), inputs));
  EXPECT_TRUE(namesAnyInput(dir.file("missing.fits"), inputs));  // would be created, then read empty
  EXPECT_FALSE(namesAnyInput(dir.file("result.json"), inputs));
}

TEST(InputChecks, OnlyExistingRegularFilesPass) {
  TempFolder dir;
  const std::string a = dir.file("a.fits");
  std::ofstream(a) << "x";
  std::filesystem::create_symlink(a, dir.file("link"));
  EXPECT_TRUE(allRegularFiles({a, dir.file("link")}));
  EXPECT_FALSE(allRegularFiles({a, dir.file("missing")}));
  EXPECT_FALSE(allRegularFiles({dir.path().string()}));
  // The device exists and can be opened, but it is no regular file.
  EXPECT_FALSE(allRegularFiles({"/dev/null"}));
  EXPECT_FALSE(std::filesystem::exists(dir.file("missing")));
}

}  // namespace
