/*
 * Checks ArgParser from declaration to reading: the command line, configuration files, typed
 * conversion and help texts. Most tests declare parameters with makeParser(), feed arguments
 * through parse() and then read values back or compare the exact message that errorOf() caught.
 * TempFile puts configuration text on disk for as long as a test needs it. Values stay in a parser
 * once set, so the table tests build a new one for each row.
 */
#include "ArgParser.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>

using namespace console;

namespace {

using P = ArgParser::Parameter;

// A parser shaped like holemask's: a global section with the usual kinds and a
// second section with a few numeric options.
ArgParser makeParser() {
  ArgParser a("Test program.");
  a["config"] = P::configFile('C', "Program option configuration file.", "");
  a["help"] = P::help('h');
  a["output"] = P(".", 'O', "The name for the output file or of a directory.");
  a["uncompressed"] = P(false, 'u', "Set this flag if you want results maps to be uncompressed.");
  // No default is given here, unlike the neighbouring options. The configuration template
  // therefore writes color as an active line that has to be filled in.
  a["color"] = P('c', "The value of the pixels.");
  a["mapFile"] = P::positional("Path to the segmentation map");
  // Zero makes the extra files optional, and -1 as the maximum sets no upper limit.
  a["fitsFile"] = P::remaining("Path to a fits file for computing stats", 0, -1);
  auto& m = a.section("mapPreprocessing");
  // The line break is part of the description and comes back unchanged in conversion errors, which
  // ValuesThatLookLikeOptions compares.
  m["cleaning"] = P(6u, 'x', "The radius of the cleaning.\nIn arcsec.");
  m["aggregation"] = P(32u, "The radius of the aggregation.");
  m["projection"] = P("none", "The projection.");
  return a;
}

// Supplies the program name as argv[0]. The pointers refer to the strings in args, which is taken
// by value and so outlives the a.parse() call.
void parse(ArgParser& a, std::vector<std::string> args) {
  std::vector<const char*> argv{"holemask"};
  for (auto& s : args) argv.push_back(s.c_str());
  a.parse(static_cast<int>(argv.size()), argv.data(), true, true);
}

// Returns the message of a std::invalid_argument, or an empty string when nothing was thrown, so a
// comparison with a non-empty message also fails if f succeeds. Exceptions of other types pass
// through to the test.
std::string errorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::invalid_argument& e) {
    return e.what();
  }
  return "";
}

struct TempFile {
  std::string path;
  explicit TempFile(const std::string& text) {
    // mkstemp overwrites the X characters with the name it chose, so this must be a writable array
    // and not a pointer to a literal.
    char tmpl[] = "/tmp/holemask-config-XXXXXX";
    int fd = mkstemp(tmpl);
    close(fd);
    path = tmpl;
    // The unnamed stream is flushed and closed at the end of this statement, so the parser can
    // read the whole text as soon as the constructor returns.
    std::ofstream(path) << text;
  }
  ~TempFile() { std::filesystem::remove(path); }
};

}  // namespace

TEST(ArgParserCommandLine, SectionSwitchLastsAndSettingsTakeTheNextArgument) {
  auto a = makeParser();
  parse(a, {"--mapPreprocessing:", "--cleaning", "8", "-x", "9", "seg.fits", "aia.fits", "hmi.fits"});
  // --cleaning and -x name the same parameter of the section chosen by the switch, so the later 9
  // replaces 8.
  EXPECT_EQ(a.section("mapPreprocessing")["cleaning"].as<unsigned>(), 9u);
  EXPECT_EQ(a["mapFile"].asString(), "seg.fits");
  auto rest = a.remainingPositionals();
  ASSERT_EQ(rest.size(), 2u);
  EXPECT_EQ(rest[0], "aia.fits");
  // Extra files are handed out by remainingPositionals() only; the parameter that declares them
  // stays unset.
  EXPECT_FALSE(a["fitsFile"].isSet());
}

