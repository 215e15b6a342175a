#pragma once
// In-memory FITS header: keyword -> value text and keyword -> comment text.
// Typed setters format values so that FitsFile::writeHeader later recognises
// the FITS type from the text.

#include <iomanip>
#include <map>
#include <sstream>
#include <string>
#include <type_traits>

namespace solarimage {

class FitsHeader {
public:
  FitsHeader() = default;
  FitsHeader(const FitsHeader&) = default;
  FitsHeader& operator=(const FitsHeader&) = default;

  // Stores the value; a non-empty comment replaces the key's comment, an empty one keeps it.
  void set(const std::string& key, const std::string& value, const std::string& comment = "");
  void set(const std::string& key, const char* value, const std::string& comment = "");

  // Typed form: floating values in fixed notation with 17 decimals, bool as 1/0,
  // anything else as its stream output (so a type with operator<< works too).
  template <class T>
  void set(const std::string& key, const T& value, const std::string& comment = "") {
    std::ostringstream out;
    if constexpr (std::is_same_v<T, bool>) {
      out << (value ? "1" : "0");
    } else if constexpr (std::is_floating_point_v<T>) {
      out << std::fixed << std::showpoint << std::setprecision(17) << static_cast<double>(value);
    } else {
      out << value;
    }
    set(key, out.str(), comment);
  }

  bool has(const std::string& key) const;

  // std::string: the value or an empty text. double/int: parsed from the value
  // text (0 when unreadable; "nan"/"inf" read as NaN/infinity for double);
  // an absent key throws std::runtime_error "No keywords <key> in header".
  template <class T = std::string>
  T get(const std::string& key) const;

  std::string comment(const std::string& key) const;

  // Replaces "{KEY}" placeholders by header values (recursively, bounded) and
  // "\n" escapes by line feeds. Warnings go to the error stream.
  std::string expand(const std::string& text) const;

  const std::map<std::string, std::string>& values() const { return values_; }
  const std::map<std::string, std::string>& comments() const { return comments_; }

  // Upper bounds of one expand call: placeholder substitutions and working text length.
  static constexpr unsigned maxExpansions = 1000;
  static constexpr std::size_t maxExpandedLength = 1 << 20;

private:
  std::map<std::string, std::string> values_;
  std::map<std::string, std::string> comments_;
};

template <>
std::string FitsHeader::get<std::string>(const std::string& key) const;
template <>
double FitsHeader::get<double>(const std::string& key) const;
template <>
int FitsHeader::get<int>(const std::string& key) const;

}  // namespace solarimage
