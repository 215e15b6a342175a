#pragma once
// The one door of the tools to FITS files: one CFITSIO handle, 2-D images
// (optionally Rice tile-compressed), headers and binary tables.
//
// Only opening throws. Every other operation reports its failure as one line on
// the error stream plus CFITSIO's report, leaves the status in the object and
// returns the object, so callers chain calls and test isGood() afterwards.
// A call made while the status is not 0 refuses to act.
//
// Paths are taken literally (no CFITSIO extended file-name syntax), so names
// such as "-", "!x" or "a.fits[1]" are ordinary files.

#include <fitsio.h>

#include <ctime>
#include <initializer_list>
#include <memory>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "Coordinates.hpp"
#include "PixelBuffer.hpp"

namespace solarimage {

class FitsHeader;

class FitsFile {
public:
  // Mode bits; callers combine them.
  static constexpr int read = 0;
  static constexpr int create = 1;
  static constexpr int overwrite = 1;
  static constexpr int update = 2;
  static constexpr int compress = 4;

  // Opens the file (see open); throws what open throws.
  explicit FitsFile(const std::string& path, int mode = read);
  ~FitsFile();  // closes; a failing close is reported
  FitsFile(const FitsFile&) = delete;
  FitsFile& operator=(const FitsFile&) = delete;
  FitsFile(FitsFile&&) = delete;
  FitsFile& operator=(FitsFile&&) = delete;

  // create: replaces any file at the path with a new empty FITS file.
  // read/update: opens an existing file (read-only or read-write) at its first
  // image HDU; never creates or removes anything. Throws std::runtime_error.
  void open(const std::string& path, int mode = read);

  // Flushes and closes the file. True only when the status was good, the
  // close succeeded and a file opened for writing holds every byte up to the
  // end of its last HDU, so a caller can report success only for data on disk.
  // Afterwards the object is closed (further operations print their
  // closed-message) and status() tells the first failure: the earlier one, or
  // the close's own (WRITE_ERROR for a file left short).
  bool close();

  bool isGood() const { return status_ == 0; }
  int status() const { return status_; }
  const std::string& fileName() const { return filename_; }
  bool isOpen() const { return fptr_ != nullptr; }

  // CFITSIO's type of the current HDU (0 image, 1 ASCII table, 2 binary table), -1 on failure.
  int hduType();

  // True when the current image's pixels are floating point, scaled integers
  // (BSCALE, BZERO) whose values need not be whole included.
  bool holdsFractions();

  // T = unsigned or double. Allocates width x height elements into pixels
  // (or reuses pixels when they hold that many already, width x height before
  // the call); undefined FITS pixels arrive as nullvalue. Leaves pixels, width and height
  // unchanged when the parameters cannot be read, the image is not 2-D or too large.
  template <class T>
  FitsFile& readImage(std::unique_ptr<T[]>& pixels, unsigned& width, unsigned& height, T nullvalue);
  template <class T>
  FitsFile& readImage(PixelBuffer<T>& pixels, unsigned& width, unsigned& height, T nullvalue);

  // T = unsigned or double. Mode: update writes into the current image HDU,
  // compress creates a Rice-compressed HDU. A non-empty name becomes EXTNAME.
  // The headers' cards (as writeHeader writes them, header after header) go in
  // before the pixels, so the data unit is written once, in its final place.
  template <class T>
  FitsFile& writeImage(const T* pixels, unsigned width, unsigned height, int mode = 0, const std::string& name = "",
                       std::initializer_list<const FitsHeader*> headers = {});

  // Appends a binary-table HDU with EXTNAME name and no columns; it becomes current.
  FitsFile& createTable(const std::string& name, unsigned rows = 0);

