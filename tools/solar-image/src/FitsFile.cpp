/*
 * Wraps one CFITSIO handle for reading and writing images, table columns and header cards. An
 * error code stays in status_, and guard makes most later operations print a message and do
 * nothing until the file is closed and opened again. Because of that, calls can be chained and the
 * outcome checked once, by close. Opening throws on failure, whereas the other operations report
 * to standard error. Images and columns act on the current HDU, which open, moveTo and the
 * creating calls select.
 */
#include "FitsFile.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <limits>
#include <new>
#include <stdexcept>

#include "FitsHeader.hpp"

namespace solarimage {

namespace {

std::string statusText(int status) {
  char text[FLEN_STATUS] = {0};
  fits_get_errstatus(status, text);
  return text;
}

std::string trimmed(const std::string& text, const char* chars) {
  const auto first = text.find_first_not_of(chars);
  if (first == std::string::npos) return "";
  const auto last = text.find_last_not_of(chars);
  return text.substr(first, last - first + 1);
}

// "-"? digits, without leading zeros ("007" stays a text).
bool isIntegerText(const std::string& s) {
  // Reading s[0] of an empty string yields the terminating null character, so empty input falls
  // through to the length test and is refused, as is a lone "-".
  std::size_t i = s[0] == '-' ? 1 : 0;
  if (i >= s.size()) return false;
  for (std::size_t j = i; j < s.size(); ++j)
    if (!std::isdigit(static_cast<unsigned char>(s[j]))) return false;
  // A leading 0 is allowed just for the number 0 itself: "0" and "-0" pass.
  return s[i] != '0' || s.size() == i + 1;
}

// "-"? mantissa with a "." or an exponent, every character used by the number.
bool isRealText(const std::string& s) {
  std::size_t i = s[0] == '-' ? 1 : 0;
  const std::size_t intStart = i;
  while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i;
  const std::size_t intDigits = i - intStart;
  // Refuses "00.5" but takes "0.5", the same rule as for integers.
  if (intDigits > 1 && s[intStart] == '0') return false;
  std::size_t fracDigits = 0;
  bool point = false;
  if (i < s.size() && s[i] == '.') {
    point = true;
    ++i;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++fracDigits;
  }
  // At least one digit on either side of the point: ".5" and "5." pass, "." does not.
  if (intDigits + fracDigits == 0) return false;
  bool exponent = false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    exponent = true;
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t expDigits = 0;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++expDigits;
    // "1e" and "1e+" have no exponent digits and stay texts.
    if (expDigits == 0) return false;
  }
  // Plain digits such as "12" fail here, as they have neither point nor exponent; trailing
  // characters fail as well.
  return i == s.size() && (point || exponent);
}

// The text of a card value. A quoted FITS string loses its quotes, its doubled
// inner quotes become one (as FITS defines them) and blanks and tabs at its
// ends go, so a text survives a write and read unchanged; any other value
// loses blanks, tabs and quotes at its ends.
std::string cardValueText(const std::string& value) {
  const auto first = value.find_first_not_of(" \t");
  // Values without an opening quote, such as numbers and logicals, need no unquoting.
  if (first == std::string::npos || value[first] != '\'') return trimmed(value, " \t'");
  std::string text;
  for (std::size_t i = first + 1; i < value.size(); ++i) {
    if (value[i] == '\'') {
      // A doubled quote stands for one quote in the text: 'it''s ' becomes it's. A single one ends
      // the string, and what follows it is dropped.
      if (i + 1 < value.size() && value[i + 1] == '\'') {
        text += '\'';
        ++i;
        continue;
      }
      break;
    }
    text += value[i];
  }
  return trimmed(text, " \t");
}

}  // namespace

void printUnknownFitsType(const char* typeName) {
  std::cerr << "Error: unknown Fits data type for type " << typeName << std::endl;
}

// Gives the BITPIX of an image to create for a CFITSIO datatype code. FITS marks floating point by
// a negative bit count, and an unknown code falls back to 64-bit floating point with a message.
int fitsBitpix(int datatype) {
  switch (datatype) {
    case 11: case 12: return 8;
    case 20: case 21: return 16;
    case 30: case 31: case 40: case 41: return 32;
    case 42: return -32;
    case 82: return -64;
    default:
      std::cerr << "Error determining bitpix for datatype " << datatype << ". Setting it to double." << std::endl;
      return -64;
  }
}

