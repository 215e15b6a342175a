/*
 * Carries a test from drawn labels to checked output. A Grid or a pixel vector goes with a set of
 * Cards to writeLabelMap or writeImage, runHolemask starts the program in the same folder, and
 * RawFits opens what it wrote. The getters of RawFits read the current HDU, so a test moves to the
 * wanted HDU first. CFITSIO calls do nothing once their status is non-zero, so the writers check
 * it once at the end, while the getters start with a fresh status and report a failure through
 * their return value.
 */
#pragma once
// Fixtures of the holemask tests: temporary folders, FITS files written with
// raw CFITSIO (never the library's writer), a raw reader, and a runner that
// starts the holemask executable and collects its streams and exit code.
#include <fcntl.h>
#include <fitsio.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "TempFolder.hpp"

namespace hmtest {

using tooltest::TempFolder;

// A file that cannot be opened gives an empty string, so a comparison with expected text fails
// instead of throwing.
inline std::string readText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Header cards for a fixture: values are written as numbers when they parse
// completely as numbers, else as strings.
using Cards = std::vector<std::pair<std::string, std::string>>;

inline void writeCards(fitsfile* f, const Cards& cards, int& status) {
  // fits_update_key replaces a card of the same name, so a later entry wins over an earlier one
  // and no key appears twice.
  for (const auto& [key, value] : cards) {
    char* end = nullptr;
    const double number = std::strtod(value.c_str(), &end);
    // For an empty value strtod stops at the terminating zero at once, which would look like a
    // complete number; the first test keeps it a string. A date such as 2026-11-24 stops at the
    // first dash and becomes a string too.
    if (!value.empty() && end && *end == '\0') {
      if (value.find_first_of(".eE") == std::string::npos) {
        long long integer = std::stoll(value);
        fits_update_key(f, TLONGLONG, key.c_str(), &integer, nullptr, &status);
      } else {
        double d = number;
        fits_update_key(f, TDOUBLE, key.c_str(), &d, nullptr, &status);
      }
    } else {
      fits_update_key(f, TSTRING, key.c_str(), const_cast<char*>(value.c_str()), nullptr, &status);
    }
  }
}

inline std::string real(double v) {
  std::ostringstream o;
  // 17 significant digits bring a double back unchanged. The .0 added below keeps whole values
  // real: 33 becomes "33.0", which writeCards stores as a double and not as an integer.
  o.precision(17);
  o << v;
  std::string t = o.str();
  if (t.find_first_of(".eE") == std::string::npos) t += ".0";
  return t;
}

// A segmentation map: 32-bit integer labels, disk geometry in the header.
inline Cards mapCards(double cx, double cy, double radius, double cdelt = 1.0) {
  // FITS counts pixels from 1, so the 0-based centre 32 is written as 33.0. The disk radius is
  // given in pixels and stored in arcsec: 120 pixels at 2.4 arcsec per pixel give 288.
  return {{"CRPIX1", real(cx + 1)},   {"CRPIX2", real(cy + 1)},
          {"CDELT1", real(cdelt)},    {"CDELT2", real(cdelt)},
          {"CTYPE1", "HPLN-TAN"},     {"CTYPE2", "HPLT-TAN"},
          {"RSUN_OBS", real(radius * cdelt)}, {"CROTA2", "0.0"},
          {"DATE-OBS", "2026-11-24T12:34:56.000"}, {"WAVELNTH", "193"}};
}

inline void writeLabelMap(const std::string& path, unsigned w, unsigned h, const std::vector<unsigned>& labels,
                          const Cards& cards) {
  int status = 0;
  fitsfile* f = nullptr;
  // fits_create_diskfile fails on an existing file. It takes the name literally, without the
  // bracket syntax of extended file names.
  std::filesystem::remove(path);
  fits_create_diskfile(&f, path.c_str(), &status);
  long naxes[2] = {long(w), long(h)};
  // LONG_IMG means 32-bit pixels in the file whatever the size of long; TINT below describes the
  // values in memory.
  fits_create_img(f, LONG_IMG, 2, naxes, &status);
  std::vector<int> values(labels.begin(), labels.end());
  fits_write_img(f, TINT, 1, LONGLONG(values.size()), values.data(), &status);
  writeCards(f, cards, status);
  fits_close_file(f, &status);
  if (status) throw std::runtime_error("fixture map not written: " + std::to_string(status));
}

inline Cards aiaCards(double cx, double cy, double radius, double cdelt = 1.0) {
  Cards c = mapCards(cx, cy, radius, cdelt);
  c.push_back({"INSTRUME", "AIA_3"});
  c.push_back({"TELESCOP", "SDO/AIA"});
  c.push_back({"EXPTIME", "2.0"});
  c.push_back({"DATE", "2026-11-24T13:00:00"});
  c.push_back({"QUALITY", "0"});
  return c;
}

inline void writeImage(const std::string& path, unsigned w, unsigned h, const std::vector<double>& pixels,
                       const Cards& cards) {
  int status = 0;
  fitsfile* f = nullptr;
  std::filesystem::remove(path);
  fits_create_diskfile(&f, path.c_str(), &status);
  long naxes[2] = {long(w), long(h)};
  fits_create_img(f, DOUBLE_IMG, 2, naxes, &status);
  fits_write_img(f, TDOUBLE, 1, LONGLONG(pixels.size()), const_cast<double*>(pixels.data()), &status);
  writeCards(f, cards, status);
  fits_close_file(f, &status);
  if (status) throw std::runtime_error("fixture image not written: " + std::to_string(status));
}

// Raw CFITSIO reader for layout checks.
class RawFits {
 public:
  // A failed open leaves f null and the error in status. Both show in ok(), which has to hold
  // before other methods are used.
  explicit RawFits(const std::string& path) { fits_open_diskfile(&f, path.c_str(), READONLY, &status); }
  ~RawFits() {
    int s = 0;
    if (f) fits_close_file(f, &s);
  }
  // The destructor closes the handle, so a copy would close it a second time.
  RawFits(const RawFits&) = delete;
  RawFits& operator=(const RawFits&) = delete;

