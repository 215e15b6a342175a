// holemask as a program: fixtures written with raw CFITSIO, the executable run
// in a temporary folder, its files read back with raw CFITSIO.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>

#include "holemask_fixtures.hpp"


namespace {

using namespace hmtest;
namespace fs = std::filesystem;

// The disk covers pixels 4 to 60 in both directions, so all the shapes drawn by blobs() lie on it.
constexpr unsigned kSize = 64;
constexpr double kCentre = 32;
constexpr double kRadius = 28;

// Options that make the morphology small enough for a 64-pixel map (1 arcsec per pixel).
std::vector<std::string> smallCleaning(std::vector<std::string> extra = {}) {
  std::vector<std::string> a{"--mapPreprocessing.cleaning",    "1", "--mapPreprocessing.aggregation", "6",
                             "--mapPreprocessing.minimalSize", "0", "--mapPreprocessing.useRawArea",  "true"};
  // The extra options go last, because a repeated option overrides the earlier one:
  // SmallRegionsGoAndLabelsKeepTheirGaps replaces the minimal size 0 by 10 this way.
  a.insert(a.end(), extra.begin(), extra.end());
  return a;
}

// The first list is taken by value, so a shared base list stays unchanged. File names belong at
// the end of the tail, after the options that take a value.
std::vector<std::string> with(std::vector<std::string> a, const std::vector<std::string>& tail) {
  a.insert(a.end(), tail.begin(), tail.end());
  return a;
}

// Two 8x8 blobs 2 pixels apart, a one-pixel speckle, and a small 6x6 blob above them.
// Names starting with a dot in the folder: what a write leaves behind.
std::vector<std::string> hiddenFiles(const TempFolder& dir) {
  // runHolemask has already removed its own .stdout and .stderr, so a name found here was left by
  // the program.
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir.str()))
    if (e.path().filename().string()[0] == '.') names.push_back(e.path().filename().string());
  return names;
}

Grid blobs() {
  // The two large blobs leave columns 28 and 29 free between them. The small one ends at row 15,
  // and the next starts at row 28, which is more than twice the aggregation radius of 6 away, so
  // it stays a region of its own.
  Grid g(kSize, kSize);
  g.rect(20, 28, 27, 35, 1);
  g.rect(30, 28, 37, 35, 1);
  g.at(44, 22) = 1;
  g.rect(28, 10, 33, 15, 1);
  return g;
}

// One complete run: go() writes the map, starts the program and loads the label image of out.fits.
// The folder is a member, so the files last as long as the object and a test can open them again.
// When no map was written, labels stays empty and at() throws, which is why the tests assert the
// exit code before they look at pixels.
struct HoleRun {
  TempFolder dir;
  RunResult result;
  std::vector<int> labels;
  long w = 0, h = 0;
  void go(const Grid& g, const std::vector<std::string>& args) {
    writeLabelMap(dir.file("seg.fits"), g.w, g.h, g.v, mapCards(kCentre, kCentre, kRadius));
    // The names are relative because the program is started inside the folder. The map file comes
    // last, after all options.
    result = runHolemask(with(args, {"--output", "out.fits", "--uncompressed", "true", "seg.fits"}), dir.str());
    RawFits f(dir.file("out.fits"));
    if (f.ok() && f.moveTo("CoronalHoleMap")) labels = f.imageInts(w, h);
  }
  int at(unsigned x, unsigned y) const { return labels.at(std::size_t(y) * w + x); }
};

TEST(HolemaskRun, CleaningDropsSpecklesAndAggregationJoinsNearBlobs) {
  HoleRun r;
  r.go(blobs(), smallCleaning());
  ASSERT_EQ(r.result.code, 0) << r.result.err;
  ASSERT_EQ(r.w, long(kSize));
  EXPECT_EQ(r.at(44, 22), 0) << "speckle kept";
  // The probed pixels lie near the middle of their blobs, because the cleaning eats away the
  // edges.
  EXPECT_NE(r.at(23, 31), 0);
  EXPECT_EQ(r.at(23, 31), r.at(34, 31)) << "blobs closer than twice the aggregation radius stay apart";
  // Fragmented: the gap between the blobs is not coronal hole.
  EXPECT_EQ(r.at(28, 31), 0);
  // Labels are 2 or more and the small blob, met first, has 2.
  EXPECT_EQ(r.at(30, 12), 2);
  EXPECT_EQ(r.at(23, 31), 3);
}

TEST(HolemaskRun, AggregatedRegionsCoverTheGap) {
  HoleRun r;
  r.go(blobs(), smallCleaning({"--mapPreprocessing.aggregated", "true"}));
  ASSERT_EQ(r.result.code, 0) << r.result.err;
  // (28,31) lies in the gap between the blobs. With the default it is 0, as the test above checks;
  // here it has the label of the joined region, and FRAGGMTD turns from 1 to 0.
  EXPECT_NE(r.at(28, 31), 0);
  EXPECT_EQ(r.at(28, 31), r.at(23, 31));
  RawFits f(r.dir.file("out.fits"));
  ASSERT_TRUE(f.moveTo("CoronalHoleMap"));
  EXPECT_EQ(f.keyRaw("FRAGGMTD"), "0");
}

TEST(HolemaskRun, SmallRegionsGoAndLabelsKeepTheirGaps) {
  HoleRun r;
  // The small blob keeps 2x2 pixels (4 arcsec^2), the joined blobs far more.
  r.go(blobs(), smallCleaning({"--mapPreprocessing.minimalSize", "10"}));
  ASSERT_EQ(r.result.code, 0) << r.result.err;
  EXPECT_EQ(r.at(30, 12), 0);
  // At 1 arcsec per pixel the small blob covers 4 square arcsec, less than the 10 asked for. Its
  // label 2 is not given to the region that is left, which keeps colour 3, while the IDs in the
  // table are counted anew from 0.
  EXPECT_EQ(r.at(23, 31), 3);
  RawFits f(r.dir.file("out.fits"));
  ASSERT_TRUE(f.moveTo("Regions"));
  EXPECT_EQ(f.ints("COLOR"), (std::vector<long long>{3}));
  EXPECT_EQ(f.ints("ID"), (std::vector<long long>{0}));
}