// Names without a prefix are looked up in the global section, hence the refusal of --cleaning. In
// the --uncompressed row the flag takes seg.fits as its value, which leaves no argument for
// mapFile.
TEST(ArgParserCommandLine, Refusals) {
  const struct {
    std::vector<std::string> args;
    const char* error;
  } cases[] = {
      {{"--cleaning", "8", "seg"}, "Unknown parameter cleaning for global section"},
      {{"--nope:", "seg"}, "Unknown section nope"},
      {{"--nope.cleaning", "1", "seg"}, "Unknown section nope"},
      {{"-z", "1", "seg"}, "Unknown short parameter z for global section"},
      {{"-mapPreprocessing.q", "1", "seg"}, "Unknown short parameter q for mapPreprocessing section"},
      {{}, "You must specify a value for parameter mapFile"},
      {{"--uncompressed", "seg.fits"}, "You must specify a value for parameter mapFile"},
      {{"--help", "x"}, "Unknow help type x requested"},
  };
  for (const auto& c : cases) {
    auto a = makeParser();
    EXPECT_EQ(errorOf([&] { parse(a, c.args); }), c.error);
  }
}

TEST(ArgParserCommandLine, ValuesThatLookLikeOptions) {
  auto a = makeParser();
  // A setting takes the next argument even when it starts with a dash, so -3 is a value. The form
  // with an equals sign is not split: --output=x becomes mapFile as a whole. The bare -- is
  // dropped, and -x after it is positional.
  parse(a, {"--mapPreprocessing.cleaning", "-3", "--output=x", "--", "-x"});
  EXPECT_EQ(a.section("mapPreprocessing")["cleaning"].value(), "-3");
  EXPECT_EQ(a["mapFile"].asString(), "--output=x");
  EXPECT_EQ(a.remainingPositionals().front(), "-x");
  // Text is stored as given and converted only when read, so parse() accepts -3, as<unsigned>()
  // refuses it and as<int>() returns it.
  EXPECT_EQ(errorOf([&] { a.section("mapPreprocessing")["cleaning"].as<unsigned>(); }),
            "Cannot convert value -3 to type unsigned int(The radius of the cleaning.\nIn arcsec.)");
  EXPECT_EQ(a.section("mapPreprocessing")["cleaning"].as<int>(), -3);
}

TEST(ArgParserCommandLine, LaterValueWinsWithWarning) {
  auto a = makeParser();
  testing::internal::CaptureStderr();
  parse(a, {"--output", "a.fits", "--output", "b.fits", "seg"});
  std::string err = testing::internal::GetCapturedStderr();
  // Comparing the whole captured text also proves that two settings give one warning and nothing
  // else.
  EXPECT_EQ(err, "WARN: Argument global.output was set more than once, final value is b.fits\n");
  EXPECT_EQ(a["output"].asString(), "b.fits");
}

TEST(ArgParserCommandLine, SuperfluousAndRemainingCounts) {
  ArgParser a("x");
  a["one"] = P::positional("first");
  // The single positional takes a, and the two left over are listed together.
  EXPECT_EQ(errorOf([&] { parse(a, {"a", "b", "c"}); }), "The following positional arguments are superfluous: [b,c]");

  ArgParser b("x");
  // The count must lie between 2 and 3, both included: one file is too few and four are too many.
  b["files"] = P::remaining("f", 2, 3);
  EXPECT_EQ(errorOf([&] { parse(b, {"a"}); }), "You must specify at least 2 files");
  ArgParser c("x");
  c["files"] = P::remaining("f", 2, 3);
  EXPECT_EQ(errorOf([&] { parse(c, {"a", "b", "c", "d"}); }), "You must specify at most 3 files");

  ArgParser d("x");
  d["aa"] = P::remaining("f", 0, -1);
  d["bb"] = P::remaining("g", 0, -1);
  // The clash of declarations is reported even though no arguments are given.
  EXPECT_EQ(errorOf([&] { parse(d, {}); }), "More than one Remaining Positional Parameters declared: aa and bb");
}

