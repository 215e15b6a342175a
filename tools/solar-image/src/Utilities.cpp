/*
 * Collects the path, text and number helpers and the quantile selection used under the solarimage
 * namespace. The path functions work on the text alone with '/' as separator, except for the two
 * that ask the file system what a path is. Number parsing and formatting go through string streams
 * in shared templates, with thin public functions on top. Both quantile overloads forward to one
 * selection template, which reorders the caller's container instead of copying it.
 */
#include "Utilities.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iomanip>
#include <limits>
#include <sstream>

namespace solarimage {

std::string dirName(const std::string& path) {
  const auto pos = path.rfind('/');
  if (pos == std::string::npos) return "./";
  return path.substr(0, pos + 1);
}

std::string stripPath(const std::string& path) {
  const auto pos = path.rfind('/');
  if (pos == std::string::npos) return path;
  return path.substr(pos + 1);
}

std::string stripSuffix(const std::string& name) {
  // Only the last component carries a suffix: "a.b/c" has none.
  const auto slash = name.rfind('/');
  const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
  const auto dot = name.rfind('.');
  // A dot before the last slash belongs to a directory, so "a.b/c" comes back whole, while
  // "a.b/c.fits" becomes "a.b/c".
  if (dot == std::string::npos || dot < start) return name;
  return name.substr(0, dot);
}

std::string joinPath(const std::string& directory, const std::string& name) {
  if (directory.empty()) return name;
  if (name.empty()) return directory;
  if (directory.back() == '/') return directory + name;
  return directory + '/' + name;
}

bool isDir(const std::string& path) {
  std::error_code ec;
  // With the error code overload a missing or unreadable path gives false instead of an exception.
  return std::filesystem::is_directory(std::filesystem::status(path, ec));
}

bool isFile(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(std::filesystem::status(path, ec));
}

// Empty pieces between delimiters are kept, but a trailing delimiter adds none: "a,,b" gives three
// pieces, "a," gives one and empty text gives none.
std::vector<std::string> split(const std::string& text, char delimiter) {
  std::vector<std::string> pieces;
  std::istringstream in(text);
  std::string piece;
  while (std::getline(in, piece, delimiter)) pieces.push_back(piece);
  return pieces;
}

std::string replaceAll(const std::string& text, const std::string& from, const std::string& to) {
  if (from.empty()) return text;
  std::string result = text;
  std::size_t pos = 0;
  while ((pos = result.find(from, pos)) != std::string::npos) {
    result.replace(pos, from.size(), to);
    // Continuing after the inserted text keeps the loop finite when the replacement contains the
    // pattern, as in "a" to "aa".
    pos += to.size();
  }
  return result;
}

std::string ltrim(const std::string& text) {
  const auto pos = text.find_first_not_of(" \t");
  if (pos == std::string::npos) return "";
  return text.substr(pos);
}

template <class T>
static T streamTo(const std::string& text) {
  // Extraction skips leading blanks and stops at the first character that does not fit, so "12abc"
  // read as int gives 12.
  std::istringstream in(text);
  T value{};
  in >> value;  // on failure the stream stores 0 (or the range limit)
  return value;
}

template <>
double stringTo<double>(const std::string& text) {
  return streamTo<double>(text);
}

template <>
int stringTo<int>(const std::string& text) {
  return streamTo<int>(text);
}

template <class V>
static std::string padded(V value, int width) {
  std::ostringstream out;
  // The width is a minimum: 7 with width 3 gives "007", and 1234 with width 3 stays "1234".
  if (width > 0) out << std::setw(width) << std::setfill('0');
  out << value;
  return out.str();
}

std::string toString(int value, int width) { return padded(value, width); }
std::string toString(unsigned value, int width) { return padded(value, width); }

namespace {

template <class Sequence>
double select(Sequence& values, double p) {
  if (values.empty()) return std::numeric_limits<double>::quiet_NaN();
  // The negated comparison also catches a NaN p, which a plain p < 0 would let through to the
  // index conversion.
  if (!(p >= 0.0)) p = 0.0;
  if (p > 1.0) p = 1.0;
  // The rank counts NaN values too and is rounded down: four values with p = 0.5 give 3 * 0.5 =
  // 1.5, so k = 1, the lower middle one.
  const auto k = static_cast<std::size_t>(static_cast<double>(values.size() - 1) * p);
  // NaN ranks after every number: move it to the end, then select among the numbers.
  const auto numbers = std::partition(values.begin(), values.end(), [](double v) { return !std::isnan(v); });
  const auto count = static_cast<std::size_t>(numbers - values.begin());
  if (k >= count) return std::numeric_limits<double>::quiet_NaN();
  // The range ends at the first NaN, because NaN would break the ordering that nth_element relies
  // on.
  std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(k), numbers);
  return values[k];
}

}  // namespace

double quantile(std::deque<double>& values, double p) { return select(values, p); }
double quantile(std::vector<double>& values, double p) { return select(values, p); }

}  // namespace solarimage