TEST(HolemaskRun, ProjectionTexts) {
  {
    HoleRun r;  // not set: image grid, no projection files, the header shows the default
    r.go(blobs(), smallCleaning());
    ASSERT_EQ(r.result.code, 0) << r.result.err;
    // The step files take their names from the output name without its extension, so out.fits
    // gives outCHmap.closed.fits and the like.
    EXPECT_FALSE(fs::exists(r.dir.file("outCHmap.sinusoidal_projection.fits")));
    EXPECT_TRUE(fs::exists(r.dir.file("outCHmap.closed.fits")));
    RawFits f(r.dir.file("out.fits"));
    ASSERT_TRUE(f.moveTo("CoronalHoleMap"));
    EXPECT_EQ(f.keyString("PROJECTN"), "sinusoidal");
  }
  {
    HoleRun r;
    r.go(blobs(), smallCleaning({"--mapPreprocessing.projection", "sinusoidal"}));
    ASSERT_EQ(r.result.code, 0) << r.result.err;
    EXPECT_TRUE(fs::exists(r.dir.file("outCHmap.sinusoidal_projection.fits")));
    EXPECT_TRUE(fs::exists(r.dir.file("outCHmap.sinusoidal_deprojection.fits")));
  }
  {
    HoleRun r;
    // Projection names are case-sensitive. An unknown one ends the run with 1 before an output
    // file exists.
    r.go(blobs(), smallCleaning({"--mapPreprocessing.projection", "SINUSOIDAL"}));
    EXPECT_EQ(r.result.code, 1);
    EXPECT_NE(r.result.err.find("Unknown projection type SINUSOIDAL\n"), std::string::npos) << r.result.err;
    EXPECT_FALSE(fs::exists(r.dir.file("out.fits")));
  }
}

TEST(HolemaskRun, ClassValueFromColor) {
  Grid g(kSize, kSize);
  g.rect(24, 24, 39, 39, 3);
  HoleRun three;
  three.go(g, smallCleaning({"--color", "3"}));
  ASSERT_EQ(three.result.code, 0) << three.result.err;
  // The block holds class 3 and nothing else does, so it is found only when the option picks that
  // class.
  EXPECT_NE(three.at(31, 31), 0);
  HoleRun text;  // not a number: class 0, the background, which is all the rest
  text.go(g, smallCleaning({"--color", "abc"}));
  ASSERT_EQ(text.result.code, 0) << text.result.err;
  EXPECT_EQ(text.at(31, 31), 0);
  EXPECT_NE(text.at(31, 10), 0);
}

// ---- the file layout ----

const std::vector<std::string> kRegionColumns{
    "ID",      "HEKID",   "COLOR",   "DATE_OBS", "FIRST_DATE_OBS", "XBOXMIN",       "YBOXMIN",
    "XBOXMAX", "YBOXMAX", "XFIRST",  "YFIRST",   "NUMBER_PIXELS",  "XCENTER",       "YCENTER",
    "XCENTER_ERROR",      "YCENTER_ERROR",       "AREA_PROJECTED", "AREA_PROJECTED_UNCERTAINITY",
    "AREA_DEPROJECTED",   "AREA_DEPROJECTED_UNCERTAINITY"};
// The lists are compared as a whole, so the order of the columns is checked as well as their
// names. A new or moved column has to be entered here at the same place.
const std::vector<std::string> kStatsColumns{
    "ID", "DATE_OBS", "NUMBER_PIXELS", "NUMBER_GOOD_PIXELS", "XCENTER", "YCENTER", "XBARYCENTER", "YBARYCENTER",
    "MIN_INTENSITY", "MAX_INTENSITY", "MEAN_INTENSITY", "MEDIAN_INTENSITY", "LOWERQUARTILE_INTENSITY",
    "UPPERQUARTILE_INTENSITY", "VARIANCE", "SKEWNESS", "KURTOSIS", "TOTAL_INTENSITY", "XCENTER_ERROR",
    "YCENTER_ERROR", "RAW_AREA", "RAW_AREA_UNCERTAINITY", "AREA_ATDISKCENTER", "AREA_ATDISKCENTER_UNCERTAINITY",
    "CLIPPED_SPATIAL"};

// A statistics image whose intensity is 1 + x, so sums are known.
void writeAia(const std::string& path, unsigned size = kSize, Cards extra = {}) {
  // The intensity depends on x alone, which ties the mean intensity of a region to the x of its
  // centre.
  std::vector<double> px(std::size_t(size) * size);
  for (unsigned y = 0; y < size; ++y)
    for (unsigned x = 0; x < size; ++x) px[std::size_t(y) * size + x] = 1.0 + x;
  // The centre and radius match the map's whatever the size is, so a 32-pixel image differs from
  // the map in its dimensions but not in its header geometry. Extra cards come last and override
  // those of the same name.
  Cards cards = aiaCards(kCentre, kCentre, kRadius);
  cards.insert(cards.end(), extra.begin(), extra.end());
  writeImage(path, size, size, px, cards);
}

std::string fitsverify(const std::string& path) {
  // The error stream is merged into the report, so a failed check shows the tool's messages. If
  // the command cannot be started the report is empty.
  FILE* p = ::popen(("fitsverify -q -e '" + path + "' 2>&1").c_str(), "r");
  if (!p) return "";
  std::string out;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, p)) out += buffer;
  ::pclose(p);
  return out;
}

