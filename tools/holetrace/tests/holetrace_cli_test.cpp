// The holetrace program run as a child process on inputs written by raw CFITSIO.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>

#include "fits_fixtures.hpp"


namespace {

using namespace fixtures;
namespace fs = std::filesystem;
using ordered = nlohmann::ordered_json;

// Default scene: 64 x 64 AIA image and magnetogram of one geometry (disk
// centre at pixel 32, 32 and 20 px radius), field 100 G, a label map with
// label 2 (a disc at the centre), label 3 (a block west of it) and label 4
// (in the image, not in the table); the table also has a region of colour 9
// whose label has no pixels.
struct Scene {
  // The key lists below are built from these geometries once, at construction. A test that changes
  // a geometry afterwards must build the matching keys again, as LabelImageOfAnotherSizeExitsThree
  // does for the magnetogram.
  Geometry aiaGeometry;
  Geometry hmiGeometry;
  // The second argument ends up as the quality word. WholeDocument finds -1 again as 4294967295
  // (2^32 - 1), so the value must be carried as 32 unsigned bits.
  Keys aia = aiaKeys(aiaGeometry, -1);
  Keys hmi = hmiKeys(hmiGeometry, 1073741824);
  Keys map = mapKeys(aiaGeometry);
  // The label image has a size of its own, so that a test can make it differ from the AIA image
  // without touching the geometry.
  unsigned mapWidth = 64;
  unsigned mapHeight = 64;
  bool compressedAia = true;
  // Coordinates count from 0. The disc holds 29 pixels, the block 4 x 4 = 16 and the small square
  // 2 x 2 = 4; WholeDocument relies on the first two counts.
  std::function<int(unsigned, unsigned)> labels = [](unsigned x, unsigned y) {
    const double d = std::hypot(x - 32.0, y - 32.0);
    if (d <= 3) return 2;
    if (x >= 40 && x < 44 && y >= 30 && y < 34) return 3;
    if (x >= 20 && x < 22 && y >= 20 && y < 22) return 4;
    return 0;
  };
  // Each row starts with the region's number, which ties it to its chain below, then the label,
  // the area and the stored centre. Stored centres count pixels from 1: (33, 33) is the disk
  // centre, pixel (32, 32) counted from 0.
  std::vector<RegionRow> regions = {
      {0, 2, 150.25, 33, 33}, {1, 3, 42.5, 42.5, 32.5}, {2, 9, 10, 30, 45}};
  // Names of columns to leave out of the Regions table.
  std::vector<std::string> regionsWithout;
  // Contour corners by region number. The (0, 0) inside the first chain is padding that the
  // program must skip, so that chain has four real points. Without a value no ChainCodes table is
  // written, which differs from a table lacking some regions.
  std::optional<std::vector<std::pair<unsigned, std::vector<std::pair<int, int>>>>> chains =
      std::vector<std::pair<unsigned, std::vector<std::pair<int, int>>>>{
          {0, {{30, 30}, {36, 30}, {0, 0}, {36, 36}, {30, 36}}},
          {1, {{41, 31}, {44, 31}, {44, 34}}},
          {2, {{29, 44}, {31, 44}, {31, 46}, {29, 46}}}};

  // Writes the three inputs under the fixed names that HoletraceCli::inputs() hands to the
  // program; a name changed here must change there too.
  void write(const TempFolder& dir) const {
    const Geometry& a = aiaGeometry;
    const Geometry& h = hmiGeometry;
    RawWriter(dir.file("aia.fits"))
        .floatImage(a.width, a.height, pixels<float>(a.width, a.height, [](unsigned, unsigned) { return 50.0f; }),
                    aia, compressedAia);
    RawWriter(dir.file("hmi.fits"))
        .floatImage(h.width, h.height, pixels<float>(h.width, h.height, [](unsigned, unsigned) { return 100.0f; }),
                    hmi, true);
    RawWriter m(dir.file("map.fits"));
    m.labelImage(mapWidth, mapHeight, pixels<int>(mapWidth, mapHeight, labels), map, true);
    m.table("Regions", regionColumns(regions, regionsWithout));
    if (chains) m.table("ChainCodes", chainColumns(*chains));
  }
};

// GoogleTest builds a new fixture for each test, so every test starts with its own folder. Within
// one test the folder is shared by all runs, and a file left by one run is still there for the
// next.
class HoletraceCli : public ::testing::Test {
protected:
  // HOLETRACE_BIN has to be a string literal, because the usage checks join it to other literals
  // at compile time.
  RunResult holetrace(const std::vector<std::string>& args) { return run(HOLETRACE_BIN, args, dir); }
  // The order is that of the command line: AIA image, magnetogram, label map. Tests pick an input
  // by its index, so args[1] is the magnetogram.
  std::vector<std::string> inputs() const { return {dir.file("aia.fits"), dir.file("hmi.fits"), dir.file("map.fits")}; }
  // Adds the optional fourth argument; with inputs() alone the document goes to the standard
  // output.
  std::vector<std::string> withOutput(const std::string& out) const {
    auto a = inputs();
    a.push_back(out);
    return a;
  }
  // Rewrites the inputs but does not remove an earlier result.json, so a test that runs two scenes
  // reads whatever the second run leaves there.
  RunResult runScene(const Scene& scene) {
    scene.write(dir);
    return holetrace(withOutput(dir.file("result.json")));
  }
  // A comparison with "" does not tell a missing file from an empty one; tests that care about the
  // difference ask fs::exists as well.
  std::string result() const { return readAll(dir.file("result.json")); }

