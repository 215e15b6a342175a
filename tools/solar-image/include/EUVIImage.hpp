#pragma once
// STEREO/SECCHI EUVI image: radius RSUN in arcseconds.

#include <string>
#include <vector>

#include "EUVImage.hpp"
#include "FitsHeader.hpp"

namespace solarimage {

class EUVIImage : public EUVImage {
public:
  EUVIImage();
  ~EUVIImage() override;

  std::string instrument() const override { return "EUVI"; }
  std::vector<uint8_t> colorTable() const override;
  void loadHeaderFields() override;
  void storeHeaderFields() override;

  // The header names this instrument (DETECTOR contains "EUVI").
  static bool isEUVI(const FitsHeader& header);
};

}  // namespace solarimage