// Runs the program once with both kinds of input and walks through the HDUs in file order: map,
// regions, chain codes, statistics. The compressed and the uncompressed file differ only in where
// the map sits; everything after it is checked by the same code.
void checkLayout(bool compressed) {
  TempFolder dir;
  writeLabelMap(dir.file("seg.fits"), kSize, kSize, blobs().v, mapCards(kCentre, kCentre, kRadius));
  writeAia(dir.file("aia.fits"));
  std::vector<std::string> args = smallCleaning({"--mapPreprocessing.chaincodeMaxPoints", "12", "--statsPreprocessing",
                                                 "NAR=0.95", "--output", "out.fits"});
  if (!compressed) args = with(args, {"--uncompressed", "true"});
  const RunResult r = runHolemask(with(args, {"seg.fits", "aia.fits"}), dir.str());
  ASSERT_EQ(r.code, 0) << r.err;

  RawFits f(dir.file("out.fits"));
  ASSERT_TRUE(f.ok());
  // A compressed image is stored in an extension, so the primary HDU is empty and the map is HDU
  // 2. Uncompressed, the map is the primary itself. With three tables behind it the file has 5 or
  // 4 HDUs.
  const int first = compressed ? 2 : 1;
  EXPECT_EQ(f.hdus(), first + 3);
  if (compressed) {
    EXPECT_EQ(f.moveAbs(1), IMAGE_HDU);
    EXPECT_EQ(f.keyRaw("NAXIS"), "0");
    // CFITSIO presents the table that holds the compressed pixels as an image, so the type and the
    // pixel depth read the same for both forms.
    EXPECT_EQ(f.moveAbs(2), IMAGE_HDU);
    EXPECT_TRUE(f.isCompressed());
    EXPECT_EQ(f.keyString("ZCMPTYPE"), "RICE_1");
  } else {
    EXPECT_EQ(f.moveAbs(1), IMAGE_HDU);
    EXPECT_FALSE(f.isCompressed());
  }
  EXPECT_EQ(f.keyString("EXTNAME"), "CoronalHoleMap");
  EXPECT_EQ(f.bitpix(), LONG_IMG);
  EXPECT_EQ(f.keyString("INSTRUME"), "Coronal Region Map");
  EXPECT_EQ(f.keyComment("INSTRUME"), "Vorstal coronal region map");
  // The expected texts are raw card values. 'true' is padded to eight characters inside its
  // quotes, while 'sinusoidal' is longer than that and has no padding.
  const std::map<std::string, std::pair<char, std::string>> keys{
      {"CLEANING", {'I', "1"}}, {"AGGREGAT", {'I', "6"}},          {"PROJECTN", {'C', "'sinusoidal'"}},
      {"MINSIZE", {'I', "0"}},  {"THRAWAR", {'C', "'true    '"}},      {"FRAGGMTD", {'I', "1"}}};
  for (const auto& [key, expected] : keys) {
    EXPECT_EQ(f.keyType(key), expected.first) << key;
    EXPECT_EQ(f.keyRaw(key), expected.second) << key;
  }
  // rfind with start 0 returns 0 just when the text begins with the phrase, so the rest of the
  // comment is left open.
  EXPECT_EQ(f.keyComment("MINSIZE").rfind("Min size of regions in arcsec", 0), 0u);
  // The first 19 characters reach to the seconds, so a fraction behind them does not matter.
  EXPECT_EQ(f.keyString("DATE_OBS").substr(0, 19), "2026-11-24T12:34:56");

  EXPECT_EQ(f.moveAbs(first + 1), BINARY_TBL);
  EXPECT_EQ(f.keyString("EXTNAME"), "Regions");
  EXPECT_EQ(f.columnNames(), kRegionColumns);
  const long rows = f.rows();
  // The speckle is gone and the two large blobs count as one, which leaves the joined region and
  // the small blob. The checks below index the rows, so a different count has to stop the test
  // here.
  ASSERT_EQ(rows, 2);
  for (const auto& c : kRegionColumns) {
    const std::string t = f.tform(c);
    // The date columns are sorted out first. After that, finding FIRST at position 1 picks XFIRST
    // and YFIRST. J is a 32-bit integer and D a double, both without a repeat count.
    if (c == "HEKID" || c.find("DATE") != std::string::npos)
      EXPECT_EQ(t.back(), 'A') << c;
    else if (c.find("BOX") != std::string::npos || c.find("FIRST") == 1 || c == "ID" || c == "COLOR" ||
             c == "NUMBER_PIXELS")
      EXPECT_EQ(t, "J") << c;
    else
      EXPECT_EQ(t, "D") << c;
  }
  // The text column is as wide as its longest value: 8 digits, the T, 6 digits, the underscore and
  // one digit of the ID make 17.
  EXPECT_EQ(f.tform("HEKID"), "17A");
  EXPECT_EQ(f.strings("HEKID"), (std::vector<std::string>{"20261124T123456_0", "20261124T123456_1"}));
  EXPECT_EQ(f.strings("DATE_OBS")[0], "2026-11-24T12:34:56");
  // Kept until the statistics table is open, which must list the same regions in the same order
  // with the same pixel counts.
  const auto ids = f.ints("ID");
  const auto counts = f.ints("NUMBER_PIXELS");

  EXPECT_EQ(f.moveAbs(first + 2), BINARY_TBL);
  EXPECT_EQ(f.keyString("EXTNAME"), "ChainCodes");
  // A region has one X and one Y column, named by its ID in seven digits, here 0 and 1.
  EXPECT_EQ(f.columnNames(), (std::vector<std::string>{"X0000000", "Y0000000", "X0000001", "Y0000001"}));
  EXPECT_EQ(f.tform("X0000000"), "J");
  // The longest chain is cut to the 12 points allowed on the command line, and it sets the number
  // of rows.
  EXPECT_EQ(f.rows(), 12);
  const auto xs = f.ints("X0000000");
  // 1-based points, 0 only as padding after the chain.
  ASSERT_FALSE(xs.empty());
  EXPECT_GE(xs[0], 1);
  EXPECT_TRUE(std::all_of(xs.begin(), xs.end(), [](long long v) { return v >= 0 && v <= long(kSize); }));

  EXPECT_EQ(f.moveAbs(first + 3), BINARY_TBL);
  EXPECT_EQ(f.keyString("EXTNAME"), "AIA_193_CoronalHoleStats");
  EXPECT_EQ(f.columnNames(), kStatsColumns);
  EXPECT_EQ(f.tform("CLIPPED_SPATIAL"), "1A");
  EXPECT_EQ(f.tform("NUMBER_GOOD_PIXELS"), "J");
  EXPECT_EQ(f.tform("KURTOSIS"), "D");
  EXPECT_EQ(f.ints("ID"), ids);
  EXPECT_EQ(f.ints("NUMBER_PIXELS"), counts);
  const std::vector<std::string> names = f.keyNames();
  std::vector<std::string> statsKeys;
  // The header also holds the structural keys of the table, so only the names of interest are
  // picked out. LVL_NUM is among them but not in the expected list: the fixture image lacks it,
  // and the table must then leave it out.
  for (const auto& n : names)
    if (n == "CHANNEL" || n == "DATE" || n == "DATE-OBS" || n == "INSTRUME" || n == "LVL_NUM" || n == "QUALITY" ||
        n == "WAVELNTH")
      statsKeys.push_back(n);
  EXPECT_EQ(statsKeys, (std::vector<std::string>{"CHANNEL", "DATE", "DATE-OBS", "INSTRUME", "QUALITY", "WAVELNTH"}))
      << testing::PrintToString(names);
  EXPECT_EQ(f.keyType("QUALITY"), 'I');
  // The image holds 193 as an integer; the table stores the wavelength as a real number.
  EXPECT_EQ(f.keyType("WAVELNTH"), 'F');
  EXPECT_EQ(f.keyString("CHANNEL"), "AIA_193");
  // Intensity 1 + x: the mean of a region is 1 + the mean x of its pixels, its centre 1-based.
  const auto mean = f.doubles("MEAN_INTENSITY");
  const auto xc = f.doubles("XCENTER");
  // For the small blob, columns 30 and 31 hold the intensities 31 and 32. The mean is 31.5, and so
  // is the 1-based centre.
  for (std::size_t i = 0; i < mean.size(); ++i) EXPECT_NEAR(mean[i], xc[i], 1e-9);
  EXPECT_EQ(f.strings("CLIPPED_SPATIAL"), (std::vector<std::string>{"F", "F"}));

  // The external checker is optional: on a machine without it this part is skipped.
  if (std::system("command -v fitsverify >/dev/null 2>&1") == 0) {
    const std::string report = fitsverify(dir.file("out.fits"));
    EXPECT_NE(report.find("verification OK"), std::string::npos) << report;
  }
}