  TempFolder dir;
};

// A refused command line prints the usage on the error stream and ends with 2
// before any file is touched.
TEST_F(HoletraceCli, WrongArgumentCountsAndUnknownOptionsExitTwoWithTheUsage) {
  // Valid inputs are in place, so a run that wrongly went ahead would leave a result.json and
  // raise the count compared at the end.
  Scene().write(dir);
  const auto before = std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator());
  auto five = withOutput(dir.file("result.json"));
  five.push_back(dir.file("extra.json"));
  auto unknownFirst = withOutput(dir.file("result.json"));
  unknownFirst.insert(unknownFirst.begin(), "--bogus");
  // With "-x" there are four arguments, an allowed number, so only the option check can refuse
  // this line.
  auto shortUnknown = inputs();
  shortUnknown.push_back("-x");
  const struct {
    const char* what;
    std::vector<std::string> args;
    const char* first;
  } rows[] = {
      {"no arguments", {}, "Error : 3 or 4 arguments expected, 0 given\n"},
      {"two", {dir.file("aia.fits"), dir.file("hmi.fits")}, "Error : 3 or 4 arguments expected, 2 given\n"},
      {"five", five, "Error : 3 or 4 arguments expected, 5 given\n"},
      {"an unknown option alone", {"--bogus"}, "Error : unknown option --bogus\n"},
      {"an unknown option before the files", unknownFirst, "Error : unknown option --bogus\n"},
      {"an unknown short option", shortUnknown, "Error : unknown option -x\n"},
      {"only files after --", {"--", "--help"}, "Error : 3 or 4 arguments expected, 1 given\n"},
  };
  for (const auto& row : rows) {
    const RunResult r = holetrace(row.args);
    EXPECT_EQ(r.exitCode, 2) << row.what;
    EXPECT_EQ(r.out, "") << row.what;
    // rfind with position 0 can match at the start only, so the error has to come before anything
    // else on the stream.
    EXPECT_EQ(r.err.rfind(row.first, 0), 0u) << row.what << ": " << r.err;
    EXPECT_NE(r.err.find("\nUsage: " HOLETRACE_BIN " [OPTION] AIA HMI MAP [OUTPUT]\n"), std::string::npos)
        << row.what << ": " << r.err;
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), before);
}

// --help (or -h) anywhere before "--" prints the usage, the arguments and every
// exit code on the standard output and ends with 0, whatever else is given.
TEST_F(HoletraceCli, HelpGoesToStandardOutputWithExitZero) {
  Scene().write(dir);
  const auto before = std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator());
  // The third request is a complete command line of four files; the loop puts --help between its
  // second and third file, to show that the place does not matter.
  const std::vector<std::vector<std::string>> requests = {{"--help"}, {"-h"}, withOutput(dir.file("result.json"))};
  for (std::vector<std::string> args : requests) {
    if (args.size() > 1) args.insert(args.begin() + 2, "--help");
    const RunResult r = holetrace(args);
    EXPECT_EQ(r.exitCode, 0) << args.size();
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out.rfind("Usage: " HOLETRACE_BIN " [OPTION] AIA HMI MAP [OUTPUT]\n", 0), 0u) << r.out;
    // The leading newline in each string ties the match to the start of a line, so a digit
    // elsewhere in the text does not count.
    for (const char* line : {"\n  -h, --help ", "\n      --version ", "\nExit status:\n", "\n  0  ", "\n  1  ",
                             "\n  2  ", "\n  3  ", "\n  5  ", "\n  6  ", "\n  7  "})
      EXPECT_NE(r.out.find(line), std::string::npos) << line;
  }
  // Compared before the next run, which does create result.json.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), before);
  // After "--" the files are read as such.
  auto args = withOutput(dir.file("result.json"));
  args.insert(args.begin(), "--");
  EXPECT_EQ(holetrace(args).exitCode, 0);
  EXPECT_NE(result().find("\"regions\":["), std::string::npos);
}