// Gives the FITS binary table format letter for a CFITSIO datatype code. No repeat count is put
// before it, which means one value per row.
std::string fitsTForm(int datatype) {
  switch (datatype) {
    case 11: case 12: return "B";
    case 20: case 21: return "I";
    case 30: case 31: return "J";
    case 40: case 41: return "K";
    case 42: return "E";
    case 82: return "D";
    case 16: return "A";
    default:
      std::cerr << "Error determining format for datatype " << datatype << ". Setting it to string." << std::endl;
      return "A";
  }
}

// Reads the date as UTC and drops fractions of a second: "1970-01-02T00:00:01.9" gives 86401.
// Failure gives -1, which is also the time one second before 1970 began.
std::time_t isoDateToTime(const std::string& text) {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, status = 0;
  double second = 0;
  if (fits_str2time(const_cast<char*>(text.c_str()), &year, &month, &day, &hour, &minute, &second, &status)) {
    std::cerr << "Error converting date_obs to time : " << status << std::endl;
    fits_report_error(stderr, status);
    return -1;
  }
  std::tm parts{};
  // std::tm counts years from 1900 and months from 0.
  parts.tm_year = year - 1900;
  parts.tm_mon = month - 1;
  parts.tm_mday = day;
  parts.tm_hour = hour;
  parts.tm_min = minute;
  parts.tm_sec = static_cast<int>(second);
  // timegm takes the fields as UTC; mktime would shift the result by the machine's time zone.
  return timegm(&parts);
}

// If open throws, the destructor does not run, so open itself has to release the handle on
// failure.
FitsFile::FitsFile(const std::string& path, int mode) : filename_(path) { open(path, mode); }

// The result of close is lost here. A caller who must know whether the data reached the disk has
// to call close itself.
FitsFile::~FitsFile() { close(); }

void FitsFile::open(const std::string& path, int mode) {
  if (fptr_) throw std::runtime_error("File is already opened, close first");
  filename_ = path;
  status_ = 0;
  // Remembered for close, which checks the size on disk just for files opened for writing.
  writable_ = (mode & (create | update)) != 0;
  // The disk-file calls take the path literally: no "-" for standard input,
  // no "!" clobbering, no URL drivers, no filters in brackets.
  if (mode & create) {
    // Replaces a file (or a link to one); a device, folder or socket stays and the create fails.
    struct stat info {};
    // lstat looks at a link itself, so unlink removes the link and leaves its target untouched.
    // The removal is needed because CFITSIO refuses to create a file that already exists.
    if (::lstat(path.c_str(), &info) == 0 && (S_ISREG(info.st_mode) || S_ISLNK(info.st_mode))) ::unlink(path.c_str());
    fits_create_diskfile(&fptr_, path.c_str(), &status_);
  } else {
    fits_open_diskfile(&fptr_, path.c_str(), (mode & update) ? READWRITE : READONLY, &status_);
    // Like CFITSIO's image opening: past an empty primary array, the first image
    // HDU (tables before it are skipped); an image is required.
    int type = 0;
    // CFITSIO calls return at once when the status already holds an error, so a failed open passes
    // through the tests below without touching the null handle.
    int naxis = 0;
    if (fits_get_hdu_type(fptr_, &type, &status_) == 0 && type == IMAGE_HDU &&
        fits_get_img_dim(fptr_, &naxis, &status_) == 0 && naxis == 0) {
      int count = 0;
      if (fits_get_num_hdus(fptr_, &count, &status_) == 0 && count > 1) {
        // HDUs are numbered from 1 and the primary array is 1, so the search starts at 2. If no
        // image turns up, type is left at the last table's type and the open fails below. A lone
        // empty primary array is accepted here and refused by readImage.
        for (int hdu = 2; hdu <= count && status_ == 0; ++hdu) {
          if (fits_movabs_hdu(fptr_, hdu, &type, &status_) == 0 && type == IMAGE_HDU) break;
        }
      }
    }
    if (status_ == 0 && type != IMAGE_HDU) status_ = NOT_IMAGE;
  }
  if (status_ != 0) {
    // The text is made before status_ is cleared. Handle and status are then reset so that the
    // object can be used for another open.
    const std::string message = "Error opening file " + path + " : " + statusText(status_);
    if (fptr_) {
      int ignored = 0;
      fits_close_file(fptr_, &ignored);
    }
    fits_clear_errmsg();
    fptr_ = nullptr;
    status_ = 0;
    throw std::runtime_error(message);
  }
}