TEST(HolemaskFile, UncompressedLayout) { checkLayout(false); }
TEST(HolemaskFile, CompressedLayout) { checkLayout(true); }

TEST(HolemaskFile, EmptyMapGivesEmptyTables) {
  TempFolder dir;
  writeLabelMap(dir.file("seg.fits"), kSize, kSize, Grid(kSize, kSize).v, mapCards(kCentre, kCentre, kRadius));
  writeAia(dir.file("aia.fits"));
  const RunResult r = runHolemask(
      with(smallCleaning({"--mapPreprocessing.chaincodeMaxPoints", "5"}), {"--output", "o.fits", "seg.fits", "aia.fits"}),
      dir.str());
  ASSERT_EQ(r.code, 0) << r.err;
  RawFits f(dir.file("o.fits"));
  ASSERT_TRUE(f.moveTo("Regions"));
  EXPECT_EQ(f.rows(), 0);
  // No value means no width, so the text column shrinks to 0A. The table and its other columns are
  // still there.
  EXPECT_EQ(f.tform("HEKID"), "0A");
  ASSERT_TRUE(f.moveTo("ChainCodes"));
  // Points were asked for, so the ChainCodes table is written, but without regions it has no
  // columns.
  EXPECT_TRUE(f.columnNames().empty());
  ASSERT_TRUE(f.moveTo("AIA_193_CoronalHoleStats"));
  EXPECT_EQ(f.rows(), 0);
}

TEST(HolemaskFile, ShortChainsArePaddedWithZeros) {
  TempFolder dir;
  Grid g(kSize, kSize);
  // Each shrink without radius takes one ring: 2x2 (5 points) and 6x6 (21 points) remain.
  g.rect(20, 20, 25, 25, 1);
  g.rect(30, 30, 39, 39, 1);
  writeLabelMap(dir.file("seg.fits"), kSize, kSize, g.v, mapCards(kCentre, kCentre, kRadius));
  // No cleaning at all on this map: every radius below one pixel.
  const RunResult r = runHolemask({"--mapPreprocessing.cleaning", "0", "--mapPreprocessing.aggregation", "0",
                                   "--mapPreprocessing.minimalSize", "0", "--mapPreprocessing.chaincodeMaxPoints",
                                   "100", "--output", "o.fits", "seg.fits"},
                                  dir.str());
  ASSERT_EQ(r.code, 0) << r.err;
  RawFits f(dir.file("o.fits"));
  ASSERT_TRUE(f.moveTo("ChainCodes"));
  const auto x0 = f.ints("X0000000");
  const auto x1 = f.ints("X0000001");
  ASSERT_EQ(x0.size(), x1.size());
  // Points are counted from 1, so a 0 can only be padding, and counting the other values gives the
  // length of a chain.
  const auto used = [](const std::vector<long long>& v) { return std::count_if(v.begin(), v.end(), [](long long a) { return a != 0; }); };
  EXPECT_LT(used(x0), used(x1));
  // The longer chain alone sets the number of rows. The loop below checks that the zeros of the
  // shorter one all stand behind its points.
  EXPECT_EQ(long(x0.size()), used(x1));
  for (std::size_t i = std::size_t(used(x0)); i < x0.size(); ++i) EXPECT_EQ(x0[i], 0);
}

