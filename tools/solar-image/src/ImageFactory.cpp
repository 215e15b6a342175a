#include "ImageFactory.hpp"

#include <cstdlib>
#include <exception>
#include <iostream>

#include "AIAImage.hpp"
#include "EITImage.hpp"
#include "EUVIImage.hpp"
#include "FitsFile.hpp"
#include "FitsHeader.hpp"
#include "HMIImage.hpp"
#include "SUVIImage.hpp"
#include "SWAPImage.hpp"
#include "Utilities.hpp"

namespace solarimage {

namespace {

[[noreturn]] void cannotRead(const std::string& path)
{
  std::cerr << "Error: Cannot read file " << path << std::endl;
  std::exit(1);
}

void requireFile(const std::string& path)
{
  if (!isFile(path)) {
    std::cerr << "Error: Cannot find file " << path << std::endl;
    std::exit(1);
  }
}

std::unique_ptr<FitsFile> openOrExit(const std::string& path)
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
void readOrExit(SunImage<T>& image, FitsFile& file, const std::string& path)
{
  image.readFits(file);
  if (!file.isGood() || image.numberPixels() == 0) cannotRead(path);
}

std::unique_ptr<EUVImage> imageForType(const std::string& type)
{
  if (type == "EIT") return std::make_unique<EITImage>();
  if (type == "EUVI") return std::make_unique<EUVIImage>();
  if (type == "AIA") return std::make_unique<AIAImage>();
  if (type == "SWAP") return std::make_unique<SWAPImage>();
  if (type == "HMI") return std::make_unique<HMIImage>();
  return nullptr;
}

std::unique_ptr<EUVImage> imageForHeader(const FitsHeader& header, const std::string& path)
{
  if (EITImage::isEIT(header)) return std::make_unique<EITImage>();
  if (EUVIImage::isEUVI(header)) return std::make_unique<EUVIImage>();
  if (AIAImage::isAIA(header)) return std::make_unique<AIAImage>();
  if (SWAPImage::isSWAP(header)) return std::make_unique<SWAPImage>();
  if (HMIImage::isHMI(header)) return std::make_unique<HMIImage>();
  if (SUVIImage::isSUVI(header)) return std::make_unique<SUVIImage>();
  std::cerr << "Error: Unknown instrument for " << path << std::endl;
  return std::make_unique<EUVImage>(0, 0);
}

}  // namespace

std::unique_ptr<ColorMap> readColorMap(const std::string& path)
{
  requireFile(path);
  auto map = std::make_unique<ColorMap>(0, 0);
  std::unique_ptr<FitsFile> file = openOrExit(path);
  readOrExit(*map, *file, path);
  return map;
}

std::unique_ptr<EUVImage> readInstrumentImage(const std::string& type, const std::string& path)
{
  requireFile(path);
  std::unique_ptr<FitsFile> file = openOrExit(path);
  std::unique_ptr<EUVImage> image = imageForType(type);
  if (!image) {
    FitsHeader header;
    file->readHeader(header);
    if (!file->isGood()) cannotRead(path);
    image = imageForHeader(header, path);
  }
  readOrExit(*image, *file, path);
  return image;
}

}  // namespace solarimage
