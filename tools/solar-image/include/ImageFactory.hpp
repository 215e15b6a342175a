#pragma once
// From a path to a ready image. Both functions throw a SolarImageError when
// the file is missing or cannot be read; neither returns an empty result.

#include <memory>
#include <string>

#include "ColorMap.hpp"
#include "EUVImage.hpp"
#include "SolarImageError.hpp"

namespace solarimage {

// Also refused: a map whose pixels are not whole class numbers (a
// floating-point image with fractions, negative or non-finite values).
std::unique_ptr<ColorMap> readColorMap(const std::string& path);

// type "EIT", "EUVI", "AIA", "SWAP" or "HMI" picks the class; any other text has
// the header decide (EIT, EUVI, AIA, SWAP, HMI, SUVI in that order), falling
// back to a plain EUVImage.
std::unique_ptr<EUVImage> readInstrumentImage(const std::string& type, const std::string& path);

}  // namespace solarimage