// Returns true when no error occurred from open to the final size check, and false also for a file
// that is already closed. The handle is given up in either case.
bool FitsFile::close() {
  if (!fptr_) return false;
  const int earlier = status_;
  status_ = 0;
  // CFITSIO's disk driver drops what closing its stream reports, so the last
  // buffered bytes can be lost unseen (a full disk, a file-size limit). The
  // flush writes the final headers and padding; after the close the file on
  // the disk must reach the end of the last HDU.
  LONGLONG expected = -1;
  // After an earlier error the file is known to be bad, so flush and size check are left out;
  // expected stays at -1, which turns the check off.
  if (writable_ && earlier == 0) {
    int hdus = 0;
    int type = 0;
    LONGLONG headStart = 0;
    LONGLONG dataStart = 0;
    if (fits_flush_file(fptr_, &status_) == 0 && fits_get_num_hdus(fptr_, &hdus, &status_) == 0 &&
        fits_movabs_hdu(fptr_, hdus, &type, &status_) == 0)
      fits_get_hduaddrll(fptr_, &headStart, &dataStart, &expected, &status_);
    if (status_ != 0) {
      report("Error : flushing file ");
      expected = -1;
    }
  }
  const int flushed = status_;
  // Cleared so that the closing call does its work and its own error can be told apart from that
  // of the flush.
  status_ = 0;
  fits_close_file(fptr_, &status_);
  if (status_ != 0) {
    std::cerr << "Error : closing file " << filename_ << " :" << status_ << std::endl;
    fits_report_error(stderr, status_);
  } else if (expected > 0) {
    struct stat info {};
    // info starts zeroed, so when stat fails the message gives 0 bytes.
    if (::stat(filename_.c_str(), &info) != 0 || info.st_size < expected) {
      status_ = WRITE_ERROR;
      std::cerr << "Error : closing file " << filename_ << " :" << status_ << " only "
                << (info.st_size > 0 ? static_cast<long long>(info.st_size) : 0LL) << " of " << expected
                << " bytes reached the file" << std::endl;
    }
  }
  fptr_ = nullptr;
  if (flushed != 0) status_ = flushed;
  // The earliest error wins: one from before close hides one from the flush, which hides one from
  // the closing.
  if (earlier != 0) status_ = earlier;
  return status_ == 0;
}

// Run at the start of an operation; false means it must return without touching the handle. It
// does not clear status_, so one failure blocks the calls that follow.
bool FitsFile::guard(const char* closedMessage) {
  if (!fptr_) {
    std::cerr << closedMessage << filename_ << " is closed" << std::endl;
    return false;
  }
  if (status_ != 0) {
    std::cerr << "Error " << filename_ << " is not good" << std::endl;
    return false;
  }
  return true;
}

// Prints the message and CFITSIO's own error stack, which this empties. status_ stays set, so a
// caller that wants to go on must clear it afterwards.
void FitsFile::report(const std::string& message) {
  std::cerr << message << filename_ << " :" << status_ << std::endl;
  fits_report_error(stderr, status_);
}

// Returns -1 for a closed file as well as for a failed query, a value that matches no HDU type.
int FitsFile::hduType() {
  if (!fptr_) return -1;
  int type = 0;
  if (fits_get_hdu_type(fptr_, &type, &status_)) {
    std::cerr << "Error : could not get current HDU type :" << status_ << std::endl;
    fits_report_error(stderr, status_);
    return -1;
  }
  return type;
}

bool FitsFile::holdsFractions() {
  int type = 0;
  // The equivalent type takes BSCALE and BZERO into account, so an integer image whose scaling
  // yields fractions counts as floating point.
  if (!fptr_ || fits_get_img_equivtype(fptr_, &type, &status_)) return false;
  return type == FLOAT_IMG || type == DOUBLE_IMG;
}

namespace {

template <class T>
bool allocateImage(std::unique_ptr<T[]>& buffer, std::uint64_t count) {
  // Without nothrow a lack of memory would throw; here it yields null, which readImageInto turns
  // into a status. The pixels are not zeroed, since the read fills them.
  buffer.reset(new (std::nothrow) T[count]);
  return bool(buffer);
}

template <class T>
bool allocateImage(PixelBuffer<T>& buffer, std::uint64_t count) {
  buffer = tryAllocatePixels<T>(count);
  return bool(buffer);
}

}  // namespace

template <class T>
FitsFile& FitsFile::readImage(std::unique_ptr<T[]>& pixels, unsigned& width, unsigned& height, T nullvalue) {
  return readImageInto<T>(pixels, width, height, nullvalue);
}

template <class T>
FitsFile& FitsFile::readImage(PixelBuffer<T>& pixels, unsigned& width, unsigned& height, T nullvalue) {
  return readImageInto<T>(pixels, width, height, nullvalue);
}