// ---- statistics images ----

TEST(HolemaskStatistics, PathsAreExpandedAndMissingOrMismatchedImagesSkipped) {
  TempFolder dir;
  writeLabelMap(dir.file("seg.fits"), kSize, kSize, blobs().v, mapCards(kCentre, kCentre, kRadius));
  writeAia(dir.file("aia_193.fits"));
  writeAia(dir.file("small.fits"), 32);
  const RunResult r = runHolemask(
      with(smallCleaning(), {"--output", "o.fits", "seg.fits", "aia_{WAVELNTH}.fits", "nothere.fits", "small.fits"}),
      dir.str());
  // An image that is missing or has the wrong size is reported and left out; the run still
  // succeeds with the images that remain.
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.err.find("Error : nothere.fits is not a regular file!\n"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("Error : small.fits has 32x32 pixels, the map has 64x64 pixels!\n"), std::string::npos)
      << r.err;
  RawFits f(dir.file("o.fits"));
  // No chain points were asked for, so there is no ChainCodes table, and neither of the two
  // refused images adds one.
  EXPECT_EQ(f.hdus(), 4);  // primary, image, Regions, one statistics table
  EXPECT_TRUE(f.moveTo("AIA_193_CoronalHoleStats"));
}

TEST(HolemaskStatistics, RegisteredFileEqualsPreprocessedWithoutRegistration) {
  TempFolder dir;
  writeLabelMap(dir.file("seg.fits"), kSize, kSize, blobs().v, mapCards(kCentre, kCentre, kRadius));
  writeAia(dir.file("aia.fits"));
  // Without an output option the results are named after the map: seg.fits gives seg.CHMap.fits
  // and the step files beside it.
  const RunResult r = runHolemask(with(smallCleaning(), {"--imageType", "EIT", "seg.fits", "aia.fits"}), dir.str());
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(fs::exists(dir.file("seg.CHMap.fits")));
  EXPECT_TRUE(fs::exists(dir.file("seg.binary.fits")));
  EXPECT_TRUE(fs::exists(dir.file("seg.CHmap.large.fits")));
  RawFits pre(dir.file("aiapreprocessed.fits"));
  RawFits reg(dir.file("aiaregistered.fits"));
  long w1, h1, w2, h2;
  // imageInts reads the pixels as integers, so the comparison covers whole intensities and leaves
  // fractions out.
  EXPECT_EQ(pre.imageInts(w1, h1), reg.imageInts(w2, h2));
  // No preprocessing option was given, so this is the default. The key marks the registered file,
  // and its absence marks the other one.
  EXPECT_EQ(reg.keyString("IPREPROC"), "NAR=0.95");
  EXPECT_EQ(pre.keyString("IPREPROC"), "<missing>");
  // imageType has no effect: the header says AIA.
  RawFits out(dir.file("seg.CHMap.fits"));
  EXPECT_TRUE(out.moveTo("AIA_193_CoronalHoleStats"));
}

// ---- faults that used to abort or pass as success ----

TEST(HolemaskFaults, MissingWavelengthEndsWithAnError) {
  TempFolder dir;
  writeLabelMap(dir.file("seg.fits"), kSize, kSize, blobs().v, mapCards(kCentre, kCentre, kRadius));
  // The key is removed from the image alone and the map keeps its own. Unlike an image that cannot
  // be found, this one ends the run with an error.
  Cards cards;
  for (const auto& c : aiaCards(kCentre, kCentre, kRadius))
    if (c.first != "WAVELNTH") cards.push_back(c);
  writeImage(dir.file("aia.fits"), kSize, kSize, std::vector<double>(kSize * kSize, 1.0), cards);
  const RunResult r = runHolemask({"--output", "o.fits", "seg.fits", "aia.fits"}, dir.str());
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("Error : No keywords WAVELNTH in header\n"), std::string::npos) << r.err;
}

TEST(HolemaskFaults, UncreatableOutputEndsWithAnError) {
  TempFolder dir;
  writeLabelMap(dir.file("seg.fits"), kSize, kSize, blobs().v, mapCards(kCentre, kCentre, kRadius));
  // The folder exists, so the run gets past that check and fails when the file itself is opened.
  const std::string name = std::string(300, 'n') + ".fits";  // longer than a file name may be
  const RunResult r = runHolemask(with(smallCleaning(), {"--output", name, "seg.fits"}), dir.str());
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("Error : Error opening file " + name), std::string::npos) << r.err;
}

TEST(HolemaskFaults, ConversionAfterParsingEndsWithAnError) {
  TempFolder dir;
  writeLabelMap(dir.file("seg.fits"), kSize, kSize, blobs().v, mapCards(kCentre, kCentre, kRadius));
  // The parser accepts these values as text, and the conversion fails when they are used. The
  // message carries the description of the option, so rewording a description changes these texts
  // as well.
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases{
      {{"--mapPreprocessing.cleaning", "abc"}, "Error : Cannot convert value abc to type double(Cleaning factor in arcsec.)\n"},
      {{"--mapPreprocessing.aggregated", "maybe"},
       "Error : Cannot convert maybe to bool (Aggregate regions so that one region correspond to only one connected "
       "component)\n"},
      {{"--uncompressed", "perhaps"},
       "Error : Cannot convert perhaps to bool (Set this flag if you want results maps to be uncompressed.)\n"}};
  for (const auto& [args, message] : cases) {
    const RunResult r = runHolemask(with(args, {"--output", "o.fits", "seg.fits"}), dir.str());
    EXPECT_EQ(r.code, 1) << message;
    EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
  }
}

