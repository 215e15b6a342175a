#pragma once
// SDO/HMI magnetogram or continuum image at the fixed 6173 Å line.

#include <string>
#include <vector>

#include "EUVImage.hpp"
#include "FitsHeader.hpp"

namespace solarimage {

class HMIImage : public EUVImage {
public:
  HMIImage();
  ~HMIImage() override;

  // "HMI", "HMI_MAGNETOGRAM", "HMI_CONTINUUM" or "HMI_" and the CONTENT value.
  std::string instrument() const override;
  std::string label() const override;
  std::string channel() const override { return instrument(); }
  std::vector<double> defaultALCParameters() const override;
  void enhanceContrast() override;
  void loadHeaderFields() override;
  void storeHeaderFields() override;

  // The header names this instrument (INSTRUME contains "HMI").
  static bool isHMI(const FitsHeader& header);
};

}  // namespace solarimage