TEST_F(HoletraceCli, OutputThatCannotBeWrittenOrNamesAnInputExitsSeven) {
  Scene().write(dir);
  // Kept for the comparison at the end: opening the map for output would already empty it, even if
  // the run then failed.
  const std::string mapBytes = readAll(dir.file("map.fits"));
  // The link has another name but is the same file, so comparing path strings would not find it.
  fs::create_hard_link(dir.file("hmi.fits"), dir.file("hmi-link.fits"));
  const struct {
    const char* what;
    std::string output;
  } rows[] = {
      {"a folder that does not exist", dir.file("missing/result.json")},
      {"the region map itself", dir.file("map.fits")},
      {"the AIA image, spelt another way", (dir.path() / "." / "aia.fits").string()},
      {"a hard link to the magnetogram", dir.file("hmi-link.fits")},
      {"a folder", dir.path().string()},
  };
  // The inputs are written only once, so damage done by one row would stay for the rows after it.
  for (const auto& row : rows) {
    const RunResult r = holetrace(withOutput(row.output));
    EXPECT_EQ(r.exitCode, 7) << row.what;
    EXPECT_EQ(r.err, "") << row.what;
  }
  EXPECT_EQ(readAll(dir.file("map.fits")), mapBytes);  // not truncated
  EXPECT_FALSE(fs::exists(dir.file("missing")));
}

TEST_F(HoletraceCli, DocumentThatCannotBeWrittenWholeExitsSeven) {
  // On Linux /dev/full can be opened, but every write to it fails with "no space left". The
  // failure therefore comes when the data is written out, not when the output is opened.
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  Scene().write(dir);
  EXPECT_EQ(holetrace(withOutput("/dev/full")).exitCode, 7);
}

TEST_F(HoletraceCli, MissingOrIrregularInputsExitThreeWithoutCreatingThem) {
  for (int missing = 0; missing < 3; ++missing) {
    // All three files are written again in each round, so exactly one is missing at a time.
    Scene().write(dir);
    auto args = withOutput(dir.file("result.json"));
    fs::remove(args[missing]);
    const RunResult r = holetrace(args);
    EXPECT_EQ(r.exitCode, 3) << args[missing];
    EXPECT_FALSE(fs::exists(args[missing])) << "created " << args[missing];
    EXPECT_EQ(result(), "");
  }
  Scene().write(dir);
  auto args = inputs();
  // A folder exists but is no regular file, so a check for existence alone would let it through.
  args[1] = dir.path().string();
  EXPECT_EQ(holetrace(args).exitCode, 3);
}

// An existing input that does not open as a FITS image (text, nothing, only
// tables) is an input error like any other: 3, and nothing written.
TEST_F(HoletraceCli, InputsThatAreNoFitsImageExitThreeAndWriteNothing) {
  const struct {
    const char* what;
    std::function<void(const std::string&)> make;
  } kinds[] = {
      {"a text file", [](const std::string& p) { std::ofstream(p, std::ios::trunc) << "not a FITS file\n"; }},
      {"an empty file", [](const std::string& p) { std::ofstream(p, std::ios::trunc); }},
      {"only a table", [](const std::string& p) { RawWriter(p).table("Regions", regionColumns({{0, 2, 1, 1, 1}}, {})); }},
  };
  for (const auto& kind : kinds) {
    // Three kinds in three positions give nine cases. The message must name the file at that
    // position, which shows that the damaged input was the one refused.
    for (int position = 0; position < 3; ++position) {
      SCOPED_TRACE(std::string(kind.what) + " as input " + std::to_string(position + 1));
      Scene().write(dir);
      // Cleared first, so that the check below speaks about this case alone.
      fs::remove(dir.file("result.json"));
      kind.make(inputs()[position]);
      const RunResult r = holetrace(withOutput(dir.file("result.json")));
      EXPECT_EQ(r.exitCode, 3);
      EXPECT_NE(r.err.find("Error : Error opening file " + inputs()[position]), std::string::npos) << r.err;
      EXPECT_FALSE(fs::exists(dir.file("result.json")));
      const RunResult toStdout = holetrace(inputs());
      EXPECT_EQ(toStdout.exitCode, 3);
      EXPECT_EQ(toStdout.out, "");
    }
  }
}