TEST(HolemaskFaults, TooManyChainColumnsFailTheRun) {
  TempFolder dir;
  // 23 x 23 blocks of 7x7; the cleaning without radii leaves 3x3 of each.
  Grid g(210, 210);
  // The blocks repeat every 9 pixels, which leaves 2 free between them; the last ends at 3 + 22 *
  // 9 + 6 = 207, inside the grid. The 529 regions need an X and a Y column each, 1058 in all, and
  // a FITS table can have 999.
  for (unsigned by = 0; by < 23; ++by)
    for (unsigned bx = 0; bx < 23; ++bx) g.rect(3 + bx * 9, 3 + by * 9, 9 + bx * 9, 9 + by * 9, 1);
  // With a radius of 1000 pixels the whole map lies on the disk, so no block is lost at the limb.
  writeLabelMap(dir.file("seg.fits"), g.w, g.h, g.v, mapCards(105, 105, 1000));
  const std::vector<std::string> base{"--mapPreprocessing.cleaning", "0", "--mapPreprocessing.aggregation", "0",
                                      "--mapPreprocessing.minimalSize", "0", "--output", "o.fits"};
  // Without chain codes the same map can be written. This shows that the second run fails because
  // of the columns, and it leaves the file that must survive.
  const RunResult ok = runHolemask(with(base, {"seg.fits"}), dir.str());
  EXPECT_EQ(ok.code, 0) << ok.err;
  const std::string good = readText(dir.file("o.fits"));
  const RunResult r = runHolemask(with(base, {"--mapPreprocessing.chaincodeMaxPoints", "8", "seg.fits"}), dir.str());
  // The chain reads the map after exit code 0 only: a failed write ends with 1
  // and leaves the map of the earlier run as it was.
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("Error : writing region map file o.fits failed"), std::string::npos) << r.err;
  EXPECT_EQ(readText(dir.file("o.fits")), good);
  // A failed write has to remove its temporary file too.
  EXPECT_EQ(hiddenFiles(dir), std::vector<std::string>{});
}

TEST(HolemaskFaults, WriteThatFailsOnClosingReportsTheClosingStatus) {
  TempFolder dir;
  writeLabelMap(dir.file("seg.fits"), kSize, kSize, blobs().v, mapCards(kCentre, kCentre, kRadius));
  // This is not a FITS file on purpose: any change to it shows in a plain text comparison.
  std::ofstream(dir.file("o.fits")) << "earlier map";
  // The compressed map fits CFITSIO's buffers, so only the flush on closing meets the limit.
  const RunResult r = runHolemask(with(smallCleaning(), {"--output", "o.fits", "seg.fits"}), dir.str(), 2048);
  EXPECT_EQ(r.code, 1) << r.err;
  EXPECT_EQ(readText(dir.file("o.fits")), "earlier map");
  EXPECT_EQ(hiddenFiles(dir), std::vector<std::string>{});
  const std::string failed = "Error : writing region map file o.fits failed :";
  const std::size_t at = r.err.find(failed);
  ASSERT_NE(at, std::string::npos) << r.err;
  // Takes the text between the message and the end of its line, which is the CFITSIO status and
  // its description. It must not be status 0, which would mean that the error was lost before it
  // was reported.
  const std::string status = r.err.substr(at + failed.size(), r.err.find('\n', at) - at - failed.size());
  EXPECT_NE(status.rfind("0 ", 0), 0u) << status;
  EXPECT_EQ(status.find("OK - no error"), std::string::npos) << status;
}

// A file-size limit swept in 1 KiB steps around the sizes of every file the
// run writes, with SIGXFSZ at its default as `ulimit -f` leaves it: never a
// death by the signal; a region map that fits is written whole with 0, one that
// does not ends with 1 and keeps the earlier map; a step file that does not fit
// is reported and left out, never left short.
TEST(HolemaskFaults, FileSizeLimitsAroundTheFilesNeverLeaveOneShort) {
  TempFolder dir;
  writeLabelMap(dir.file("seg.fits"), kSize, kSize, blobs().v, mapCards(kCentre, kCentre, kRadius));
  const std::vector<std::string> args =
      with(smallCleaning(), {"--mapPreprocessing.chaincodeMaxPoints", "20", "--output", "o.fits", "--uncompressed",
                             "true", "seg.fits"});
  // A snapshot of every file in the folder except the input, name to bytes. It hides no names, so
  // temporary files show up as well.
  auto written = [&] {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::directory_iterator(dir.str()))
      if (e.path().filename() != "seg.fits") files[e.path().filename().string()] = readText(e.path().string());
    return files;
  };
  auto clear = [&] {
    // The loop runs over the snapshot and not over the folder, so removing files does not disturb
    // it.
    for (const auto& [name, bytes] : written()) fs::remove(dir.file(name));
  };
  // The run without a limit gives the reference for names, sizes and bytes. The comparison below
  // holds only as long as two runs on the same map write identical files.
  const RunResult first = runHolemask(args, dir.str());
  ASSERT_EQ(first.code, 0) << first.err;
  const std::map<std::string, std::string> whole = written();
  ASSERT_GT(whole.size(), 5u);
  std::size_t smallest = whole.at("o.fits").size(), largest = smallest;
  for (const auto& [name, bytes] : whole) smallest = std::min(smallest, bytes.size()), largest = std::max(largest, bytes.size());
  const std::size_t mapSize = whole.at("o.fits").size();
  // Starts 4 KiB below the smallest file but not below 1 KiB, because runHolemask takes a limit of
  // 0 as none; the test before the subtraction keeps it from wrapping. With files of 20160 and
  // 31680 bytes the sweep would go from 15 to 31 KiB, and 31744 bytes hold the largest file.
  for (std::size_t kib = smallest / 1024 > 4 ? smallest / 1024 - 4 : 1; kib <= largest / 1024 + 1; ++kib) {
    SCOPED_TRACE(std::to_string(kib) + " KiB");
    clear();
    // The folder was just cleared, so an earlier map is put back to see whether a failed run
    // leaves it alone.
    std::ofstream(dir.file("o.fits")) << "earlier map";
    const RunResult r = runHolemask(args, dir.str(), kib * 1024, true);
    // A death by a signal gives 128 or more and a limit that could not be set gives 125, so both
    // stop the test here.
    ASSERT_TRUE(r.code == 0 || r.code == 1) << r.code << " " << r.err;
    // A file of exactly the limit still fits, hence the comparison with equality.
    EXPECT_EQ(r.code, kib * 1024 >= mapSize ? 0 : 1) << r.err;
    for (const auto& [name, bytes] : written()) {
      if (name == "o.fits" && r.code != 0) {
        EXPECT_EQ(bytes, "earlier map");
      } else {
        // A name that the unlimited run did not leave, such as a temporary file, fails here. A
        // step file that is absent passes, because the loop sees only what is there.
        ASSERT_TRUE(whole.count(name)) << name;
        EXPECT_TRUE(bytes == whole.at(name)) << name << ": " << bytes.size() << " of " << whole.at(name).size();
      }
    }
    // Once the largest file fits, nothing may be left out any more.
    if (kib * 1024 >= largest) {
      EXPECT_EQ(written().size(), whole.size());
    }
  }
}