  bool ok() const { return f != nullptr && status == 0; }
  int hdus() {
    int n = 0, s = 0;
    fits_get_num_hdus(f, &n, &s);
    return n;
  }
  int moveAbs(int n) {
    int type = -1, s = 0;
    fits_movabs_hdu(f, n, &type, &s);
    // The HDU types of CFITSIO start at 0 for an image, so -1 cannot be mistaken for one.
    return s ? -1 : type;
  }
  bool moveTo(const std::string& name) {
    int s = 0;
    // Version 0 matches any EXTVER. When no HDU has the name, the current one stays current.
    fits_movnam_hdu(f, ANY_HDU, const_cast<char*>(name.c_str()), 0, &s);
    return s == 0;
  }
  bool isCompressed() {
    int s = 0;
    return fits_is_compressed_image(f, &s) == 1;
  }
  int currentHdu() {
    int n = 0;
    fits_get_hdu_num(f, &n);
    return n;
  }
  // Raw value text and its CFITSIO type letter (C string, I integer, F real, L logical), "?" when missing.
  std::string keyRaw(const std::string& key) {
    char value[FLEN_VALUE] = {0}, comment[FLEN_COMMENT] = {0};
    int s = 0;
    fits_read_keyword(f, key.c_str(), value, comment, &s);
    // The text is as it stands in the card: strings keep their quotes and the blanks that pad them
    // to eight characters, as in 'true    '. keyString gives the value without both.
    return s ? "<missing>" : value;
  }
  std::string keyComment(const std::string& key) {
    char value[FLEN_VALUE] = {0}, comment[FLEN_COMMENT] = {0};
    int s = 0;
    fits_read_keyword(f, key.c_str(), value, comment, &s);
    return s ? "<missing>" : comment;
  }
  char keyType(const std::string& key) {
    char value[FLEN_VALUE] = {0}, comment[FLEN_COMMENT] = {0};
    char type = '?';
    int s = 0;
    fits_read_keyword(f, key.c_str(), value, comment, &s);
    if (s) return '?';
    fits_get_keytype(value, &type, &s);
    return s ? '?' : type;
  }
  std::string keyString(const std::string& key) {
    char value[FLEN_VALUE] = {0};
    int s = 0;
    fits_read_key(f, TSTRING, key.c_str(), value, nullptr, &s);
    return s ? "<missing>" : value;
  }
  // Names of the value keywords of the current HDU, in card order.
  std::vector<std::string> keyNames() {
    std::vector<std::string> names;
    int n = 0, more = 0, s = 0;
    fits_get_hdrspace(f, &n, &more, &s);
    for (int i = 1; i <= n; ++i) {
      char card[FLEN_CARD] = {0}, name[FLEN_KEYWORD] = {0};
      int len = 0;
      fits_read_record(f, i, card, &s);
      fits_get_keyname(card, name, &len, &s);
      names.push_back(name);
    }
    return names;
  }
  std::vector<int> imageInts(long& w, long& h) {
    int bitpix = 0, naxis = 0, s = 0;
    long naxes[2] = {0, 0};
    fits_get_img_param(f, 2, &bitpix, &naxis, naxes, &s);
    w = naxes[0];
    h = naxes[1];
    // naxes stays 0 for an HDU without an image, such as the empty primary of a compressed file.
    // The vector is then empty and nothing is read.
    std::vector<int> v(std::size_t(w * h));
    int anynull = 0;
    if (!v.empty()) fits_read_img(f, TINT, 1, LONGLONG(v.size()), nullptr, v.data(), &anynull, &s);
    return v;
  }
  int bitpix() {
    int b = 0, s = 0;
    // The equivalent type takes BSCALE and BZERO into account, so it describes the values and not
    // just how they are stored.
    fits_get_img_equivtype(f, &b, &s);
    return b;
  }
  long rows() {
    long n = 0;
    int s = 0;
    fits_get_num_rows(f, &n, &s);
    return n;
  }
  std::vector<std::string> columnNames() {
    int n = 0, s = 0;
    fits_get_num_cols(f, &n, &s);
    std::vector<std::string> names;
    for (int i = 1; i <= n; ++i) names.push_back(keyString("TTYPE" + std::to_string(i)));
    return names;
  }
  std::string tform(const std::string& column) {
    int n = column_(column);
    return n ? keyString("TFORM" + std::to_string(n)) : "<missing>";
  }
  std::vector<long long> ints(const std::string& column) {
    // A missing column gives one zero per row and not an empty vector, so a misspelt name shows up
    // as wrong values. doubles does the same; strings returns an empty vector.
    std::vector<long long> v(static_cast<std::size_t>(rows()));
    int n = column_(column), s = 0, anynull = 0;
    if (n && !v.empty()) fits_read_col(f, TLONGLONG, n, 1, 1, LONGLONG(v.size()), nullptr, v.data(), &anynull, &s);
    return v;
  }
  std::vector<double> doubles(const std::string& column) {
    std::vector<double> v(static_cast<std::size_t>(rows()));
    int n = column_(column), s = 0, anynull = 0;
    if (n && !v.empty()) fits_read_col(f, TDOUBLE, n, 1, 1, LONGLONG(v.size()), nullptr, v.data(), &anynull, &s);
    return v;
  }
  std::vector<std::string> strings(const std::string& column) {
    const long n = rows();
    std::vector<std::string> v;
    int c = column_(column), s = 0, anynull = 0;
    if (!c) return v;
    for (long r = 1; r <= n; ++r) {
      // Cells are read one at a time into this buffer, so a column has to be narrower than 512
      // characters.
      char buffer[512] = {0};
      char* p = buffer;
      fits_read_col(f, TSTRING, c, r, 1, 1, nullptr, &p, &anynull, &s);
      v.push_back(buffer);
    }
    return v;
  }