// On entry width and height must describe the pixels already in the buffer, because they decide
// whether it is used again. A wrong type or an image that is not 2D leaves all three and status_
// unchanged.
template <class T, class Buffer>
FitsFile& FitsFile::readImageInto(Buffer& pixels, unsigned& width, unsigned& height, T nullvalue) {
  if (!guard("Error reading image, ")) return *this;
  constexpr int code = fitsDataTypeCode<T>();
  if (code == 0 || code == TSTRING) {
    std::cerr << "Error reading image from file " << filename_ << " : Unknown type " << fitsTypeName<T>() << std::endl;
    return *this;
  }
  int bitpix = 0;
  int naxis = 0;
  // Room for two axes, and CFITSIO is told so; naxis still gets the true number, which lets a cube
  // be refused.
  long naxes[2] = {0, 0};
  if (fits_get_img_param(fptr_, 2, &bitpix, &naxis, naxes, &status_)) {
    report("Error : reading image parameters from file ");
    return *this;
  }
  if (naxis != 2) {
    std::cerr << "Error : image is not 2D " << std::endl;
    return *this;
  }
  // The pixel count is held in 32 bits; refuse sizes whose product does not fit.
  constexpr std::uint64_t limit = std::numeric_limits<unsigned>::max();
  const std::uint64_t w = naxes[0] < 0 ? 0 : static_cast<std::uint64_t>(naxes[0]);
  const std::uint64_t h = naxes[1] < 0 ? 0 : static_cast<std::uint64_t>(naxes[1]);
  // Dividing tests the product without forming it: at h = 65536 the largest w is 65535, so 65536 x
  // 65536 is refused.
  if (w > limit || h > limit || (h != 0 && w > limit / h)) {
    status_ = ARRAY_TOO_BIG;
    std::cerr << "Error : image of " << naxes[0] << " x " << naxes[1] << " pixels is too large in file " << filename_
              << " :" << status_ << std::endl;
    return *this;
  }
  const std::uint64_t count = w * h;
  // A buffer that already holds as many pixels is read into again: its pages
  // are mapped already, where a fresh one takes a fault per page.
  if (!pixels || std::uint64_t(width) * height != count) {
    // Allocated aside and moved in on success, so a failed allocation leaves the caller's image as
    // it was.
    Buffer buffer;
    if (count > 0 && !allocateImage(buffer, count)) {
      status_ = MEMORY_ALLOCATION;
      report("Error : allocating image pixels for file ");
      return *this;
    }
    pixels = std::move(buffer);
  }
  // Set before the read so that the sizes match the buffer even if the read fails half way.
  width = static_cast<unsigned>(w);
  height = static_cast<unsigned>(h);
  if (count == 0) return *this;
  int anynull = 0;
  T null = nullvalue;
  if (nullvalue != T(0)) {
    // A substitute other than 0 lets CFITSIO put it in place of nulls in a single read; pixel
    // numbers start at 1.
    if (fits_read_img(fptr_, code, 1, static_cast<LONGLONG>(count), &null, pixels.get(), &anynull, &status_))
      report("Error : reading image from file ");
    return *this;
  }
  // CFITSIO takes a null substitute of 0 to mean "no null checking", so a label
  // map (null colour 0) would keep its BLANK pixels as labels. Most maps hold
  // no null: a read with any other substitute says so, and its pixels are then
  // the file's. A map with nulls is read again with the null flags, a slice at
  // a time, and the 0 written in by us.
  const T probe = T(1);
  if (fits_read_img(fptr_, code, 1, static_cast<LONGLONG>(count), const_cast<T*>(&probe), pixels.get(), &anynull,
                    &status_)) {
    report("Error : reading image from file ");
    return *this;
  }
  if (!anynull) return *this;
  // One flag byte per pixel would be a lot for a large image, so at most 1,048,576 are held.
  // 2,500,000 pixels take three slices, the last of 402,848.
  constexpr std::uint64_t slice = 1u << 20;
  std::vector<char> flags(static_cast<std::size_t>(std::min(count, slice)));
  for (std::uint64_t first = 0; first < count; first += slice) {
    const std::uint64_t n = std::min(slice, count - first);
    T* values = pixels.get() + first;
    if (fits_read_imgnull(fptr_, code, static_cast<LONGLONG>(first + 1), static_cast<LONGLONG>(n), values,
                          flags.data(), &anynull, &status_)) {
      report("Error : reading image from file ");
      return *this;
    }
    if (anynull)
      for (std::uint64_t i = 0; i < n; ++i)
        if (flags[i]) values[i] = nullvalue;
  }
  return *this;
}

