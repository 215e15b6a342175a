/*
 * Keeps header keywords as text in one map and their comments in a second, both under the same
 * key. Numbers are parsed from that text on each read, so nothing is cached and a later set shows
 * at once. Reading a missing key as a string gives an empty string, while reading it as a number
 * throws. Placeholder expansion draws on the same values.
 */
#include "FitsHeader.hpp"

#include <cctype>
#include <iostream>
#include <limits>
#include <stdexcept>

#include "Utilities.hpp"

namespace solarimage {

void FitsHeader::set(const std::string& key, const std::string& value, const std::string& comment) {
  values_[key] = value;
  // An empty comment leaves an earlier one in place, so updating a value alone does not lose it.
  if (!comment.empty()) comments_[key] = comment;
}

// A null pointer is stored as an empty value, so has() is true for the key afterwards.
void FitsHeader::set(const std::string& key, const char* value, const std::string& comment) {
  set(key, std::string(value ? value : ""), comment);
}

bool FitsHeader::has(const std::string& key) const { return values_.count(key) != 0; }

std::string FitsHeader::comment(const std::string& key) const {
  const auto it = comments_.find(key);
  return it == comments_.end() ? std::string() : it->second;
}

template <>
std::string FitsHeader::get<std::string>(const std::string& key) const {
  const auto it = values_.find(key);
  return it == values_.end() ? std::string() : it->second;
}

static const std::string& requireValue(const std::map<std::string, std::string>& values, const std::string& key) {
  const auto it = values.find(key);
  if (it == values.end()) throw std::runtime_error("No keywords " + key + " in header");
  return it->second;
}

// The stream's words for non-finite values ("nan", "-inf", ...), which a
// number stream cannot read back.
static bool readNonFinite(const std::string& text, double& value) {
  std::size_t i = text.find_first_not_of(" \t");
  if (i == std::string::npos) return false;
  bool negative = false;
  if (text[i] == '+' || text[i] == '-') {
    negative = text[i] == '-';
    ++i;
  }
  // Matches a prefix without regard to case, provided word is lower case: "NaN" and "Infinity"
  // both pass, and whatever follows is ignored.
  auto startsWith = [&](const char* word) {
    for (std::size_t j = 0; word[j]; ++j) {
      if (i + j >= text.size() || std::tolower(static_cast<unsigned char>(text[i + j])) != word[j]) return false;
    }
    return true;
  };
  if (startsWith("nan")) {
    value = std::numeric_limits<double>::quiet_NaN();
  } else if (startsWith("inf")) {
    value = std::numeric_limits<double>::infinity();
  } else {
    return false;
  }
  if (negative) value = -value;
  return true;
}

template <>
double FitsHeader::get<double>(const std::string& key) const {
  const std::string& text = requireValue(values_, key);
  std::istringstream in(text);
  double value = 0.0;
  if (in >> value) return value;
  double special = 0.0;
  if (readNonFinite(text, special)) return special;
  // The failed read has already set value: 0 for text that is no number, the largest finite double
  // of that sign for one out of range such as "1e999".
  return value;
}

template <>
int FitsHeader::get<int>(const std::string& key) const {
  // Text beyond the 32-bit range reads as the nearest limit (the stream's rule).
  return stringTo<int>(requireValue(values_, key));
}

std::string FitsHeader::expand(const std::string& text) const {
  std::string work = text;
  unsigned expansions = 0;
  while (!work.empty()) {
    // The search restarts at the beginning, so placeholders inside an inserted value are expanded
    // too: with A = "{B}1" and B = "2", "{A}" becomes "{B}1", then "21".
    const auto open = work.find('{');
    if (open == std::string::npos) break;
    const auto close = work.find('}', open + 1);
    if (close == std::string::npos) {
      std::cerr << "Warning: malformed string, no closing } after position " << open << " in " << text << std::endl;
      break;
    }
    // A value that refers to itself would otherwise expand for ever.
    if (expansions >= maxExpansions || work.size() > maxExpandedLength) {
      std::cerr << "Warning: too many placeholder expansions in " << text << ", expansion stopped." << std::endl;
      break;
    }
    ++expansions;
    const std::string key = work.substr(open + 1, close - open - 1);
    const auto it = values_.find(key);
    if (it != values_.end()) {
      work.replace(open, close - open + 1, it->second);
    } else {
      std::cerr << "Warning: key_name " << key << " requested in " << text << " not found in header." << std::endl;
      work.erase(open, close - open + 1);
    }
  }
  // Runs last, so a backslash followed by n that came from a header value also becomes a line
  // break.
  return replaceAll(work, "\\n", "\n");
}

}  // namespace solarimage