TEST(ArgParserHelp, BareHelpPrintsAndExitsZeroWithoutAMap) {
  // Help ends the process, so the statement runs in a child. Exit code 0 shows that help is
  // handled before the missing mapFile would be refused. The empty pattern accepts any error
  // output.
  EXPECT_EXIT(
      {
        auto a = makeParser();
        parse(a, {"--help"});
      },
      testing::ExitedWithCode(0), "");
}

TEST(ArgParserConfig, LineForms) {
  const struct {
    const char* lines;
    unsigned cleaning;  // 0: expect an error
    // The start of the expected message. A text ending in "in file " is completed with the
    // temporary path, which is known only at run time.
    const char* error;
  } cases[] = {
      {"[mapPreprocessing]\ncleaning 8\n", 8, ""},
      {"mapPreprocessing:\ncleaning=8\n", 8, ""},
      {"mapPreprocessing :\n  cleaning = 8 # c\n", 8, ""},
      {"\n# comment\n; other\nmapPreprocessing.cleaning\t=\t8 ; c\n", 8, ""},
      {"[ mapPreprocessing ]\n", 0, "Invalid line number 1 in file "},
      {"[mapPreprocessing]\ncleaning =\n", 0, "Invalid line number 2 in file "},
      {"[mapPreprocessing]\ncleaning = '8\n", 0, "Invalid line number 2 in file "},
      {"\n\ncleaning: 8\n", 0, "Unknown section cleaning on line 3"},
      {"[other]\n", 0, "Unknown section other on line 1"},
      {"other.cleaning = 8\n", 0, "Unknown section other on line 1 in file "},
      {"cleaning = 8\n", 0, "Unknown parameter cleaning for global section on line 1 in file "},
      {"[mapPreprocessing]\ncleaning = 8 extra\n", 8, ""},  // unquoted value runs to the end
      {"[mapPreprocessing]\ncleaning = \"8\" extra\n", 0, "Invalid line number 2 in file "},
  };
  for (const auto& c : cases) {
    TempFile f(c.lines);
    auto a = makeParser();
    std::string err = errorOf([&] { parse(a, {"--config", f.path, "seg"}); });
    if (c.cleaning == 0) {
      EXPECT_EQ(err.substr(0, std::string(c.error).size()), c.error) << c.lines;
      if (std::string(c.error).find("in file ") != std::string::npos) {
        EXPECT_EQ(err, c.error + f.path);
      }
    } else {
      EXPECT_EQ(err, "") << c.lines;
      // For this row the 8 in the table only marks success; the stored text is "8 extra", so it is
      // compared unconverted.
      if (std::string(c.lines).find("extra") != std::string::npos) {
        EXPECT_EQ(a.section("mapPreprocessing")["cleaning"].value(), "8 extra");
      } else {
        EXPECT_EQ(a.section("mapPreprocessing")["cleaning"].as<unsigned>(), c.cleaning) << c.lines;
      }
    }
  }
}

TEST(ArgParserConfig, QuotedValuesKeepCommentCharactersAndEscapedQuotes) {
  // Inside quotes # and ; are ordinary characters, while the # after the closing quote starts a
  // comment. The doubled backslash is one in the file, which escapes the quote in it's.
  TempFile f("[mapPreprocessing]\nprojection = \"a#b;c\" # note\naggregation = 'it\\'s'\n");
  auto a = makeParser();
  parse(a, {"-C", f.path, "seg"});
  EXPECT_EQ(a.section("mapPreprocessing")["projection"].asString(), "a#b;c");
  EXPECT_EQ(a.section("mapPreprocessing")["aggregation"].value(), "it's");
}

TEST(ArgParserConfig, CommandLineWinsOverFileAndWarnsWithItsValue) {
  TempFile f("output = file.fits\n");
  auto a = makeParser();
  testing::internal::CaptureStderr();
  // The file is named after --output, yet its value loses, so precedence does not depend on the
  // order of the arguments.
  parse(a, {"--output", "cli.fits", "--config", f.path, "seg"});
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(a["output"].asString(), "cli.fits");
  EXPECT_EQ(err, "WARN: Argument global.output was set more than once, final value is cli.fits\n");
}

