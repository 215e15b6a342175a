/*
 * Builds solar FITS files for tests, then runs a program and captures what it prints. A Geometry
 * yields a self-consistent set of header keywords, the instrument helpers extend that list, and
 * RawWriter appends images and tables to one file in the order of the calls. Helpers turn
 * functions, region rows and chains into the pixel and column data it takes. The file is complete
 * only once the writer is destroyed, so its scope must end before a program reads the file.
 * CFITSIO errors become exceptions, while a failing program is reported through RunResult.
 */
#pragma once
// Inputs of holetrace written with raw CFITSIO (not the library under test):
// solar images with a consistent geometry, and region maps with their tables.

#include <fitsio.h>
#include <sys/wait.h>
#include <spawn.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "TempFolder.hpp"

namespace fixtures {

using tooltest::TempFolder;

using KeyValue = std::variant<double, long long, std::string>;
// Ordered keyword list; a key set twice keeps its last value.
class Keys {
public:
  Keys& set(const std::string& name, KeyValue value) {
    // A linear search keeps the first position of a repeated key, so overriding a value does not
    // reorder the header.
    for (auto& k : keys_)
      if (k.first == name) {
        k.second = std::move(value);
        return *this;
      }
    keys_.emplace_back(name, std::move(value));
    return *this;
  }
  // Removing a name that is not in the list does nothing, so a test can drop a keyword without
  // knowing whether it was set.
  Keys& erase(const std::string& name) {
    std::erase_if(keys_, [&](const auto& k) { return k.first == name; });
    return *this;
  }
  const std::vector<std::pair<std::string, KeyValue>>& list() const { return keys_; }

private:
  std::vector<std::pair<std::string, KeyValue>> keys_;
};

inline constexpr double kArcsecPerRadian = 206264.80624709636;
// In megametres: RSUN_REF multiplies it by 1e6 to get metres, and distances are divided by 1e6
// before they are compared with it.
inline constexpr double kSunRadiusMm = 695.508;

// Geometry of a full-disk image: centre (0-based pixels), radius in pixels,
// observer distance; the scale follows from the radius and the distance so
// that the pixel radius and the sphere agree.
struct Geometry {
  unsigned width = 64;
  unsigned height = 64;
  double centreX = 32;
  double centreY = 32;
  double radiusPixels = 20;
  double dsunMetres = 1.496e11;
  double b0 = 0;     // degrees
  double hgln = 0;   // degrees
  std::string date = "2024-05-01T12:00:00.000";

  // Angular radius of the sphere's limb as seen from the observer, hence asin and not atan. The
  // default distance is 149600 Mm, so asin(695.508 / 149600) gives about 958.95 arcsec. The
  // distance must not be below the solar radius, or asin returns NaN.
  double radiusArcsec() const { return std::asin(kSunRadiusMm / (dsunMetres / 1e6)) * kArcsecPerRadian; }
  // Arcseconds per pixel. With the defaults, 958.95 / 20 is about 47.95; changing the distance or
  // the pixel radius changes the scale, never the size of the disk in pixels.
  double cdelt() const { return radiusArcsec() / radiusPixels; }

