/*
 * Pins the help text, config template and option defaults of holemask to golden files and fixed
 * strings. Parsers built with a fixed date and version render the help in three forms, and the
 * config template also goes through a temporary file and back into a fresh parser. The other tests
 * look at the description text and the map section directly.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "ArgParser.hpp"
#include "HolemaskOptions.hpp"

using namespace holemask;

namespace {

std::string golden(const std::string& name) {
  // A file that cannot be opened yields an empty string, so the comparison in the calling test
  // fails.
  std::ifstream in(std::string(HOLEMASK_GOLDEN) + "/" + name);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The goldens hold the build date and the version below, not the build's own.
ArgParser holemaskParser(const std::string& date = "Nov 24 2026") {
  ArgParser a(holemaskDescription(date, "1.2.3"));
  declareHolemaskOptions(a);
  return a;
}

TEST(HolemaskOptions, PlainHelpMatchesGolden) {
  EXPECT_EQ(holemaskParser().help("holemask") + "\n", golden("plain_help.txt"));
}

TEST(HolemaskOptions, DoxygenHelpMatchesGolden) {
  EXPECT_EQ(holemaskParser().help("holemask", false, true) + "\n", golden("doxygen_help.txt"));
}

TEST(HolemaskOptions, ConfigTemplateMatchesGoldenAndParsesBackOnceColorIsSet) {
  const std::string text = holemaskParser().help("holemask", true, false);
  EXPECT_EQ(text + "\n", golden("config_template.txt"));
  char path[] = "/tmp/holemask-template-XXXXXX";
  const int fd = ::mkstemp(path);
  ASSERT_GE(fd, 0);
  ::close(fd);

  auto parseWith = [&](const std::string& content) {
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before parse() reads it.
    std::ofstream(path) << content;
    ArgParser a = holemaskParser();
    const char* argv[] = {"holemask", "--config", path, "seg.fits"};
    a.parse(4, argv, true, true);
    return a;
  };
  try {
    parseWith(text);
    ADD_FAILURE() << "the empty color line must be refused";
  } catch (const std::invalid_argument& e) {
    EXPECT_NE(std::string(e.what()).find("Invalid line number"), std::string::npos) << e.what();
  }
  std::string filled = text;
  // The pattern is 10 characters long, both newlines included. If the template no longer has this
  // exact line, find() returns npos and replace() throws std::out_of_range.
  filled.replace(filled.find("\ncolor = \n"), 10, "\ncolor = 4\n");
  ArgParser a = parseWith(filled);
  EXPECT_EQ(a["color"].asString(), "4");
  EXPECT_EQ(a.section("mapPreprocessing").at("cleaning").as<double>(), 6.0);
  EXPECT_EQ(a["statsPreprocessing"].asString(), "NAR=0.95");
  std::remove(path);
}

TEST(HolemaskOptions, DescriptionAndMapDefaults) {
  EXPECT_EQ(holemaskDescription("Nov 24 2026", "1.2.3"),
            "This Program extract an Coronal Hole map from a segmentation map.\nVersion: 1.2.3\nCompiled on Nov 24 2026 "
            "with options :\nNUMBERCHANNELS: 2\nEUVPixelType: double\nReal: double");
  // By default the version is the project's, the one --version answers.
  EXPECT_NE(holemaskDescription("Nov 24 2026").find(std::string("\nVersion: ") + console::programVersion() + "\n"),
            std::string::npos);
  const ArgParser::Section s = addMapParameters();
  const std::vector<std::pair<std::string, std::string>> defaults{
      {"aggregated", "false"},      {"aggregation", "32"},        {"chaincodeMaxDeviation", "0"},
      {"chaincodeMaxPoints", "0"},  {"chaincodeMinPoints", "4"},  {"cleaning", "6"},
      {"minimalSize", "3000"},      {"projection", "sinusoidal"}, {"useRawArea", "false"}};
  // Equal sizes keep ++it inside the section. The loop pairs entries by position, so the list
  // above must follow the section's iteration order.
  ASSERT_EQ(s.size(), defaults.size());
  auto it = s.begin();
  for (const auto& [name, value] : defaults) {
    EXPECT_EQ(it->first, name);
    EXPECT_EQ(it->second.defaultValue(), value) << name;
    ++it;
  }
}

TEST(HolemaskOptions, BuildDateLineUsesTheCompilerForm) {
  const std::string d = holemaskDescription();
  const auto at = d.find("\nCompiled on ");
  ASSERT_NE(at, std::string::npos);
  // Skips the 13 characters of the marker and the 11 of a date like "Nov 24 2026"; __DATE__ pads a
  // one-digit day with a space, so that width is constant.
  EXPECT_EQ(d.substr(at + 13 + 11, 14), " with options ");
}

}  // namespace