// With update the pixels replace those of the current HDU, which must have the same size;
// otherwise a new image HDU is created. The header pointers must not be null. Headers are written
// in the order given, so for a key found in two of them the later value stands, also over the
// name.
template <class T>
FitsFile& FitsFile::writeImage(const T* pixels, unsigned width, unsigned height, int mode, const std::string& name,
                               std::initializer_list<const FitsHeader*> headers) {
  if (!guard("Error writing image, ")) return *this;
  constexpr int code = fitsDataTypeCode<T>();
  if (code == 0 || code == TSTRING) {
    std::cerr << "Error writing image from file " << filename_ << " : Unknown type " << fitsTypeName<T>() << std::endl;
    return *this;
  }
  if (mode & update) {
    if (hduType() != IMAGE_HDU) {
      std::cerr << "Error : current HDU is not an image, cannot update." << std::endl;
      fits_report_error(stderr, status_);
      return *this;
    }
    int bitpix = 0;
    int naxis = 0;
    long naxes[2] = {0, 0};
    if (fits_get_img_param(fptr_, 2, &bitpix, &naxis, naxes, &status_)) {
      report("Error : reading image parameters from file ");
      return *this;
    }
    // More pixels than the HDU holds would be written over the next HDU.
    if (naxis != 2 || naxes[0] != long(width) || naxes[1] != long(height)) {
      status_ = BAD_NAXES;
      std::cerr << "Error : image of " << width << " x " << height << " pixels does not fit the current HDU of file "
                << filename_ << " :" << status_ << std::endl;
      return *this;
    }
  } else {
    const bool compressed = (mode & compress) != 0;
    if (compressed && fits_set_compression_type(fptr_, RICE_1, &status_)) {
      std::cerr << "Error : could not set image compression :" << status_ << std::endl;
      fits_report_error(stderr, status_);
      // The compression is a wish: if it cannot be set, the image is written without it.
      status_ = 0;
    }
    long naxes[2] = {static_cast<long>(width), static_cast<long>(height)};
    fits_create_img(fptr_, fitsBitpix(code), 2, naxes, &status_);
    // The compression request sticks to the handle; later images are plain unless asked.
    if (compressed) {
      // Uses its own status so that the reset runs even after a failed creation and does not
      // disturb the error tested next.
      int ignored = 0;
      fits_set_compression_type(fptr_, 0, &ignored);
    }
    if (status_) {
      report("Error : creating image in file ");
      return *this;
    }
  }
  // Every card goes in before the pixels: a card added after them, once the
  // header passes a 2,880-byte block, makes CFITSIO move the whole data unit.
  if (!name.empty()) {
    if (fits_update_key(fptr_, TSTRING, "EXTNAME", const_cast<char*>(name.c_str()), nullptr, &status_)) {
      report("Error : setting image name to file ");
      // A name that cannot be written is reported but does not keep the pixels from being written.
      status_ = 0;
    }
  }
  for (const FitsHeader* header : headers) writeHeader(*header);
  // Multiplied in 64 bits, as the product of two unsigned values could wrap.
  const LONGLONG count = static_cast<LONGLONG>(width) * static_cast<LONGLONG>(height);
  if (count > 0 &&
      fits_write_img(fptr_, code, 1, count, const_cast<void*>(static_cast<const void*>(pixels)), &status_)) {
    report("Error : writing pixels to file ");
  }
  return *this;
}

// Makes a binary table without columns and leaves it as the current HDU; the writeColumn calls
// that follow fill it in.
FitsFile& FitsFile::createTable(const std::string& name, unsigned rows) {
  if (!guard("Error writing column, ")) return *this;
  if (fits_create_tbl(fptr_, BINARY_TBL, rows, 0, nullptr, nullptr, nullptr, name.c_str(), &status_)) {
    report("Error : writing table to file ");
  }
  return *this;
}