  Keys keys() const {
    Keys k;
    // FITS counts pixels from 1, so the 0-based centre 32 is written as 33.
    k.set("CRPIX1", centreX + 1).set("CRPIX2", centreY + 1);
    k.set("CDELT1", cdelt()).set("CDELT2", cdelt());
    k.set("CTYPE1", std::string("HPLN-TAN")).set("CTYPE2", std::string("HPLT-TAN"));
    k.set("CUNIT1", std::string("arcsec")).set("CUNIT2", std::string("arcsec"));
    k.set("CROTA2", 0.0);
    k.set("RSUN_OBS", radiusArcsec());
    k.set("RSUN_REF", kSunRadiusMm * 1e6);
    k.set("DSUN_OBS", dsunMetres);
    k.set("HGLT_OBS", b0).set("HGLN_OBS", hgln);
    return k;
  }
};

// The C++ type of a value selects the type of its FITS keyword, so 193LL is written as an integer
// and 2.0 as a floating-point number.
inline Keys aiaKeys(const Geometry& g, long long quality = 0) {
  Keys k = g.keys();
  k.set("INSTRUME", std::string("AIA_4")).set("TELESCOP", std::string("SDO/AIA"));
  k.set("WAVELNTH", 193LL).set("EXPTIME", 2.0);
  k.set("T_OBS", g.date + "Z").set("DATE-OBS", g.date);
  // Differs from the 124.5 in hmiKeys, so a longitude found in an output shows which of the two
  // headers it came from.
  k.set("CRLN_OBS", 123.25);
  k.set("QUALITY", quality);
  return k;
}

inline Keys hmiKeys(const Geometry& g, long long quality = 0) {
  Keys k = g.keys();
  k.set("INSTRUME", std::string("HMI_FRONT2")).set("TELESCOP", std::string("SDO/HMI"));
  k.set("CONTENT", std::string("MAGNETOGRAM"));
  k.set("DATE-OBS", g.date);
  k.set("CRLN_OBS", 124.5);
  k.set("QUALITY", quality);
  return k;
}

// The map carries the segmentation's geometry, like holemask's output.
inline Keys mapKeys(const Geometry& g) {
  // No QUALITY or CRLN_OBS is set here; a test that needs them in a map has to add them to the
  // returned list.
  Keys k = g.keys();
  k.set("INSTRUME", std::string("Coronal Region Map"));
  k.set("DATE-OBS", g.date);
  return k;
}

// CFITSIO calls return at once when the status they are given is already an error. Several calls
// can therefore share one status and be checked once at the end, and the text thrown describes the
// first failure.
inline void check(int status, const char* what) {
  if (status) {
    char text[FLEN_STATUS] = {0};
    fits_get_errstatus(status, text);
    throw std::runtime_error(std::string(what) + ": " + text);
  }
}

inline void writeKeys(fitsfile* f, const Keys& keys) {
  int status = 0;
  for (const auto& [name, value] : keys.list()) {
    if (const double* d = std::get_if<double>(&value)) {
      // CFITSIO takes the value through a non-const pointer, so each branch passes a local copy.
      // The update call replaces a keyword already in the header instead of adding a second one.
      double v = *d;
      fits_update_key(f, TDOUBLE, name.c_str(), &v, nullptr, &status);
    } else if (const long long* i = std::get_if<long long>(&value)) {
      long long v = *i;
      fits_update_key(f, TLONGLONG, name.c_str(), &v, nullptr, &status);
    } else {
      std::string v = std::get<std::string>(value);
      fits_update_key(f, TSTRING, name.c_str(), v.data(), nullptr, &status);
    }
  }
  check(status, "writing keys");
}

class RawWriter {
public:
  explicit RawWriter(const std::string& path) {
    // CFITSIO refuses to create a file that exists, so an older one is removed first. The diskfile
    // variant takes the path literally, without interpreting brackets or other extended file name
    // syntax.
    std::filesystem::remove(path);
    int status = 0;
    fits_create_diskfile(&f_, path.c_str(), &status);
    check(status, "creating file");
  }
  ~RawWriter() {
    // Closing writes out whatever is still buffered. Its status is dropped because a destructor
    // must not throw.
    int status = 0;
    if (f_) fits_close_file(f_, &status);
  }
  RawWriter(const RawWriter&) = delete;
  RawWriter& operator=(const RawWriter&) = delete;

  // float image (-32); NaN stays NaN. compressed: Rice tiles behind an empty primary HDU.
  RawWriter& floatImage(unsigned w, unsigned h, const std::vector<float>& pixels, const Keys& keys,
                        bool compressed = false, const std::string& extname = "") {
    // The pixel vector must hold at least w * h values, since that many are read from it. With
    // compression, CFITSIO by default quantizes floats before the Rice step, so values read back
    // can differ slightly.
    return image(FLOAT_IMG, TFLOAT, w, h, const_cast<float*>(pixels.data()), keys, compressed, extname);
  }
  // 32-bit integer image, as holemask writes its labels.
  RawWriter& labelImage(unsigned w, unsigned h, const std::vector<int>& pixels, const Keys& keys,
                        bool compressed = false, const std::string& extname = "CoronalHoleMap") {
    return image(LONG_IMG, TINT, w, h, const_cast<int*>(pixels.data()), keys, compressed, extname);
  }

