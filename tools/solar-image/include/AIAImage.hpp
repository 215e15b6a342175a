#pragma once
// SDO/AIA image: radius RSUN_OBS / CDELT1 (R_SUN only as fallback), date T_OBS first.

#include <string>
#include <vector>

#include "EUVImage.hpp"
#include "FitsHeader.hpp"

namespace solarimage {

class AIAImage : public EUVImage {
public:
  AIAImage();
  ~AIAImage() override;

  std::string instrument() const override { return "AIA"; }
  void enhanceContrast() override;
  std::vector<uint8_t> colorTable() const override;
  void loadHeaderFields() override;
  void storeHeaderFields() override;

  // The header names this instrument (INSTRUME contains "AIA").
  static bool isAIA(const FitsHeader& header);
};

}  // namespace solarimage