TEST(ArgParserConfig, MissingFileAndNestedFiles) {
  auto a = makeParser();
  EXPECT_EQ(errorOf([&] { parse(a, {"--config", "/nonexistent/x.cfg", "seg"}); }), "Cannot open file /nonexistent/x.cfg");
  // A folder must give the same message as a missing file, although on Linux opening one for
  // reading can succeed and fail only at the first read.
  const std::string folder = std::filesystem::temp_directory_path().string();
  auto d = makeParser();
  EXPECT_EQ(errorOf([&] { parse(d, {"--config", folder, "seg"}); }), "Cannot open file " + folder);

  // The value 4 differs from the default 6, so the last check can tell whether this file was read.
  TempFile inner("[mapPreprocessing]\ncleaning = 4\n");
  TempFile outer("output = o.fits\n");
  // The outer file names another one, but the command line already set config.
  std::ofstream(outer.path, std::ios::app) << "config = " << inner.path << "\n";
  auto c = makeParser();
  testing::internal::CaptureStderr();
  parse(c, {"--config", outer.path, "seg"});
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(c["output"].asString(), "o.fits");
  // config was already set from the command line, so the inner file is not read.
  EXPECT_EQ(c.section("mapPreprocessing")["cleaning"].as<unsigned>(), 6u);
}

TEST(ArgParserConversions, Table) {
  // With neither value nor default, asBool() gives false while the other conversions throw;
  // as<T>() adds the description to its message.
  P unsetNoDefault('q', "desc");
  EXPECT_FALSE(unsetNoDefault.asBool());
  EXPECT_EQ(errorOf([&] { unsetNoDefault.asString(); }), "Value is undefined");
  EXPECT_EQ(errorOf([&] { unsetNoDefault.as<int>(); }), "Value is undefined (desc)");

  // Passing a null pointer leaves --flag as the last argument, which turns it on despite its
  // default of false.
  auto boolOf = [](const char* given) {
    ArgParser a("x");
    a["flag"] = P(false, 'f', "flag");
    a["pos"] = P::remaining("r", 0, -1);
    if (given)
      parse(a, {"--flag", given});
    else
      parse(a, {"--flag"});
    return a["flag"].asBool();
  };
  EXPECT_TRUE(boolOf(nullptr));
  for (const char* t : {"true", "T", "yes", "Y"}) EXPECT_TRUE(boolOf(t)) << t;
  for (const char* f : {"false", "F", "NO", "n"}) EXPECT_FALSE(boolOf(f)) << f;
  EXPECT_EQ(errorOf([&] { boolOf("maybe"); }), "Cannot convert maybe to bool (flag)");

  P bad("abc", "numbers");
  // The message says "default value" when the text that failed came from the declaration and not
  // from the user.
  EXPECT_EQ(errorOf([&] { bad.as<double>(); }), "Cannot convert default value abc to type double(numbers)");
  // Leading blanks are skipped and reading stops at the first character that does not fit: xyz for
  // double, the point for int.
  P lead(" 12.5xyz", "n");
  EXPECT_DOUBLE_EQ(lead.as<double>(), 12.5);
  EXPECT_EQ(lead.as<int>(), 12);

  ArgParser a("x");
  a["n"] = P(5u, "num");
  a["r"] = P::remaining("r", 0, -1);
  parse(a, {"--n"});  // set with an empty value: the default no longer counts
  EXPECT_EQ(errorOf([&] { a["n"].as<int>(); }), "Cannot convert value  to type int(num)");
  // asString() falls back to the default for an empty value, where as<int>() above refuses it.
  EXPECT_EQ(a["n"].asString(), "5");
}