TEST(HolemaskFaults, HugeRadiiEndAndPixelScalesThatAreNoneFail) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    Cards cards;
    int code;
  };
  // Sets both scales to the same text. "0.0" is written as a real number and "wide" as a string,
  // so the program meets a zero and a value that is no number.
  auto withScale = [](const std::string& scale) {
    Cards c = mapCards(kCentre, kCentre, kRadius);
    for (auto& [key, value] : c)
      if (key == "CDELT1" || key == "CDELT2") value = scale;
    return c;
  };
  const std::string noScale = "Error : the map's pixel scale";
  // A scale of 1e-4 arcsec per pixel makes radii huge without a large option: 6 arcsec become
  // 60000 pixels on a map of 64. For the cases with code 0 the test asks only that the run ends
  // and succeeds.
  const std::vector<Case> cases{
      {"cleaning 1e9", {"--mapPreprocessing.cleaning", "1e9"}, mapCards(kCentre, kCentre, kRadius), 0},
      {"cleaning 1e9 on the disk", {"--mapPreprocessing.cleaning", "1e9", "--mapPreprocessing.projection", "exact"},
       mapCards(kCentre, kCentre, kRadius), 0},
      {"aggregation 1e300", {"--mapPreprocessing.aggregation", "1e300"}, mapCards(kCentre, kCentre, kRadius), 0},
      {"CDELT 1e-4", {}, mapCards(kCentre, kCentre, kRadius, 1e-4), 0},
      {"CDELT 1e-4 on a projection", {"--mapPreprocessing.projection", "sinusoidal"},
       mapCards(kCentre, kCentre, kRadius, 1e-4), 0},
      {"CDELT 0", {}, withScale("0.0"), 1},
      {"CDELT text", {}, withScale("wide"), 1},
      {"CDELT of opposite signs", {}, [&] {
         // Only the second scale changes, so the pixel keeps its size of 1 arcsec and just the
         // signs differ.
         Cards c = mapCards(kCentre, kCentre, kRadius);
         for (auto& [key, value] : c)
           if (key == "CDELT2") value = "-1.0";
         return c;
       }(), 1},
  };
  for (const Case& c : cases) {
    // A folder of its own for each case, so no file of an earlier case is present.
    TempFolder dir;
    writeLabelMap(dir.file("seg.fits"), kSize, kSize, blobs().v, c.cards);
    const RunResult r = runHolemask(with(c.args, {"--output", "o.fits", "seg.fits"}), dir.str());
    EXPECT_EQ(r.code, c.code) << c.what << "\n" << r.err;
    if (c.code == 1) {
      EXPECT_NE(r.err.find(noScale), std::string::npos) << c.what << "\n" << r.err;
    }
  }
}

// ---- command line ----

TEST(HolemaskCommandLine, RefusalsPrintTheErrorAndTheHelp) {
  TempFolder dir;
  // In the second case the option takes seg.fits as its value, which leaves no map file. In the
  // last one, cleaning lacks its section prefix and is looked up among the global options.
  const struct {
    std::vector<std::string> args;
    std::string first;
  } cases[] = {
      {{}, "Error : You must specify a value for parameter mapFile\n"},
      {{"--uncompressed", "seg.fits"}, "Error : You must specify a value for parameter mapFile\n"},
      {{"--help", "x"}, "Error : Unknow help type x requested\n"},
      {{"--cleaning", "8", "seg.fits"}, "Error : Unknown parameter cleaning for global section\n"},
  };
  for (const auto& c : cases) {
    const RunResult r = runHolemask(c.args, dir.str());
    EXPECT_EQ(r.code, 1);
    // The error has to be the very first text on the error stream, with the help after it.
    EXPECT_EQ(r.err.rfind(c.first, 0), 0u) << r.err;
    EXPECT_NE(r.err.find("\nUsage: " HOLEMASK_EXE " [-option optionvalue ...]  mapFile [ fitsFile ... ]\n"),
              std::string::npos)
        << r.err;
    EXPECT_TRUE(r.out.empty());
  }
}

TEST(HolemaskCommandLine, OutputFolderMustExistAndMapMustBeThere) {
  TempFolder dir;
  // seg.fits does not exist in this folder either, yet the message is about the output folder:
  // that is checked first.
  RunResult r = runHolemask({"--output", "out/x.fits", "seg.fits"}, dir.str());
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "Error : out/ is not a directory!\n");
  r = runHolemask({"--output", "x.fits", "seg.fits"}, dir.str());
  EXPECT_EQ(r.code, 1);
  // The whole stream is compared, so no other message and no help text may appear.
  EXPECT_EQ(r.err, "Error: Cannot find file seg.fits\n");
}