  // One column of the current table, one row per value from row 1. With mode
  // overwrite a column of the same name is replaced in place.
  FitsFile& writeColumn(const std::string& name, const std::vector<unsigned>& values, int mode = 0);
  FitsFile& writeColumn(const std::string& name, const std::vector<double>& values, int mode = 0);
  FitsFile& writeColumn(const std::string& name, const std::vector<std::string>& values, int mode = 0);
  // Two columns "X"+name and "Y"+name holding the 1-based positions.
  FitsFile& writeColumn(const std::string& name, const std::vector<PixLoc>& values, int mode = 0);
  FitsFile& writeColumn(const std::string& name, const std::vector<RealPixLoc>& values, int mode = 0);

  // T = int, unsigned or double: every row of the named column of the current table.
  template <class T>
  FitsFile& readColumn(const std::string& name, std::vector<T>& values);

  // Moves to the first HDU of any type with that EXTNAME.
  FitsFile& moveTo(const std::string& name);

  // 1-based number of the column whose name matches without regard to case, 0
  // when none. Always leaves the status at 0.
  int columnNumber(const std::string& name);

  // Copies the value cards of the current HDU into the header (structural,
  // compression, scaling, HDU-id, checksum and commentary cards are skipped).
  FitsFile& readHeader(FitsHeader& header);

  // Writes every keyword of the header into the current HDU, replacing cards
  // of the same name. A value is written as a number only when the whole text
  // is a number; an empty value as an undefined value; anything else as a string.
  FitsFile& writeHeader(const FitsHeader& header);

private:
  bool guard(const char* closedMessage);
  void report(const std::string& message);
  FitsFile& insertColumn(const std::string& name, const std::string& tform, int code, void* data, std::size_t count,
                         int mode);
  template <class T>
  FitsFile& writeNumericColumn(const std::string& name, const std::vector<T>& values, int mode);
  template <class T, class Buffer>
  FitsFile& readImageInto(Buffer& pixels, unsigned& width, unsigned& height, T nullvalue);

  std::string filename_;
  fitsfile* fptr_ = nullptr;
  int status_ = 0;
  bool writable_ = false;
};

// CFITSIO data-type code of an element type; 0 for an unknown type.
template <class T>
constexpr int fitsDataTypeCode() {
  using U = std::remove_cv_t<T>;
  if constexpr (std::is_same_v<U, double>) return TDOUBLE;
  else if constexpr (std::is_same_v<U, float>) return TFLOAT;
  else if constexpr (std::is_same_v<U, long> || std::is_same_v<U, unsigned long>) return TLONG;
  else if constexpr (std::is_same_v<U, short> || std::is_same_v<U, unsigned short>) return TSHORT;
  else if constexpr (std::is_same_v<U, int> || std::is_same_v<U, unsigned>) return TINT;
  else if constexpr (std::is_same_v<U, char> || std::is_same_v<U, signed char>) return TBYTE;
  else if constexpr (std::is_same_v<U, char*> || std::is_same_v<U, const char*>) return TSTRING;
  else return 0;
}

// Readable element-type name for messages.
template <class T>
const char* fitsTypeName() {
  using U = std::remove_cv_t<T>;
  if constexpr (std::is_same_v<U, double>) return "double";
  else if constexpr (std::is_same_v<U, float>) return "float";
  else if constexpr (std::is_same_v<U, int>) return "int";
  else if constexpr (std::is_same_v<U, unsigned>) return "unsigned int";
  else return typeid(T).name();
}

void printUnknownFitsType(const char* typeName);

// fitsDataTypeCode, printing "Error: unknown Fits data type for type <name>" for an unknown type.
template <class T>
int fitsDataType() {
  constexpr int code = fitsDataTypeCode<T>();
  if (code == 0) printUnknownFitsType(fitsTypeName<T>());
  return code;
}

int fitsBitpix(int datatype);          // BITPIX of a data-type code (-64 with a message when unknown)
std::string fitsTForm(int datatype);   // binary-table letter ("A" with a message when unknown)

// FITS date text (ISO form or the old dd/mm/yy form) to Unix seconds, as UTC,
// fractions cut off. -1 with a message when CFITSIO refuses the text.
std::time_t isoDateToTime(const std::string& text);

}  // namespace solarimage
