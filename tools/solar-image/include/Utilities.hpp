#pragma once
// Path, text and number helpers shared by the library and both tools, and the
// order statistic behind every median, quartile and percentile. They hold no
// state and never write to the error stream.

#include <deque>
#include <string>
#include <vector>

namespace solarimage {

// Path helpers; the separator is "/".
std::string dirName(const std::string& path);      // up to and including the last "/", else "./"
std::string stripPath(const std::string& path);    // after the last "/"
std::string stripSuffix(const std::string& name);  // before the last "." of the last component
std::string joinPath(const std::string& directory, const std::string& name);
bool isDir(const std::string& path);
bool isFile(const std::string& path);

// Text helpers.
std::vector<std::string> split(const std::string& text, char delimiter);
std::string replaceAll(const std::string& text, const std::string& from, const std::string& to);
std::string ltrim(const std::string& text);

// Number read from the start of the text as an input stream reads it; 0 when none.
template <class T>
T stringTo(const std::string& text);
template <>
double stringTo<double>(const std::string& text);
template <>
int stringTo<int>(const std::string& text);

// Decimal, left-padded with "0" to at least width characters when width > 0.
std::string toString(int value, int width = 0);
std::string toString(unsigned value, int width = 0);

// Element of rank (n - 1) * p (cut toward zero) in ascending order, NaN ordered
// after every number. Reorders the sequence. NaN for an empty sequence.
double quantile(std::deque<double>& values, double p);
double quantile(std::vector<double>& values, double p);

}  // namespace solarimage
