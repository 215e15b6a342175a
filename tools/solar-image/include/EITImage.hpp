#pragma once
// SOHO/EIT image: radius SOLAR_R in pixels, roll from SC_ROLL when no matrix is given;
// negative pixels become null on loading.

#include <string>
#include <vector>

#include "EUVImage.hpp"
#include "FitsHeader.hpp"

namespace solarimage {

class EITImage : public EUVImage {
public:
  EITImage();
  ~EITImage() override;

  std::string instrument() const override { return "EIT"; }
  std::vector<double> defaultALCParameters() const override;
  void enhanceContrast() override;
  std::vector<uint8_t> colorTable() const override;
  void loadHeaderFields() override;
  void storeHeaderFields() override;

  // The header names this instrument (INSTRUME contains "EIT").
  static bool isEIT(const FitsHeader& header);
};

}  // namespace solarimage