// The document on the standard output meets a file-size limit, with SIGXFSZ at
// its default as `ulimit -f` leaves it: a failed write (7), not a death by the signal.
TEST_F(HoletraceCli, StandardOutputPastTheFileSizeLimitExitsSeven) {
  Scene().write(dir);
  const std::string out = dir.file("stdout.json");
  // The limit and the signal setting must apply to the program but not to the test process, so
  // they are set in a child between fork and exec, both of which keep them.
  const pid_t pid = fork();
  if (pid == 0) {
    // Opened by the child and moved to descriptor 1, so the program's standard output is a regular
    // file, the kind the size limit applies to.
    const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(fd, 1);
    ::signal(SIGXFSZ, SIG_DFL);
    // 64 bytes is less than any document of this scene: the opening with the two times and the AIA
    // quality alone takes 67. Reading the inputs is not limited.
    const rlimit limit{64, 64};
    // 125 here and 127 after a failed exec lie outside the program's own codes, so a setup failure
    // cannot pass for the expected 7. _exit leaves without running the exit handlers copied from
    // the test process.
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(125);
    const std::vector<std::string> files = inputs();
    ::execl(HOLETRACE_BIN, HOLETRACE_BIN, files[0].c_str(), files[1].c_str(), files[2].c_str(), nullptr);
    ::_exit(127);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  // Had SIGXFSZ ended the child, there would be no exit code to read, and the message gives the
  // signal instead.
  ASSERT_TRUE(WIFEXITED(status)) << "signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 7);
}

TEST_F(HoletraceCli, LabelImageOfAnotherSizeExitsThree) {
  Scene scene;
  // 60 columns against the 64 of the AIA image.
  scene.mapWidth = 60;  // the magnetogram has this width too; it is not compared
  scene.hmiGeometry.width = 60;
  scene.hmi = hmiKeys(scene.hmiGeometry, 0);
  const RunResult r = runScene(scene);
  EXPECT_EQ(r.exitCode, 3);
  EXPECT_EQ(result(), "");
}

TEST_F(HoletraceCli, RegionTableWithoutACenterColumnExitsFive) {
  Scene scene;
  // The table itself is still there; only this column is missing, which is what separates exit 5
  // from an input that does not open.
  scene.regionsWithout = {"XCENTER"};
  const RunResult r = runScene(scene);
  EXPECT_EQ(r.exitCode, 5);
  EXPECT_NE(r.err.find("Error : searching column XCENTER in file "), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(dir.file("result.json")));  // the half document written so far is gone
}

// A magnetogram of three axes: the library reports it and reads no pixels.
void writeCube(const std::string& path, const Keys& keys) {
  // fits_create_diskfile refuses a path that already exists, and the scene has usually been
  // written before.
  fs::remove(path);
  fitsfile* f = nullptr;
  // CFITSIO calls do nothing once status is non-zero, so one check after the chain catches the
  // first failure in it.
  int status = 0;
  long naxes[3] = {64, 64, 2};
  const std::vector<float> values(64 * 64 * 2, 100.0f);
  fits_create_diskfile(&f, path.c_str(), &status);
  fits_create_img(f, FLOAT_IMG, 3, naxes, &status);
  fits_write_img(f, TFLOAT, 1, LONGLONG(values.size()), const_cast<float*>(values.data()), &status);
  check(status, "writing a cube");
  // The cube carries the magnetogram's usual keys, so the third axis is what sets it apart and not
  // a missing keyword.
  writeKeys(f, keys);
  fits_close_file(f, &status);
  check(status, "closing a cube");
}

// Whatever stops a run, an earlier result.json stays as it was and nothing
// else is left beside it; the exit code says why.
TEST_F(HoletraceCli, FailedRunsLeaveAnEarlierResultAsItWas) {
  const struct {
    const char* what;
    // Called once before the scene is written and once after. The first call makes changes to the
    // scene count, the second makes replaced files last; a change must therefore give the same
    // result when applied twice.
    std::function<void(const TempFolder&, Scene&)> change;
    int exitCode;
  } rows[] = {
      {"AIA image not FITS", [](const TempFolder& d, Scene&) { std::ofstream(d.file("aia.fits")) << "not FITS"; }, 3},
      {"magnetogram cube", [](const TempFolder& d, Scene& s) { writeCube(d.file("hmi.fits"), s.hmi); }, 3},
      {"no region centres", [](const TempFolder&, Scene& s) { s.regionsWithout = {"XCENTER"}; }, 5},
      {"no chain codes", [](const TempFolder&, Scene& s) { s.chains.reset(); }, 6},
  };
  for (const auto& row : rows) {
    Scene scene;
    row.change(dir, scene);
    scene.write(dir);
    row.change(dir, scene);  // a file replaced after writing stays replaced
    std::ofstream(dir.file("result.json")) << "{\"earlier\":true}\n";
    // Taken with the earlier result already in place, so a temporary file left behind would make
    // the count one higher.
    const auto before = std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator());
    const RunResult r = holetrace(withOutput(dir.file("result.json")));
    EXPECT_EQ(r.exitCode, row.exitCode) << row.what << ": " << r.err;
    EXPECT_EQ(result(), "{\"earlier\":true}\n") << row.what;
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), before) << row.what;
  }
}

