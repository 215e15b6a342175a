#pragma once
// GOES-R SUVI image: PC matrix only, radius RSUN_OBS taken as pixels.

#include <string>
#include <vector>

#include "EUVImage.hpp"
#include "FitsHeader.hpp"

namespace solarimage {

class SUVIImage : public EUVImage {
public:
  SUVIImage();
  ~SUVIImage() override;

  std::string instrument() const override { return "SUVI"; }
  std::vector<uint8_t> colorTable() const override { return {}; }
  void loadHeaderFields() override;
  void storeHeaderFields() override;

  // The header names this instrument (INSTRUME contains "GOES-R").
  static bool isSUVI(const FitsHeader& header);
};

}  // namespace solarimage