// Puts a column into the current table and writes its values from row 1. With overwrite, a column
// of that name is deleted and the new one takes its place; otherwise, or when there is none, it
// goes to the end. With three columns and no match, the new one is number 4.
FitsFile& FitsFile::insertColumn(const std::string& name, const std::string& tform, int code, void* data,
                                 std::size_t count, int mode) {
  int column = 0;
  if ((mode & overwrite) && (column = columnNumber(name)) > 0) {
    if (fits_delete_col(fptr_, column, &status_)) report("Error : delting column from file ");
  } else {
    int columns = 0;
    if (fits_get_num_cols(fptr_, &columns, &status_)) report("Error : writing column from file ");
    column = columns + 1;
  }
  if (fits_insert_col(fptr_, column, const_cast<char*>(name.c_str()), const_cast<char*>(tform.c_str()), &status_)) {
    report("Error : writing column to file ");
    return *this;
  }
  // Even without values the column itself has been created.
  if (count == 0) return *this;
  if (code == TSTRING) {
    if (fits_write_col_str(fptr_, column, 1, 1, static_cast<LONGLONG>(count), static_cast<char**>(data), &status_))
      report("Error : writing values to column " + name + " in file ");
  } else if (fits_write_col(fptr_, code, column, 1, 1, static_cast<LONGLONG>(count), data, &status_)) {
    report("Error : writing value to column " + name + " in file ");
  }
  return *this;
}

template <class T>
FitsFile& FitsFile::writeNumericColumn(const std::string& name, const std::vector<T>& values, int mode) {
  if (!guard("Error writing column, ")) return *this;
  constexpr int code = fitsDataTypeCode<T>();
  static_assert(code != 0 && code != TSTRING);
  // CFITSIO's interface is not const-correct; the values are just read.
  return insertColumn(name, fitsTForm(code), code, const_cast<T*>(values.data()), values.size(), mode);
}

FitsFile& FitsFile::writeColumn(const std::string& name, const std::vector<unsigned>& values, int mode) {
  return writeNumericColumn(name, values, mode);
}

FitsFile& FitsFile::writeColumn(const std::string& name, const std::vector<double>& values, int mode) {
  return writeNumericColumn(name, values, mode);
}

FitsFile& FitsFile::writeColumn(const std::string& name, const std::vector<std::string>& values, int mode) {
  if (!guard("Error writing column, ")) return *this;
  // The format width is that of the longest text, so nothing is cut: "a" and "abcd" give "4A".
  std::size_t width = 0;
  std::vector<char*> texts;
  texts.reserve(values.size());
  for (const auto& text : values) {
    width = std::max(width, text.size());
    // These pointers reach into the caller's strings, which must stay unchanged until insertColumn
    // returns.
    texts.push_back(const_cast<char*>(text.c_str()));
  }
  // A column of empty texts has width 0 and no bytes to write; CFITSIO refuses
  // a write into it, which would leave the whole file bad.
  return insertColumn(name, std::to_string(width) + "A", TSTRING, texts.data(), width ? texts.size() : 0, mode);
}

// Splits the positions into two columns, X and Y before the name. Pixels count from 0 in memory
// and from 1 in FITS, so (0, 5) is written as 1 and 6.
FitsFile& FitsFile::writeColumn(const std::string& name, const std::vector<PixLoc>& values, int mode) {
  std::vector<unsigned> xs, ys;
  xs.reserve(values.size());
  ys.reserve(values.size());
  for (const auto& p : values) {
    xs.push_back(p.x + 1);
    ys.push_back(p.y + 1);
  }
  writeColumn("X" + name, xs, mode);
  return writeColumn("Y" + name, ys, mode);
}

FitsFile& FitsFile::writeColumn(const std::string& name, const std::vector<RealPixLoc>& values, int mode) {
  std::vector<double> xs, ys;
  xs.reserve(values.size());
  ys.reserve(values.size());
  for (const auto& p : values) {
    // The same shift by one as for whole pixels, so both kinds of position share one origin in the
    // file.
    xs.push_back(p.x + 1.0);
    ys.push_back(p.y + 1.0);
  }
  writeColumn("X" + name, xs, mode);
  return writeColumn("Y" + name, ys, mode);
}