TEST_F(HoletraceCli, MagnetogramThatIsNoImageIsAnInputErrorAndWritesNothing) {
  Scene scene;
  scene.write(dir);
  writeCube(dir.file("hmi.fits"), scene.hmi);
  const RunResult r = holetrace(withOutput(dir.file("result.json")));
  EXPECT_EQ(r.exitCode, 3);
  EXPECT_NE(r.err.find("image is not 2D"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(dir.file("result.json")));
  // To the standard output neither: no document with "usable": 0.
  const RunResult toStdout = holetrace(inputs());
  EXPECT_EQ(toStdout.exitCode, 3);
  EXPECT_EQ(toStdout.out, "");
}

TEST_F(HoletraceCli, MissingChainCodeTableExitsSixUnlessThereAreNoRegions) {
  Scene scene;
  scene.chains.reset();
  RunResult r = runScene(scene);
  EXPECT_EQ(r.exitCode, 6);
  EXPECT_NE(r.err.find("Error : moving to extension ChainCodes in file "), std::string::npos) << r.err;

  // No region rows: the move error is printed, and the document is complete.
  scene.regions.clear();
  r = runScene(scene);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.err.find("Error : moving to extension ChainCodes"), std::string::npos);
  const ordered doc = ordered::parse(result());
  EXPECT_TRUE(doc["contours"].empty());
  // The regions come from the labels in the image, not from the table, so labels 2, 3 and 4 are
  // all still reported.
  EXPECT_EQ(doc["regions"].size(), 3u);
}

TEST_F(HoletraceCli, ChainColumnsOfUnequalLengthOrHalfMissing) {
  Scene scene;
  // Leaves the map without a ChainCodes table, so that the one built by hand below is the only
  // one.
  scene.chains.reset();
  scene.write(dir);
  {
    // A ChainCodes table whose region-0 pair lacks its Y column.
    fitsfile* f = nullptr;
    int status = 0;
    fits_open_diskfile(&f, dir.file("map.fits").c_str(), READWRITE, &status);
    int hdus = 0;
    // HDUs are numbered from 1, so their count is also the number of the last one.
    fits_get_num_hdus(f, &hdus, &status);
    int type = 0;
    fits_movabs_hdu(f, hdus, &type, &status);
    // A column name is X or Y and the region number in seven digits. Region 1 has its pair, region
    // 0 only the X.
    char* names[] = {const_cast<char*>("X0000000"), const_cast<char*>("X0000001"), const_cast<char*>("Y0000001")};
    char* forms[] = {const_cast<char*>("J"), const_cast<char*>("J"), const_cast<char*>("J")};
    fits_create_tbl(f, BINARY_TBL, 0, 3, names, forms, nullptr, const_cast<char*>("ChainCodes"), &status);
    int values[] = {30, 36, 36};
    // Columns, rows and elements count from 1. The table is created with no rows and grows to
    // three as the first column is written.
    for (int c = 1; c <= 3; ++c) fits_write_col(f, TINT, c, 1, 1, 3, values, &status);
    fits_close_file(f, &status);
    ASSERT_EQ(status, 0);
  }
  // Half a pair is an error, unlike a pair missing altogether, which the second part shows.
  RunResult r = holetrace(withOutput(dir.file("result.json")));
  EXPECT_EQ(r.exitCode, 6);

  // Both columns of a pair missing: an empty contour, left out without an exit.
  scene.chains = std::vector<std::pair<unsigned, std::vector<std::pair<int, int>>>>{
      {1, {{41, 31}, {44, 31}, {44, 34}}}};
  r = runScene(scene);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  const ordered doc = ordered::parse(result());
  ASSERT_EQ(doc["contours"].size(), 1u);
  EXPECT_EQ(doc["contours"][0]["label"], 3);
}

