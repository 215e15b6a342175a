/*
 * Gives the tests a way to inspect FITS files with CFITSIO alone and to ask whether Python modules
 * can be imported. RawFits opens a file, moves between HDUs and reads keywords from the current
 * one, so a test picks the HDU first. Opening, moving and counting share the status member, while
 * keyword reads use their own and report a missing key by a marker value.
 */
#pragma once
// Temporary folders and raw CFITSIO helpers shared by the library's tests.

#include <fitsio.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "TempFolder.hpp"

using tooltest::TempFolder;

// Raw CFITSIO reader, independent of FitsFile, for layout checks.
class RawFits {
public:
  explicit RawFits(const std::string& path, int mode = READONLY) {
    fits_open_diskfile(&fptr, path.c_str(), mode, &status);
  }
  ~RawFits() {
    int s = 0;
    if (fptr) fits_close_file(fptr, &s);
  }
  // A copy would close the same handle a second time.
  RawFits(const RawFits&) = delete;
  RawFits& operator=(const RawFits&) = delete;

  int hdus() {
    int n = 0;
    fits_get_num_hdus(fptr, &n, &status);
    return n;
  }
  // HDUs count from 1. IMAGE_HDU is 0 as well, so only status tells a failed move from an image.
  int moveAbs(int n) {
    int type = 0;
    fits_movabs_hdu(fptr, n, &type, &status);
    return type;
  }
  std::string keyString(const char* key) {
    char value[FLEN_VALUE] = {0};
    int s = 0;
    fits_read_key(fptr, TSTRING, key, value, nullptr, &s);
    return s ? std::string("<missing>") : std::string(value);
  }
  long long keyInt(const char* key) {
    long long value = 0;
    int s = 0;
    fits_read_key(fptr, TLONGLONG, key, &value, nullptr, &s);
    // A missing key does not touch status, so later calls still work.
    return s ? -999999 : value;
  }
  // The value text as written in the card, with its quotes.
  std::string keyRaw(const char* key) {
    char value[FLEN_VALUE] = {0};
    char comment[FLEN_COMMENT] = {0};
    int s = 0;
    fits_read_keyword(fptr, key, value, comment, &s);
    return s ? std::string("<missing>") : std::string(value);
  }
  char keyType(const char* key) {
    char value[FLEN_VALUE] = {0};
    char comment[FLEN_COMMENT] = {0};
    char type = 0;
    int s = 0;
    fits_read_keyword(fptr, key, value, comment, &s);
    if (s) return '?';
    fits_get_keytype(value, &type, &s);
    return s ? '?' : type;
  }
  bool isCompressed() { return fits_is_compressed_image(fptr, &status) != 0; }

  fitsfile* fptr = nullptr;
  int status = 0;
};

inline bool pythonHas(const std::string& modules) {
  const std::string command = "/usr/bin/python3 -c 'import " + modules + "' >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}
