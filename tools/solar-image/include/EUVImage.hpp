#pragma once
// Solar intensity image of one channel of an instrument: wavelength, exposure
// time, the annulus limb-correction parameters and the preprocessing chain
// that holemask runs on its statistics images. Base of the instrument classes.

#include <cstdint>
#include <string>
#include <vector>

#include "SunImage.hpp"

namespace solarimage {

class EUVImage : public SunImage<double> {
public:
  explicit EUVImage(unsigned width = 0, unsigned height = 0);
  EUVImage(const EUVImage&) = default;
  EUVImage& operator=(const EUVImage&) = default;
  ~EUVImage() override;

  double wavelength() const { return wavelength_; }
  double exposureTime() const { return exposureTime_; }
  const std::vector<double>& getALCParameters() const { return alcParameters_; }

  std::string label() const override;
  void loadHeaderFields() override;
  void storeHeaderFields() override;

  virtual double alcMinRadius() const;
  virtual double alcMaxRadius() const;
  // Instrument and wavelength, e.g. "AIA_193".
  virtual std::string channel() const;
  virtual std::vector<double> defaultALCParameters() const;
  // Fewer than four values end the program.
  virtual void setALCParameters(const std::vector<double>& values);
  virtual void enhanceContrast();
  // RGB byte triples, red first.
  virtual std::vector<uint8_t> colorTable() const;

  // Comma-separated steps such as "NAR=0.95,ALC,DivMedian"; unknown steps and
  // missing values end the program with exit code 1.
  void applyPreprocessing(const std::string& steps);

protected:
  // Wavelength truncated to an integer for names and table choices.
  long wavelengthNumber() const;
  // Steps shared by the instrument loaders, in the loaders' order.
  // WAVELNTH (which must exist: absent, the header's error is thrown) and EXPTIME (else 1).
  void loadWavelengthAndExposure();
  // Sun radius in pixels; a missing radius ends the program.
  void setRadiusOrExit(bool found, double pixels);
  // WAVELNTH when asked, EXPTIME, then the observer geometry (CUNIT when asked).
  enum class Wavelength { store, omit };
  void storeCommon(Wavelength wavelength, AxisUnits units);
  // CROTA2 and SC_ROLL, rewritten only when the header already holds them.
  void storeRollKeys();

  double wavelength_;
  double exposureTime_ = 1.0;
  std::vector<double> alcParameters_;
};

// Scales the rim of the disk between inner and outer (fractions of the radius)
// so that each 2-pixel ring's mean matches the inner disk's median, faded in and
// out by the image's four ALC parameters. Parameters that leave no ring or no
// inner disk end the program with exit code 1.
void annulusLimbCorrection(EUVImage& image, double outerFraction, double innerFraction);

// Colour table helpers shared by the instrument classes.
namespace colortables {
// The base table: black, cyan, blue, magenta, red in four linear segments.
std::vector<uint8_t> base();
// count triples from black through the tint to white.
std::vector<uint8_t> tinted(uint8_t r, uint8_t g, uint8_t b, unsigned count = 256);
}  // namespace colortables

}  // namespace solarimage