// A floating-point map is a map only when every pixel is a whole class
// number; an image (an AIA file given as the map) is refused as the map's error.
TEST(HolemaskCommandLine, MapPixelsMustBeWholeClassNumbers) {
  TempFolder dir;
  const std::vector<unsigned> labels = blobs().v;
  const struct {
    const char* what;
    std::function<void(std::vector<double>&)> change;
    bool accepted;
  } rows[] = {
      {"whole numbers stored as doubles", [](std::vector<double>&) {}, true},
      {"a fraction", [](std::vector<double>& v) { v[100] = 0.5; }, false},
      {"a negative class", [](std::vector<double>& v) { v[100] = -1; }, false},
      {"not a number", [](std::vector<double>& v) { v[100] = std::nan(""); }, false},
      {"an intensity image", [](std::vector<double>& v) { for (double& x : v) x = 731.25 + x; }, false},
  };
  for (const auto& row : rows) {
    // Each row changes a fresh copy of the labels. Element 100 is x 36 in row 1, a background
    // pixel outside the disk, so one bad value anywhere is enough to refuse the map.
    std::vector<double> pixels(labels.begin(), labels.end());
    row.change(pixels);
    writeImage(dir.file("seg.fits"), kSize, kSize, pixels, mapCards(kCentre, kCentre, kRadius));
    // The rows share one folder and the first leaves an output, which would make the later checks
    // for its absence fail.
    fs::remove(dir.file("o.fits"));
    const RunResult r = runHolemask(with(smallCleaning(), {"--output", "o.fits", "seg.fits"}), dir.str());
    if (row.accepted) {
      EXPECT_EQ(r.code, 0) << row.what << ": " << r.err;
      EXPECT_TRUE(fs::exists(dir.file("o.fits"))) << row.what;
    } else {
      EXPECT_EQ(r.code, 1) << row.what;
      EXPECT_EQ(r.err, "Error: seg.fits is not a class map: its pixels are not whole class numbers\n") << row.what;
      EXPECT_FALSE(fs::exists(dir.file("o.fits"))) << row.what;
    }
  }
}

TEST(HolemaskCommandLine, BareHelpGoesToStandardOutput) {
  TempFolder dir;
  const RunResult r = runHolemask({"--help"}, dir.str());
  EXPECT_EQ(r.code, 0);
  // The version is the project's, the one --version answers.
  EXPECT_EQ(r.out.rfind("This Program extract an Coronal Hole map from a segmentation map.\nVersion: " PROJECT_VERSION_TEXT
                        "\n",
                        0),
            0u);
  EXPECT_TRUE(r.err.empty());
  // The whole text, with the version, the build date and the program path put back to the golden's.
  std::string text = r.out;
  const std::string version = "Version: " PROJECT_VERSION_TEXT "\n";
  ASSERT_NE(text.find(version), std::string::npos);
  text.replace(text.find(version), version.size(), "Version: 1.2.3\n");
  const auto at = text.find("Compiled on ");
  ASSERT_NE(at, std::string::npos);
  // "Compiled on " has 12 characters, and a date in the compiler's form has 11, as has the one put
  // in its place.
  text.replace(at + 12, 11, "Nov 24 2026");
  const std::string usage = "Usage: " HOLEMASK_EXE;
  // The program is started by its full path and prints it, which differs between build folders.
  text.replace(text.find(usage), usage.size(), "Usage: holemask");
  EXPECT_EQ(text, readText(HOLEMASK_GOLDEN "/plain_help.txt"));
  const RunResult t = runHolemask({"--help", "config"}, dir.str());
  EXPECT_EQ(t.code, 0);
  EXPECT_EQ(t.out.rfind("#Configuration file for the program " HOLEMASK_EXE "\n\n# global parameters\nglobal:", 0), 0u);
}

TEST(HolemaskCommandLine, ShippedConfigurationGivesUsableContours) {
  TempFolder dir;
  // 256 pixels of 2.4 arcsec: a hole of radius 40 pixels and a speckle field.
  Grid g(256, 256);
  // The discs have a radius of 35 pixels, 84 arcsec, and about 57 pixels lie between their edges.
  // Both are well inside the disk of radius 120.
  g.disc(85, 85, 35, 1);
  g.disc(175, 175, 35, 1);
  // Single pixels with two free ones between them, along row 200. The first 31 stand alone; from x
  // 153 on they fall into the second disc.
  for (unsigned i = 0; i < 40; ++i) g.at(60 + i * 3, 200) = 1;
  writeLabelMap(dir.file("seg.fits"), g.w, g.h, g.v, mapCards(128, 128, 120, 2.4));
  const RunResult r = runHolemask({"--config", REGIONS_CONFIG, "--output", dir.file("regions.fits"), "--uncompressed",
                                   "true", dir.file("seg.fits")},
                                  dir.str());
  ASSERT_EQ(r.code, 0) << r.err;
  RawFits f(dir.file("regions.fits"));
  ASSERT_TRUE(f.moveTo("CoronalHoleMap"));
  EXPECT_EQ(f.keyString("PROJECTN"), "none");
  ASSERT_TRUE(f.moveTo("Regions"));
  const auto ids = f.ints("ID");
  // Two regions mean that the configured cleaning removed the speckles and that its aggregation
  // did not join the discs.
  ASSERT_EQ(ids.size(), 2u);
  ASSERT_TRUE(f.moveTo("ChainCodes"));
  for (long long id : ids) {
    char name[16];
    std::snprintf(name, sizeof name, "X%07lld", id);
    // If the column were missing, ints() would return zeros, the count would be 0 and the lower
    // bound would fail.
    const auto xs = f.ints(name);
    const auto n = std::count_if(xs.begin(), xs.end(), [](long long v) { return v != 0; });
    EXPECT_GE(n, 4) << name;
    EXPECT_LE(n, 4096) << name;
  }
}

}  // namespace
