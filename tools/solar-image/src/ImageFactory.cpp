/*
 * Turns the path of a FITS file into a loaded class map or solar image. Both public readers check
 * that the file exists, open it, and read its pixels into an object they hand to the caller. For
 * instrument images the concrete class comes from one table, searched first by the caller's type
 * name and then by the file's header. Failures along the way end in a SolarImageError that names
 * the path.
 */
#include "ImageFactory.hpp"

#include <algorithm>
#include <cmath>
#include <exception>
#include <iostream>
#include <limits>

#include "AIAImage.hpp"
#include "EITImage.hpp"
#include "EUVIImage.hpp"
#include "FitsFile.hpp"
#include "FitsHeader.hpp"
#include "HMIImage.hpp"
#include "SUVIImage.hpp"
#include "SWAPImage.hpp"
#include "SolarImageError.hpp"
#include "Utilities.hpp"

namespace solarimage {

namespace {

// Every instrument the library reads, in the order in which a header is
// tried; byType says whether a type name given by the caller picks it.
struct Instrument {
  const char* name;
  bool (*recognises)(const FitsHeader& header);
  std::unique_ptr<EUVImage> (*make)();
  // When false, the name alone selects nothing: asking for "SUVI" falls through to the header
  // tests.
  bool byType;
};

template <class I>
std::unique_ptr<EUVImage> make() {
  return std::make_unique<I>();
}

// The first entry whose test accepts the header wins, so reordering can change the class chosen.
const Instrument kInstruments[] = {
    {"EIT", EITImage::isEIT, make<EITImage>, true},
    {"EUVI", EUVIImage::isEUVI, make<EUVIImage>, true},
    {"AIA", AIAImage::isAIA, make<AIAImage>, true},
    {"SWAP", SWAPImage::isSWAP, make<SWAPImage>, true},
    {"HMI", HMIImage::isHMI, make<HMIImage>, true},
    {"SUVI", SUVIImage::isSUVI, make<SUVIImage>, false},
};

[[noreturn]] void cannotRead(const std::string& path) { throw SolarImageError("Error: Cannot read file " + path); }

void requireFile(const std::string& path)
{
  if (!isFile(path)) throw SolarImageError("Error: Cannot find file " + path);
}

// The underlying reason goes to stderr only; the exception that callers see carries just the path.
std::unique_ptr<FitsFile> openOrRefuse(const std::string& path)
{
  try {
    return std::make_unique<FitsFile>(path, FitsFile::read);
  } catch (const std::exception& e) {
    std::cerr << e.what() << std::endl;
    cannotRead(path);
  }
}

// Statistics and cleaning would otherwise run on pixels that were never read.
template <class T>
void readOrRefuse(SunImage<T>& image, FitsFile& file, const std::string& path)
{
  image.readFits(file);
  if (!file.isGood() || image.numberPixels() == 0) cannotRead(path);
}

// The match is exact and case-sensitive. A null result is no error but tells the caller to try the
// header.
std::unique_ptr<EUVImage> imageForType(const std::string& type)
{
  for (const Instrument& i : kInstruments)
    if (i.byType && type == i.name) return i.make();
  return nullptr;
}

std::unique_ptr<EUVImage> imageForHeader(const FitsHeader& header, const std::string& path)
{
  for (const Instrument& i : kInstruments)
    if (i.recognises(header)) return i.make();
  std::cerr << "Error: Unknown instrument for " << path << std::endl;
  // An unrecognised header is not fatal: the pixels are still read, into the plain base class.
  return std::make_unique<EUVImage>(0, 0);
}

// A class map read from floating-point pixels would have its fractions cut
// off silently; such a file holds an image, not classes.
void requireWholeClasses(FitsFile& file, const std::string& path)
{
  if (!file.holdsFractions()) return;
  Image<double> values;
  // Read a second time as double, since the map already filled can no longer show lost fractions.
  values.readFits(file);
  constexpr double largest = std::numeric_limits<unsigned>::max();
  for (unsigned i = 0; i < values.numberPixels(); ++i) {
    const double v = values.pixel(std::size_t(i));
    // Written as a negated condition so that NaN, which fails every comparison, is refused too.
    // 3.0 passes; 2.5 fails because its floor is 2, and -1 fails the lower bound.
    if (!(v >= 0 && v <= largest && v == std::floor(v)))
      throw SolarImageError("Error: " + path + " is not a class map: its pixels are not whole class numbers");
  }
}

}  // namespace

std::unique_ptr<ColorMap> readColorMap(const std::string& path)
{
  requireFile(path);
  auto map = std::make_unique<ColorMap>(0, 0);
  std::unique_ptr<FitsFile> file = openOrRefuse(path);
  readOrRefuse(*map, *file, path);
  requireWholeClasses(*file, path);
  return map;
}

std::unique_ptr<EUVImage> readInstrumentImage(const std::string& type, const std::string& path)
{
  requireFile(path);
  std::unique_ptr<FitsFile> file = openOrRefuse(path);
  std::unique_ptr<EUVImage> image = imageForType(type);
  if (!image) {
    FitsHeader header;
    file->readHeader(header);
    // Must precede the instrument tests, which would otherwise judge a header that failed to load.
    if (!file->isGood()) cannotRead(path);
    image = imageForHeader(header, path);
  }
  readOrRefuse(*image, *file, path);
  return image;
}

}  // namespace solarimage