TEST_F(HoletraceCli, HeaderWithoutSolarRadiusExitsOne) {
  const struct {
    const char* what;
    std::function<void(Scene&)> change;
  } rows[] = {
      {"AIA image", [](Scene& s) { s.aia.erase("RSUN_OBS"); }},
      {"magnetogram", [](Scene& s) { s.hmi.erase("RSUN_OBS"); }},
      {"region map", [](Scene& s) { s.map.erase("RSUN_OBS"); }},
  };
  for (const auto& row : rows) {
    Scene scene;
    // Each row removes the keyword from one header only, so all three files must be found to need
    // it.
    row.change(scene);
    const RunResult r = runScene(scene);
    EXPECT_EQ(r.exitCode, 1) << row.what;
    EXPECT_NE(r.err.find("Error: No sun radius found in header"), std::string::npos) << row.what << r.err;
    EXPECT_EQ(result(), "") << row.what;
  }
}

TEST_F(HoletraceCli, LibraryErrorsEndWithExitOneAndAMessage) {
  const struct {
    const char* what;
    std::function<void(const TempFolder&, Scene&)> change;
    const char* message;
  } rows[] = {
      {"no QUALITY in the magnetogram", [](const TempFolder&, Scene& s) { s.hmi.erase("QUALITY"); },
       "Error : No keywords QUALITY in header"},
      {"no QUALITY in the AIA image", [](const TempFolder&, Scene& s) { s.aia.erase("QUALITY"); },
       "Error : No keywords QUALITY in header"},
  };
  for (const auto& row : rows) {
    Scene scene;
    row.change(dir, scene);
    scene.write(dir);
    row.change(dir, scene);  // a file replaced after writing stays replaced
    const RunResult r = holetrace(withOutput(dir.file("result.json")));
    EXPECT_EQ(r.exitCode, 1) << row.what;
    EXPECT_NE(r.err.find(row.message), std::string::npos) << row.what << ": " << r.err;
    EXPECT_EQ(result(), "") << row.what;  // no partial document
  }
}

TEST_F(HoletraceCli, EmptyMapGivesEmptyRegionsAndStillTheContours) {
  Scene scene;
  // The region table keeps its three rows. Contours come from that table and regions from the
  // pixels, so one list is empty and the other full.
  scene.labels = [](unsigned, unsigned) { return 0; };
  const RunResult r = runScene(scene);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  const std::string doc = result();
  EXPECT_NE(doc.find(",\"regions\":[],\"contours\":[{"), std::string::npos) << doc;
  EXPECT_EQ(ordered::parse(doc)["contours"].size(), 3u);
}

