// The classification program on synthetic 193/211 pairs: two dark caps on a
// noisy quiet disk, Rice-compressed behind an empty primary HDU like the
// synoptic files. Also every refusal: exit code 1 and no file.
#include <fitsio.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <regex>

#include "ImageFactory.hpp"
#include "synthetic_sun.hpp"

namespace {

using namespace fixtures;

// Deterministic noise in [-1, 1] per pixel and channel.
double noise(unsigned x, unsigned y, unsigned salt) {
  std::uint32_t h = x * 73856093u ^ y * 19349663u ^ salt * 83492791u;
  h ^= h >> 13, h *= 0x5bd1e995u, h ^= h >> 15;
  return (h % 20001) / 10000.0 - 1;
}

bool inCap(const View& v, unsigned x, unsigned y) {
  const auto p = v.hgs(x, y);
  return p && (capA.distance(p->first, p->second) <= capA.radius || capB.distance(p->first, p->second) <= capB.radius);
}

// Off the disk: dim corona. In the caps: dark in both channels.
void writeChannel(const std::string& path, const View& grid, long long wavelength, float offDisk, float cap,
                  float quiet) {
  const auto image = pixels<float>(grid.size, grid.size, [&](unsigned x, unsigned y) {
    if (!grid.hgs(x, y)) return offDisk;
    const double n = 1 + 0.1 * noise(x, y, unsigned(wavelength));
    return float((inCap(grid, x, y) ? cap : quiet) * n);
  });
  Keys k = grid.keys();
  k.set("INSTRUME", std::string("AIA_4")).set("TELESCOP", std::string("SDO/AIA"));
  k.set("WAVELNTH", wavelength).set("EXPTIME", 2.0).set("T_OBS", grid.date + "Z");
  RawWriter(path).floatImage(grid.size, grid.size, image, k, true);
}

void write193(const std::string& path, const View& v) { writeChannel(path, v, 193, 5, 150, 1000); }
void write211(const std::string& path, const View& v) { writeChannel(path, v, 211, 2, 40, 300); }

// The same Sun on a smaller grid.
View scaled(const View& v, unsigned size) {
  View s = v;
  const double k = double(size) / v.size;
  s.size = size;
  s.cx *= k, s.cy *= k, s.radiusPixels *= k;
  return s;
}

// The exit code, or -1 for a death by signal. A file-size limit (bytes) is
// set in the child with SIGXFSZ at its default, as a shell's `ulimit -f` does.
int runTool(std::vector<std::string> args, rlim_t fileSizeLimit = 0) {
  args.insert(args.begin(), CLASSIFICATION_BIN);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    const rlimit limit{fileSizeLimit, fileSizeLimit};
    if (fileSizeLimit != 0 && setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(125);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<std::string> chainArgs(const std::string& output, const std::string& a, const std::string& b) {
  return {"--imageType", "AIA", "--type", "HFCM", "--imagePreprocessing", "NAR=1.2,DivExpTime,ALC,ThrMaxPer=80,TakeSqrt",
          "--classification.binSize", "(0.01,0.01)", "--output", output, "--uncompressed", "true", a, b};
}

// Cards of the primary HDU as text; an empty map when the file cannot be read.
std::map<std::string, std::string> primaryCards(const std::string& path, long* naxes = nullptr) {
  std::map<std::string, std::string> cards;
  fitsfile* f = nullptr;
  int status = 0;
  if (fits_open_diskfile(&f, path.c_str(), READONLY, &status)) return cards;
  int n = 0;
  fits_get_hdrspace(f, &n, nullptr, &status);
  for (int i = 1; i <= n; ++i) {
    char key[FLEN_KEYWORD], value[FLEN_VALUE], comment[FLEN_COMMENT];
    fits_read_keyn(f, i, key, value, comment, &status);
    cards[key] = value;
  }
  if (naxes) fits_get_img_size(f, 2, naxes, &status);
  fits_close_file(f, &status);
  return cards;
}

double number(const std::string& card) { return std::stod(card); }

void checkCaps(const View& v, const std::string& output) {
  const auto map = solarimage::readColorMap(output);
  ASSERT_EQ(map->width(), v.size);
  std::size_t capPixels = 0, capInOne = 0, diskPixels = 0, diskInOne = 0, offDiskClassed = 0;
  for (unsigned y = 0; y < v.size; ++y)
    for (unsigned x = 0; x < v.size; ++x) {
      const unsigned c = map->pixel(x, y);
      const double r = std::hypot(x - v.cx, y - v.cy);
      if (r > v.radiusPixels + 1) {
        offDiskClassed += c != 0;
      } else if (r < v.radiusPixels - 1) {
        if (inCap(v, x, y)) {
          ++capPixels;
          capInOne += c == 1;
        } else {
          ++diskPixels;
          diskInOne += c == 1;
        }
      }
    }
  ASSERT_GT(capPixels, 1000u);
  EXPECT_GE(double(capInOne) / capPixels, 0.95);
  EXPECT_LE(double(diskInOne) / diskPixels, 0.02);
  EXPECT_EQ(offDiskClassed, 0u);
}

class ClassificationRun : public ::testing::Test {
 protected:
  TempFolder dir;
  View view = aiaView();
  std::string in193 = dir.file("193.fits"), in211 = dir.file("211.fits"), out = dir.file("segmentation.fits");
};

TEST_F(ClassificationRun, CapsAreClassOneOnThe193GridWithTheCentreCards) {
  write193(in193, view);
  write211(in211, view);
  ASSERT_EQ(runTool(chainArgs(out, in193, in211)), 0);
  checkCaps(view, out);

  long naxes[2] = {0, 0};
  const auto cards = primaryCards(out, naxes);
  EXPECT_EQ(naxes[0], 1024);
  EXPECT_EQ(naxes[1], 1024);
  EXPECT_NEAR(number(cards.at("CRPIX1")), view.cx + 1, 1e-6);
  EXPECT_NEAR(number(cards.at("CRPIX2")), view.cy + 1, 1e-6);
  EXPECT_NEAR(number(cards.at("CDELT1")), view.cdelt(), 1e-9);
  EXPECT_EQ(cards.at("IPREPROC"), "'NAR=1.2,DivExpTime,ALC,ThrMaxPer=80,TakeSqrt'");
  const std::regex shape(R"('\((\d+\.\d{6}),(\d+\.\d{6})\)')");
  double last193 = -1;
  for (const char* key : {"CLSCTR01", "CLSCTR02", "CLSCTR03", "CLSCTR04"}) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(cards.at(key), m, shape)) << cards.at(key);
    EXPECT_GT(std::stod(m[1]), last193) << key;
    last193 = std::stod(m[1]);
  }
  EXPECT_EQ(cards.count("CLSCTR05"), 0u);
  // Caps: sqrt(150 / 2) and sqrt(40 / 2) before the limb correction.
  std::smatch m;
  std::regex_match(cards.at("CLSCTR01"), m, shape);
  EXPECT_NEAR(std::stod(m[1]), std::sqrt(75.0), 1.0);
  EXPECT_NEAR(std::stod(m[2]), std::sqrt(20.0), 1.0);
  // Only the final file is left.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 3);
}

TEST_F(ClassificationRun, A211OnAnotherGridIsRegisteredFirst) {
  View other = view;
  other.cx += 7.5;
  other.cy -= 4.25;
  other.radiusPixels = 390;
  other.crota = 0.3;
  write193(in193, view);
  write211(in211, other);
  ASSERT_EQ(runTool(chainArgs(out, in193, in211)), 0);
  checkCaps(view, out);
}

TEST_F(ClassificationRun, RefusalsExitOneAndWriteNoFile) {
  write193(in193, scaled(view, 256));
  write211(in211, scaled(view, 256));
  const std::string small211 = dir.file("small211.fits");
  write211(small211, scaled(view, 128));
  const std::string missing = dir.file("missing.fits");
  auto withBins = [&](const std::string& bins) {
    auto a = chainArgs(out, in193, in211);
    a[7] = bins;
    return a;
  };
  auto without = [&](std::size_t index) {
    auto a = chainArgs(out, in193, in211);
    a.erase(a.begin() + long(index));
    return a;
  };
  auto typed = [&](const std::string& type) {
    auto a = chainArgs(out, in193, in211);
    a[3] = type;
    return a;
  };
  auto imaged = [&](const std::string& type) {
    auto a = chainArgs(out, in193, in211);
    a[1] = type;
    return a;
  };
  const std::vector<std::pair<const char*, std::vector<std::string>>> cases = {
      {"no 211", without(13)},
      {"unknown option", [&] { auto a = chainArgs(out, in193, in211); a.insert(a.begin(), "--bogus"); return a; }()},
      {"another classifier", typed("FCM")},
      {"unknown image type", imaged("BOGUS")},
      {"image type left to the header", imaged("Unknown")},
      {"empty image type", imaged("")},
      {"image type without its value", without(1)},
      {"empty classifier", typed("")},
      {"empty preprocessing", [&] { auto a = chainArgs(out, in193, in211); a[5] = ""; return a; }()},
      {"empty output", [&] { auto a = chainArgs(out, in193, in211); a[9] = ""; return a; }()},
      {"empty compression flag", [&] { auto a = chainArgs(out, in193, in211); a[11] = ""; return a; }()},
      {"empty bins", withBins("")},
      {"bins not a pair", withBins("0.01")},
      {"zero bin", withBins("(0,0.01)")},
      {"text bin", withBins("(0.01,abc)")},
      {"missing 193", chainArgs(out, missing, in211)},
      {"missing 211", chainArgs(out, in193, missing)},
      {"directory as input", chainArgs(out, dir.path().string(), in211)},
      {"two sizes", chainArgs(out, in193, small211)},
      {"one occupied bin", withBins("(1000,1000)")},
      {"bins too fine for the values", withBins("(1e-300,1e-300)")},
  };
  for (const auto& [name, args] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(runTool(args), 1);
    EXPECT_FALSE(std::filesystem::exists(out));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 3);
  }
  // The same small pair is accepted as it stands.
  EXPECT_EQ(runTool(chainArgs(out, in193, in211)), 0);
  EXPECT_TRUE(std::filesystem::exists(out));
}