TEST(ArgParserHelp, PlainTemplateAndDoxygenTexts) {
  ArgParser a("Line one.\nLine two.");
  a["config"] = P::configFile('C', "Config.", "");
  a["help"] = P::help('h');
  a["output"] = P(".", 'O', "Out.");
  a["color"] = P('c', "Colour\nsecond line");
  a["mapFile"] = P::positional("Path to the map");
  a["fitsFile"] = P::remaining("Path to a fits file", 0, -1);
  a.section("mapPreprocessing")["cleaning"] = P(6u, 'x', "Clean.");

  // help() works without a preceding parse(). The listing does not follow the declarations: help
  // and config come first, and color precedes output.
  std::string plain = a.help("holemask");
  EXPECT_EQ(plain,
            "Line one.\nLine two.\n"
            "Usage: holemask [-option optionvalue ...]  mapFile [ fitsFile ... ]\n"
            "where:\nmapFile\tPath to the map\nfitsFile\tPath to a fits file\n\n"
            "global parameters:\n\n--help | -h\n\tPrint a help message and exit.\n\tIf you pass the value doxygen, the "
            "help message will follow the doxygen convention.\n\tIf you pass the value config, the help message will "
            "write a configuration file template.\n\n"
            "--config | -C\tdefault: \n\tConfig.\n\n"
            "--color | -c\n\tColour\n\tsecond line\n\n"
            "--output | -O\tdefault: .\n\tOut.\n\n"
            "mapPreprocessing parameters:\n\n--mapPreprocessing.cleaning | -mapPreprocessing.x\tdefault: 6\n\tClean.");

  // The template leaves out help, config and the positionals. Settings with a default are
  // commented out, and each description line gets its own comment sign.
  std::string config = a.help("holemask", true, false);
  EXPECT_EQ(config,
            "#Configuration file for the program holemask\n\n"
            "# global parameters\nglobal:\n\n# Colour\n# second line\ncolor = \n\n# Out.\n#output = .\n\n"
            "# mapPreprocessing parameters\nmapPreprocessing:\n\n# Clean.\n#cleaning = 6");

  std::string dox = a.help("holemask", false, true);
  // Only the part before the parameter lists is compared in full; one two-line description below
  // stands for the rest.
  EXPECT_EQ(dox.substr(0, dox.find("global parameters")),
            "Line one.\n<BR>Line two.\n@section usage Usage\n<tt> holemask [-option optionvalue ...]  mapFile [ "
            "fitsFile ... ] </tt>\n\n@param mapFile\tPath to the map\n@param fitsFile\tPath to a fits file\n\n");
  EXPECT_NE(dox.find("@param color\tColour\n<BR>second line"), std::string::npos);
}

TEST(ArgParserHelp, ConfigTemplateReadsBackOnceColourIsFilled) {
  auto a = makeParser();
  std::string text = a.help("holemask", true, false);
  // The active "color = " line is refused until a value is written after it.
  {
    TempFile f(text);
    auto b = makeParser();
    // The first 19 characters are "Invalid line number"; the number and the path that follow are
    // not compared.
    EXPECT_EQ(errorOf([&] { parse(b, {"--config", f.path, "seg"}); }).substr(0, 19), "Invalid line number");
  }
  std::string filled = text;
  // The 8 characters replaced are exactly "color = ", blank included.
  filled.replace(filled.find("color = "), 8, "color = 3");
  TempFile f(filled);
  auto b = makeParser();
  parse(b, {"--config", f.path, "seg"});
  EXPECT_EQ(b["color"].asString(), "3");
  // The template's cleaning line is a comment, so this 6 is the declared default.
  EXPECT_EQ(b.section("mapPreprocessing")["cleaning"].as<unsigned>(), 6u);
}

TEST(ArgParserHelp, NoPositionalsStillPrintsWhere) {
  ArgParser a("d");
  a["x"] = P("1", "");
  // An empty description adds no line after the default, and the blank before the line break in
  // the usage stays.
  EXPECT_EQ(a.help("p"), "d\nUsage: p [-option optionvalue ...] \nwhere:\n\nglobal parameters:\n\n--x\tdefault: 1");
}
