#pragma once
// PROBA2/SWAP image: radius RSUN_ARC in arcseconds.

#include <string>
#include <vector>

#include "EUVImage.hpp"
#include "FitsHeader.hpp"

namespace solarimage {

class SWAPImage : public EUVImage {
public:
  SWAPImage();
  ~SWAPImage() override;

  std::vector<double> defaultALCParameters() const override;
  void loadHeaderFields() override;
  void storeHeaderFields() override;

  // The header names this instrument (INSTRUME contains "SWAP").
  static bool isSWAP(const FitsHeader& header);
};

}  // namespace solarimage