// A file-size limit stands in for a full disk: the write fails, the tool ends
// with 1, and neither its temporary file nor a partial map is left, while the
// map of an earlier run stays.
TEST_F(ClassificationRun, WriteBeyondTheFileSizeLimitKeepsTheEarlierMap) {
  write193(in193, scaled(view, 256));
  write211(in211, scaled(view, 256));
  std::ofstream(out) << "earlier map";
  EXPECT_EQ(runTool(chainArgs(out, in193, in211), 4096), 1);
  EXPECT_EQ(readAll(out), "earlier map");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 3);
}

// The same limit swept in 1 KiB steps around the map's size, as `ulimit -f`
// does it: a limit the map fits in gives the whole map and 0, any other ends
// with 1 and keeps the earlier map. Never a short map, never a death by signal.
TEST_F(ClassificationRun, FileSizeLimitsAroundTheMapGiveTheWholeMapOrTheEarlierOne) {
  write193(in193, scaled(view, 256));
  write211(in211, scaled(view, 256));
  ASSERT_EQ(runTool(chainArgs(out, in193, in211)), 0);
  const std::string whole = readAll(out);
  const rlim_t size = whole.size();
  ASSERT_GT(size, 8u * 1024);
  for (rlim_t kib = size / 1024 - 6; kib <= size / 1024 + 1; ++kib) {
    SCOPED_TRACE(std::to_string(kib) + " KiB for " + std::to_string(size) + " bytes");
    std::ofstream(out, std::ios::trunc) << "earlier map";
    const int code = runTool(chainArgs(out, in193, in211), kib * 1024);
    if (kib * 1024 >= size) {
      EXPECT_EQ(code, 0);
      EXPECT_TRUE(readAll(out) == whole) << readAll(out).size() << " bytes";
    } else {
      EXPECT_EQ(code, 1);
      EXPECT_TRUE(readAll(out) == "earlier map") << readAll(out).size() << " bytes";
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 3);
  }
}

TEST(ClassificationHelp, PrintsTheOptionsAndExitsZero) {
  EXPECT_EQ(runTool({"--help"}), 0);
  // The parser reads the argument after --uncompressed as its value, and the help says so.
  FILE* p = popen((std::string("'") + CLASSIFICATION_BIN + "' --help").c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string help;
  char buffer[512];
  for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, p)) > 0;) help.append(buffer, n);
  EXPECT_EQ(pclose(p), 0);
  const std::size_t at = help.find("--uncompressed");
  ASSERT_NE(at, std::string::npos) << help;
  const std::string entry = help.substr(at, help.find("\n--", at + 1) - at);
  EXPECT_EQ(entry.find("flag"), std::string::npos) << entry;
  EXPECT_NE(entry.find("takes a value"), std::string::npos) << entry;
}

}  // namespace
