#pragma once
// Fixtures of the solar-image tests: temporary folders, FITS files built from
// committed header texts with raw CFITSIO, and the committed reference tables.

#include <fitsio.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "TempFolder.hpp"

namespace fixtures {

inline std::filesystem::path dataDir() { return std::filesystem::path(__FILE__).parent_path() / "data"; }

using tooltest::TempFolder;

inline std::vector<std::string> readLines(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Cards of a committed header text (one 80-character card per line).
inline std::vector<std::string> headerCards(const std::string& name) {
  return readLines(dataDir() / "headers" / name);
}

inline bool structuralCard(const std::string& card) {
  static const char* skipped[] = {"SIMPLE", "BITPIX", "NAXIS", "EXTEND", "BSCALE", "BZERO", "BLANK", "END",
                                  "XTENSION", "PCOUNT", "GCOUNT", "CHECKSUM", "DATASUM"};
  const std::string key = card.substr(0, std::min<std::size_t>(8, card.size()));
  for (const char* s : skipped) {
    if (key.rfind(s, 0) == 0) return true;
  }
  return false;
}

// Replaces or drops cards: edit(key) returns the new card, "" to drop it, or the
// card unchanged.
using CardEdit = std::function<std::string(const std::string& card)>;

// Writes a 2-D double image with the cards of a header text. pixel(x, y) gives
// the values; cards can be edited and extra cards appended.
inline void writeFitsFromCards(const std::string& path, const std::vector<std::string>& cards, long width,
                               long height, const std::function<double(long, long)>& pixel,
                               const CardEdit& edit = nullptr, const std::vector<std::string>& extra = {}) {
  int status = 0;
  fitsfile* f = nullptr;
  std::filesystem::remove(path);
  fits_create_diskfile(&f, path.c_str(), &status);
  long naxes[2] = {width, height};
  fits_create_img(f, DOUBLE_IMG, 2, naxes, &status);
  for (const std::string& original : cards) {
    if (structuralCard(original)) continue;
    std::string card = edit ? edit(original) : original;
    if (card.empty()) continue;
    fits_write_record(f, card.c_str(), &status);
  }
  for (const std::string& card : extra) fits_write_record(f, card.c_str(), &status);
  std::vector<double> values(std::size_t(width) * height);
  for (long y = 0; y < height; ++y)
    for (long x = 0; x < width; ++x) values[std::size_t(y) * width + x] = pixel(x, y);
  fits_write_img(f, TDOUBLE, 1, values.size(), values.data(), &status);
  fits_close_file(f, &status);
  ASSERT_EQ(status, 0) << "writing fixture " << path;
}

inline std::string cardKey(const std::string& card) {
  std::string key = card.substr(0, std::min<std::size_t>(8, card.size()));
  while (!key.empty() && key.back() == ' ') key.pop_back();
  return key;
}

// Keeps every card but those whose keyword is listed.
inline CardEdit dropping(std::vector<std::string> keys) {
  return [keys](const std::string& card) {
    for (const std::string& k : keys)
      if (cardKey(card) == k) return std::string();
    return card;
  };
}

}  // namespace fixtures