// Replaces the contents of values with the whole column. Text types are refused, and a table
// without rows gives an empty vector.
template <class T>
FitsFile& FitsFile::readColumn(const std::string& name, std::vector<T>& values) {
  if (!guard("Error reading column, ")) return *this;
  constexpr int code = fitsDataTypeCode<T>();
  if (code == 0 || code == TSTRING) {
    std::cerr << "Error reading column to file " << filename_ << " : Unknown type " << fitsTypeName<T>() << std::endl;
    return *this;
  }
  const int column = columnNumber(name);
  // columnNumber has cleared the status, so a missing column is reported but leaves the file
  // usable for further reads.
  if (column == 0) {
    std::cerr << "Error : searching column " << name << " in file " << filename_ << " :" << status_ << std::endl;
    fits_report_error(stderr, status_);
    return *this;
  }
  long rows = 0;
  if (fits_get_num_rows(fptr_, &rows, &status_)) {
    report("Error : reading number of rows in table of file ");
    return *this;
  }
  // The header's row count is the file's claim: more rows than its bytes can
  // hold fail as the short read they are, before anything is allocated.
  LONGLONG headStart = 0, dataStart = 0, dataEnd = 0;
  // NAXIS1 of a table is the length of a row in bytes.
  long rowBytes = 0;
  if (fits_get_hduaddrll(fptr_, &headStart, &dataStart, &dataEnd, &status_) ||
      fits_read_key(fptr_, TLONG, "NAXIS1", &rowBytes, nullptr, &status_)) {
    report("Error : reading number of rows in table of file ");
    return *this;
  }
  // Bytes from the start of the table data to the end of the file. A file of 28,800 bytes with
  // data from 5,760 leaves 23,040, enough for 230 rows of 100 bytes.
  const LONGLONG available = fptr_->Fptr->logfilesize - dataStart;
  // Dividing avoids an overflow of rows times row length, and a row length of 0 is taken as 1 to
  // avoid dividing by zero.
  if (rows > 0 && (available <= 0 || rows > available / std::max(rowBytes, 1L))) {
    status_ = END_OF_FILE;
    report("Error : reading values from column " + name + " in file ");
    return *this;
  }
  try {
    values.resize(static_cast<std::size_t>(rows < 0 ? 0 : rows));
  } catch (const std::exception&) {
    // A crafted row count must not end the program.
    status_ = MEMORY_ALLOCATION;
    report("Error : reading values from column " + name + " in file ");
    return *this;
  }
  if (values.empty()) return *this;
  int anynull = 0;
  // The null pointer asks CFITSIO for no null checking.
  if (fits_read_col(fptr_, code, column, 1, 1, static_cast<LONGLONG>(values.size()), nullptr, values.data(), &anynull,
                    &status_)) {
    report("Error : reading values from column " + name + " in file ");
  }
  return *this;
}

// Looks for a name among HDUs of any type; version 0 means EXTVER is ignored. If nothing matches,
// the error stays in status_ and later reads and writes are refused.
FitsFile& FitsFile::moveTo(const std::string& name) {
  if (!fptr_) {
    std::cerr << "Error moving to extension, " << filename_ << " is closed" << std::endl;
    return *this;
  }
  // Called on a bad file CFITSIO does nothing and the message repeats the earlier status.
  if (fits_movnam_hdu(fptr_, ANY_HDU, const_cast<char*>(name.c_str()), 0, &status_)) {
    report("Error : moving to extension " + name + " in file ");
  }
  return *this;
}

// Gives the column's number, counted from 1, or 0 if there is none. It clears status_ so that a
// failed search does not spoil the file; the column readers and writers run guard first, so no
// earlier error gets wiped here.
int FitsFile::columnNumber(const std::string& name) {
  if (!fptr_) return 0;
  int column = 0;
  fits_get_colnum(fptr_, CASEINSEN, const_cast<char*>(name.c_str()), &column, &status_);
  // Several matches: CFITSIO gives the first one with its not-unique status.
  const int result = (status_ == 0 || status_ == COL_NOT_UNIQUE) ? column : 0;
  status_ = 0;
  return result;
}

// Adds the cards of the current HDU to header, keeping the values already there under other keys.
// Cards that cannot be read or parsed are reported and skipped, with status_ cleared each time so
// that the next card is still tried.
FitsFile& FitsFile::readHeader(FitsHeader& header) {
  if (!guard("Error reading header, ")) return *this;
  char card[FLEN_CARD] = {0};
  // Record 0 reads no card; it moves back to the start of the header.
  if (fits_read_record(fptr_, 0, card, &status_)) {
    std::cerr << "Error reseting the fits pointer to the beginning of the header for file " << filename_ << " :"
              << status_ << std::endl;
    fits_report_error(stderr, status_);
    status_ = 0;
  }
  // The header's own card count bounds the loop even if a card keeps failing.
  int keys = 0;
  int more = 0;
  int spaceStatus = 0;
  // If the count cannot be had, a large fixed bound still ends the loop.
  if (fits_get_hdrspace(fptr_, &keys, &more, &spaceStatus)) keys = 1 << 20;
  for (int number = 1; number <= keys + 1; ++number) {
    if (fits_read_record(fptr_, number, card, &status_)) {
      if (status_ == KEY_OUT_BOUNDS) break;
      std::cerr << "Error reading keyword from file " << filename_ << " :" << status_ << std::endl;
      fits_report_error(stderr, status_);
      status_ = 0;
      continue;
    }
    // These classes describe the layout, compression, scaling, name and checksum of this HDU, or
    // are comments. Carried along and written to another image, they could contradict the one
    // CFITSIO creates there.
    switch (fits_get_keyclass(card)) {
      case TYP_STRUC_KEY: case TYP_CMPRS_KEY: case TYP_SCAL_KEY:
      case TYP_HDUID_KEY: case TYP_CKSUM_KEY: case TYP_COMM_KEY:
        continue;
      default:
        break;
    }
    char name[FLEN_KEYWORD] = {0};
    int length = 0;
    if (fits_get_keyname(card, name, &length, &status_)) {
      std::cerr << "Error parsing keyword from file " << filename_ << " card : " << card << " : " << status_ << std::endl;
      fits_report_error(stderr, status_);
      status_ = 0;
      continue;
    }
    char value[FLEN_VALUE] = {0};
    char comment[FLEN_COMMENT] = {0};
    if (fits_parse_value(card, value, comment, &status_)) {
      std::cerr << "Error parsing value from file " << filename_ << " card : " << card << " : " << status_ << std::endl;
      fits_report_error(stderr, status_);
      status_ = 0;
      continue;
    }
    const std::string text = cardValueText(value);
    // Cards with an empty value are not stored.
    if (!text.empty()) header.set(name, text, comment);
  }
  status_ = 0;
  return *this;
}