 private:
  int column_(const std::string& name) {
    int n = 0, s = 0;
    fits_get_colnum(f, CASESEN, const_cast<char*>(name.c_str()), &n, &s);
    // Columns are counted from 1, which leaves 0 free for a name that is not found.
    return s ? 0 : n;
  }
  fitsfile* f = nullptr;
  int status = 0;
};

struct RunResult {
  int code = -1;
  std::string out;
  std::string err;
};

// Runs the holemask executable in the folder with the arguments. A non-zero
// file-size limit (bytes, as `ulimit -f` sets it) makes larger writes fail with
// EFBIG instead of raising SIGXFSZ, unless sizeSignal keeps that signal at its
// default, as a shell's `ulimit -f` leaves it; the error stream then goes
// through a pipe, which the limit does not reach. A death by a signal gives
// 128 + the signal.
inline RunResult runHolemask(const std::vector<std::string>& args, const std::string& folder,
                             rlim_t fileSizeLimit = 0, bool sizeSignal = false) {
  // Both names start with a dot and are removed before the return, so hidden files found later
  // come from the program itself.
  const std::string outPath = folder + "/.stdout", errPath = folder + "/.stderr";
  int errPipe[2] = {-1, -1};
  if (fileSizeLimit != 0 && ::pipe(errPipe) != 0) return RunResult{};
  const pid_t pid = ::fork();
  if (pid == 0) {
    int o = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int e = fileSizeLimit != 0 ? errPipe[1] : ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(o, 1);
    ::dup2(e, 2);
    if (fileSizeLimit != 0) {
      ::close(errPipe[0]);
      ::signal(SIGXFSZ, sizeSignal ? SIG_DFL : SIG_IGN);
      // The hard limit is lowered with the soft one. The ignored signal and the limit both survive
      // execv. Codes 125, 126 and 127 tell a failed limit, a failed chdir and a failed start apart
      // from the program's own 0 and 1.
      const rlimit limit{fileSizeLimit, fileSizeLimit};
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(125);
    }
    if (::chdir(folder.c_str()) != 0) ::_exit(126);
    std::vector<char*> argv;
    static std::string program = HOLEMASK_EXE;
    argv.push_back(program.data());
    // execv wants writable char pointers, so the strings are copied. The copy has to outlive the
    // argv list that points into it.
    std::vector<std::string> copy = args;
    for (auto& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  RunResult r;
  // The parent has to close its own write end, or read would never meet the end of the stream. The
  // pipe is emptied before waitpid, because a child blocked on a full pipe would not exit.
  if (fileSizeLimit != 0) {
    ::close(errPipe[1]);
    char buffer[4096];
    for (ssize_t n; (n = ::read(errPipe[0], buffer, sizeof buffer)) > 0;) r.err.append(buffer, std::size_t(n));
    ::close(errPipe[0]);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A child killed by signal 9 gives 137.
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  r.out = readText(outPath);
  if (fileSizeLimit == 0) r.err = readText(errPath);
  std::filesystem::remove(outPath);
  std::filesystem::remove(errPath);
  return r;
}

// Label grid helpers: a w x h map of zeros with filled rectangles and discs.
struct Grid {
  unsigned w, h;
  std::vector<unsigned> v;
  Grid(unsigned w_, unsigned h_) : w(w_), h(h_), v(std::size_t(w_) * h_, 0) {}
  unsigned& at(unsigned x, unsigned y) { return v[std::size_t(y) * w + x]; }
  void rect(unsigned x0, unsigned y0, unsigned x1, unsigned y1, unsigned value) {
    // Both corners are included: 20 to 27 fills 8 columns. at() does not check its range, so the
    // rectangle has to lie inside the grid.
    for (unsigned y = y0; y <= y1; ++y)
      for (unsigned x = x0; x <= x1; ++x) at(x, y) = value;
  }
  void disc(double cx, double cy, double r, unsigned value) {
    // cx and cy are doubles, so the differences can go negative without the unsigned coordinates
    // wrapping. A disc that reaches past the edge is cut off there.
    for (unsigned y = 0; y < h; ++y)
      for (unsigned x = 0; x < w; ++x)
        if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r) at(x, y) = value;
  }
};

}  // namespace hmtest