  struct Column {
    std::string name;
    std::string tform;  // "J", "D" or "nA"
    // Fill either numbers or texts; numbers win if both are present. If both are empty the column
    // is still declared, but gets no values.
    std::vector<double> numbers;
    std::vector<std::string> texts;
  };
  RawWriter& table(const std::string& extname, const std::vector<Column>& columns) {
    int status = 0;
    std::vector<char*> names;
    std::vector<char*> forms;
    std::vector<std::string> store;
    // The reserve is required: names and forms keep pointers into these strings, and a
    // reallocation would leave them dangling. Each column adds two strings, so 7 columns need 14.
    store.reserve(columns.size() * 2);
    for (const auto& c : columns) {
      store.push_back(c.name);
      names.push_back(store.back().data());
      store.push_back(c.tform);
      forms.push_back(store.back().data());
    }
    // Created with 0 rows; the writes below extend the table to its longest column.
    fits_create_tbl(f_, BINARY_TBL, 0, int(columns.size()), names.data(), forms.data(), nullptr,
                    const_cast<char*>(extname.c_str()), &status);
    check(status, "creating table");
    for (std::size_t i = 0; i < columns.size(); ++i) {
      const Column& c = columns[i];
      if (!c.numbers.empty()) {
        std::vector<double> v = c.numbers;
        // Columns and rows count from 1 in CFITSIO. Numbers are always handed over as doubles and
        // converted to the column's own type, such as 32-bit integers for "J".
        fits_write_col(f_, TDOUBLE, int(i + 1), 1, 1, LONGLONG(v.size()), v.data(), &status);
      } else if (!c.texts.empty()) {
        std::vector<char*> t;
        std::vector<std::string> copy = c.texts;
        for (auto& s : copy) t.push_back(s.data());
        fits_write_col(f_, TSTRING, int(i + 1), 1, 1, LONGLONG(t.size()), t.data(), &status);
      }
    }
    check(status, "writing table");
    return *this;
  }

private:
  RawWriter& image(int bitpix, int type, unsigned w, unsigned h, void* pixels, const Keys& keys, bool compressed,
                   const std::string& extname) {
    int status = 0;
    if (compressed) fits_set_compression_type(f_, RICE_1, &status);
    long axes[2] = {long(w), long(h)};
    fits_create_img(f_, bitpix, 2, axes, &status);
    // The compression request belongs to the open file, so it is reset once the image exists;
    // otherwise a later plain image would be compressed too. This image remains compressed, as
    // that was settled at creation.
    if (compressed) fits_set_compression_type(f_, 0, &status);
    check(status, "creating image");
    writeKeys(f_, keys);
    if (!extname.empty()) {
      std::string name = extname;
      // Written after the keys, so a non-empty extname replaces any EXTNAME the list contained.
      fits_update_key(f_, TSTRING, "EXTNAME", name.data(), nullptr, &status);
    }
    // An image with a zero side has a header but no pixels to write. The product is widened first
    // so that it cannot overflow 32 bits.
    if (w && h) fits_write_img(f_, type, 1, LONGLONG(w) * h, pixels, &status);
    check(status, "writing image");
    return *this;
  }