TEST_F(HoletraceCli, WholeDocument) {
  const RunResult r = runScene(Scene());
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, "");
  const std::string text = result();
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.back(), '\n');
  // The first newline is also the last character, so the document is a single line.
  EXPECT_EQ(text.find('\n'), text.size() - 1);
  EXPECT_EQ(text.find(' '), std::string::npos);
  // 1714564800 is 2024-05-01 12:00:00 UTC in seconds since 1970. The text is compared before
  // parsing, as a parser would accept other spacing and number formats.
  EXPECT_EQ(text.rfind("{\"aiaTime\":1714564800,\"hmiTime\":1714564800,\"aiaQuality\":4294967295,"
                       "\"hmiQuality\":1073741824,\"carrington\":123.25,\"regions\":[{\"label\":2,",
                       0),
            0u)
      << text;
  // ordered_json keeps the members in file order; the plain json type sorts them by name, and the
  // key lists below would then prove nothing about the order.
  const ordered doc = ordered::parse(text);
  std::vector<std::string> keys;
  for (auto it = doc.begin(); it != doc.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"aiaTime", "hmiTime", "aiaQuality", "hmiQuality", "carrington", "regions",
                                            "contours"}));

  // Regions: one per label of the image (4 has no table row), ascending.
  const auto& regions = doc["regions"];
  ASSERT_EQ(regions.size(), 3u);
  std::vector<std::string> regionKeys;
  for (auto it = regions[0].begin(); it != regions[0].end(); ++it) regionKeys.push_back(it.key());
  EXPECT_EQ(regionKeys, (std::vector<std::string>{"label", "pixels", "usable", "limbExcluded", "meanLOS",
                                                  "fluxImbalanceLOS", "fluxImbalanceRadialAreaWeighted"}));
  EXPECT_EQ(regions[0]["label"], 2);
  // Rows of the disc from the middle outwards: 7, then 5 and 5, 5 and 5, 1 and 1, together 29.
  EXPECT_EQ(regions[0]["pixels"], 29);
  EXPECT_EQ(regions[0]["usable"], 29);
  // Every pixel has the same positive field of 100 G, so the mean is that value and all the flux
  // has one sign, an imbalance of 1.
  EXPECT_EQ(regions[0]["meanLOS"], 100);
  EXPECT_EQ(regions[0]["fluxImbalanceLOS"], 1);
  EXPECT_EQ(regions[1]["label"], 3);
  EXPECT_EQ(regions[1]["pixels"], 16);
  EXPECT_EQ(regions[2]["label"], 4);

  // Contours: regions 0 and 1 of the table; colour 9 has no pixels but a contour.
  const auto& contours = doc["contours"];
  ASSERT_EQ(contours.size(), 3u);
  std::vector<std::string> contourKeys;
  for (auto it = contours[0].begin(); it != contours[0].end(); ++it) contourKeys.push_back(it.key());
  EXPECT_EQ(contourKeys, (std::vector<std::string>{"label", "areaMm2", "longitude", "latitude", "points"}));
  EXPECT_EQ(contours[0]["label"], 2);
  EXPECT_EQ(contours[0]["areaMm2"], 150.25);
  EXPECT_EQ(contours[0]["longitude"], 0);  // stored centre (33, 33) is the disk centre
  EXPECT_EQ(contours[0]["latitude"], 0);
  const auto& ring = contours[0]["points"];
  ASSERT_EQ(ring.size(), 5u);  // 4 points (padding skipped) and the first again
  EXPECT_EQ(ring[4], ring[0]);
  // A point is longitude, then latitude. The corner (30, 30) is below the centre's 33 on both
  // axes, so both angles are negative.
  EXPECT_LT(ring[0][0].get<double>(), 0);  // east of the centre
  EXPECT_LT(ring[0][1].get<double>(), 0);  // south
  // Three corners and the first again.
  EXPECT_EQ(contours[1]["points"].size(), 4u);
  EXPECT_EQ(contours[2]["label"], 9);
}

TEST_F(HoletraceCli, StandardOutputCarriesTheSameDocument) {
  Scene().write(dir);
  const RunResult toFile = holetrace(withOutput(dir.file("result.json")));
  const RunResult toStdout = holetrace(inputs());
  ASSERT_EQ(toFile.exitCode, 0);
  ASSERT_EQ(toStdout.exitCode, 0);
  // Compared byte for byte, the closing newline included.
  EXPECT_EQ(toStdout.out, result());
}

TEST_F(HoletraceCli, NonFiniteValuesAreWrittenAsNull) {
  Scene scene;
  // Unlike RSUN_OBS or QUALITY, this keyword may be missing: the run succeeds and the value
  // becomes null.
  scene.aia.erase("CRLN_OBS");
  scene.regions[0].area = std::numeric_limits<double>::quiet_NaN();
  const RunResult r = runScene(scene);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string text = result();
  EXPECT_NE(text.find("\"carrington\":null,"), std::string::npos) << text;
  EXPECT_NE(text.find("\"areaMm2\":null,"), std::string::npos) << text;
  // JSON has no way to write NaN, so a bare nan would make the whole document unreadable to a
  // strict parser.
  EXPECT_EQ(text.find("nan"), std::string::npos);
  EXPECT_TRUE(ordered::accept(text));
}

}  // namespace