// The header holds texts, so the card type is chosen from how a value looks: "171" becomes an
// integer, "0.6" a real, "007" a string and a blank value a card without value. An existing card
// of that key is replaced.
FitsFile& FitsFile::writeHeader(const FitsHeader& header) {
  if (!guard("Error writing header, ")) return *this;
  for (const auto& [key, value] : header.values()) {
    const std::string comment = header.comment(key);
    char* keyText = const_cast<char*>(key.c_str());
    char* commentText = const_cast<char*>(comment.c_str());
    const std::string number = trimmed(value, " \t");
    if (number.empty()) {
      fits_update_key_null(fptr_, keyText, commentText, &status_);
    } else if (isIntegerText(number)) {
      // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE would be
      // taken for a new one.
      errno = 0;
      LONGLONG integer = std::strtoll(number.c_str(), nullptr, 10);
      if (errno == ERANGE) {
        // A number too large for 64 bits, such as one of twenty nines, is written as text and
        // keeps its digits.
        fits_update_key(fptr_, TSTRING, keyText, const_cast<char*>(value.c_str()), commentText, &status_);
      } else {
        fits_update_key(fptr_, TLONGLONG, keyText, &integer, commentText, &status_);
      }
    } else if (isRealText(number) && std::isfinite(std::strtod(number.c_str(), nullptr))) {
      // Finite here: "1e999" looks like a real but converts to infinity, so it takes the text
      // branch below.
      double real = std::strtod(number.c_str(), nullptr);
      fits_update_key(fptr_, TDOUBLE, keyText, &real, commentText, &status_);
    } else {
      fits_update_key(fptr_, TSTRING, keyText, const_cast<char*>(value.c_str()), commentText, &status_);
    }
    if (status_) {
      std::cerr << "Error : writing keyword " << key << " to file " << filename_ << " :" << status_ << std::endl;
      fits_report_error(stderr, status_);
      // One bad card does not stop the others or the pixels that writeImage writes after them.
      status_ = 0;
    }
  }
  return *this;
}

// The template bodies live in this unit, so other units can link against just the types listed
// here. Using a further pixel or column type needs a line of its own.
template FitsFile& FitsFile::readImage<unsigned>(std::unique_ptr<unsigned[]>&, unsigned&, unsigned&, unsigned);
template FitsFile& FitsFile::readImage<double>(std::unique_ptr<double[]>&, unsigned&, unsigned&, double);
template FitsFile& FitsFile::readImage<unsigned>(PixelBuffer<unsigned>&, unsigned&, unsigned&, unsigned);
template FitsFile& FitsFile::readImage<double>(PixelBuffer<double>&, unsigned&, unsigned&, double);
template FitsFile& FitsFile::writeImage<unsigned>(const unsigned*, unsigned, unsigned, int, const std::string&,
                                                  std::initializer_list<const FitsHeader*>);
template FitsFile& FitsFile::writeImage<double>(const double*, unsigned, unsigned, int, const std::string&,
                                                std::initializer_list<const FitsHeader*>);
template FitsFile& FitsFile::readColumn<int>(const std::string&, std::vector<int>&);
template FitsFile& FitsFile::readColumn<unsigned>(const std::string&, std::vector<unsigned>&);
template FitsFile& FitsFile::readColumn<double>(const std::string&, std::vector<double>&);

}  // namespace solarimage