  fitsfile* f_ = nullptr;
};

// One region row of "Regions" as holetrace reads it (positions 1-based).
struct RegionRow {
  unsigned id;
  unsigned color;
  double area;
  double xCenter;
  double yCenter;
};

// Regions table with the columns holetrace reads (and two it ignores); a column
// named in `without` is left out.
inline std::vector<RawWriter::Column> regionColumns(const std::vector<RegionRow>& rows,
                                                    const std::vector<std::string>& without = {}) {
  std::vector<RawWriter::Column> cols = {{"ID", "J", {}, {}},          {"HEKID", "20A", {}, {}},
                                         {"COLOR", "J", {}, {}},       {"NUMBER_PIXELS", "J", {}, {}},
                                         {"XCENTER", "D", {}, {}},     {"YCENTER", "D", {}, {}},
                                         {"AREA_DEPROJECTED", "D", {}, {}}};
  for (const auto& r : rows) {
    // The indices follow the order of the initialiser above, so a new column must be added in both
    // places.
    cols[0].numbers.push_back(r.id);
    // The prefix takes 16 of the 20 characters of the column, which leaves room for ids of up to
    // four digits.
    cols[1].texts.push_back("20240501T120000_" + std::to_string(r.id));
    cols[2].numbers.push_back(r.color);
    cols[3].numbers.push_back(1);
    cols[4].numbers.push_back(r.xCenter);
    cols[5].numbers.push_back(r.yCenter);
    cols[6].numbers.push_back(r.area);
  }
  // Columns are dropped only after filling, because removing one earlier would shift the indices
  // used in the loop. Unknown names in the list have no effect.
  std::erase_if(cols, [&](const RawWriter::Column& c) {
    return std::find(without.begin(), without.end(), c.name) != without.end();
  });
  return cols;
}

// ChainCodes columns "X"/"Y" + 7-digit id, padded with (0, 0) to the longest chain.
inline std::vector<RawWriter::Column> chainColumns(
    const std::vector<std::pair<unsigned, std::vector<std::pair<int, int>>>>& chains) {
  std::size_t rows = 0;
  // Columns of one table share their row count. With chains of 3 and 5 points every column gets 5
  // rows, and the last two rows of the shorter chain are (0, 0). A real point at (0, 0) would look
  // the same as padding.
  for (const auto& c : chains) rows = std::max(rows, c.second.size());
  std::vector<RawWriter::Column> cols;
  for (const auto& [id, points] : chains) {
    char digits[16];
    // Id 12 becomes 0000012, giving columns X0000012 and Y0000012.
    std::snprintf(digits, sizeof digits, "%07u", id);
    RawWriter::Column x{std::string("X") + digits, "J", {}, {}};
    RawWriter::Column y{std::string("Y") + digits, "J", {}, {}};
    for (std::size_t i = 0; i < rows; ++i) {
      x.numbers.push_back(i < points.size() ? points[i].first : 0);
      y.numbers.push_back(i < points.size() ? points[i].second : 0);
    }
    if (rows == 0) x.numbers.clear(), y.numbers.clear();
    cols.push_back(x);
    cols.push_back(y);
  }
  return cols;
}

// Pixels of an image from a function of the 0-based position.
template <class T>
std::vector<T> pixels(unsigned w, unsigned h, const std::function<T(unsigned, unsigned)>& f) {
  // Row by row with x running fastest, which is the FITS order. At width 64, the pixel x = 3, y =
  // 2 is at index 2 * 64 + 3 = 131. T must be named in the call when f is a lambda, as it cannot
  // be deduced from one.
  std::vector<T> v(std::size_t(w) * h);
  for (unsigned y = 0; y < h; ++y)
    for (unsigned x = 0; x < w; ++x) v[std::size_t(y) * w + x] = f(x, y);
  return v;
}

struct RunResult {
  // Stays -1 when the program could not be started.
  int exitCode = -1;
  std::string out;
  std::string err;
};

// A file that cannot be opened reads as an empty string, just like an empty file.
inline std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs a program with the arguments; its standard output and error go to
// files in dir and are read back.
inline RunResult run(const std::string& program, const std::vector<std::string>& args, const TempFolder& dir) {
  // Files instead of pipes let the program print any amount while the parent only waits. The names
  // are fixed, so two runs in the same folder must not overlap.
  const std::string outPath = dir.file(".stdout");
  const std::string errPath = dir.file(".stderr");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<std::string> argvStore{program};
  argvStore.insert(argvStore.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // Pointers are taken only after argvStore has its final size, since growing it would invalidate
  // them. The list starts with the program itself and must end with a null pointer.
  for (auto& a : argvStore) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  RunResult result;
  // The program is given as a path; PATH is not searched. It inherits the environment and standard
  // input of the test.
  const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return result;
  int status = 0;
  if (::waitpid(pid, &status, 0) == pid && WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  else result.exitCode = 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  result.out = readAll(outPath);
  result.err = readAll(errPath);
  std::filesystem::remove(outPath);
  std::filesystem::remove(errPath);
  return result;
}

}  // namespace fixtures
