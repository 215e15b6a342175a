// Header tables of the six instrument classes: where each instrument keeps its
// date, radius and pointing, how it is written back, contrast and colour tables.

#include <cmath>
#include <iostream>

#include "AIAImage.hpp"
#include "EITImage.hpp"
#include "EUVIImage.hpp"
#include "HMIImage.hpp"
#include "SUVIImage.hpp"
#include "SWAPImage.hpp"
#include "SolarEphemeris.hpp"

namespace solarimage {

namespace {

// The match is a case-sensitive substring, so a longer value such as "AIA_3" still counts as AIA.
// Testing has() first means get() runs only on a key that is present, and a header without the key
// simply gives false.
bool headerContains(const FitsHeader& header, const char* key, const char* text)
{
  return header.has(key) && header.get(key).find(text) != std::string::npos;
}

}  // namespace

// ---- EIT ------------------------------------------------------------------

EITImage::EITImage() : EUVImage(0, 0) { alcParameters_ = EITImage::defaultALCParameters(); }
EITImage::~EITImage() = default;

bool EITImage::isEIT(const FitsHeader& header) { return headerContains(header, "INSTRUME", "EIT"); }

// The point after each 100 forces floating division; 80 / 100 in integers would be 0. The four
// values come out as 0.80, 0.95, 1.07 and 1.12.
std::vector<double> EITImage::defaultALCParameters() const { return {80 / 100., 95 / 100., 107 / 100., 112 / 100.}; }

// The order of the steps matters. The date must be set before loadB0() and loadDistance(), which
// can fall back on an ephemeris for that date, and CDELT before loadMatrix(), because PC entries
// and roll angles are scaled by it as they are stored.
void EITImage::loadHeaderFields()
{
  double* px = data();
  // Negative pixels become null here, at load time, so that later steps such as enhanceContrast()
  // can tell them from real intensities.
  for (unsigned i = 0; i < numberPixels_; ++i) {
    if (px[i] < 0) px[i] = nullvalue_;
  }
  loadWavelengthAndExposure();
  loadSunCenter();
  if (header.has("DATE_OBS")) wcs.setDateObs(header.get("DATE_OBS"));
  else wcs.setDateObs(header.get("DATE-OBS"));
  loadCType();
  loadCDelt();
  loadB0(B0Keys::all);
  loadLongitudes(CarringtonLongitude::load);
  // The ephemeris gives the distance from Earth to the Sun. The instrument observes from near the
  // L1 point, about one percent closer, hence the 0.99. The lambda reads wcs.dateObsTime, so the
  // date has to be loaded by now.
  loadDistance([this] { return 0.99 * sunDistance(wcs.dateObsTime); });
  loadMatrix({"CROTA2", "SC_ROLL"});
  // SOLAR_R is already in pixels, so it is used without dividing by CDELT1. The 0 only fills the
  // argument when the key is absent; the flag beside it says whether the value counts.
  setRadiusOrExit(header.has("SOLAR_R"), header.has("SOLAR_R") ? header.get<double>("SOLAR_R") : 0);
}

void EITImage::storeHeaderFields()
{
  storeCommon(Wavelength::store, AxisUnits::omit);
  header.set("DATE_OBS", wcs.dateObs);
  header.set("SOLAR_R", wcs.sunRadius);
  storeRollKeys();
}

// The square root is applied after the base class's contrast step, so it works on that step's
// output. Null pixels are left as they are, and so are zero and negative ones, for which a root is
// useless or undefined.
void EITImage::enhanceContrast()
{
  EUVImage::enhanceContrast();
  double* px = data();
  for (unsigned i = 0; i < numberPixels_; ++i) {
    if (px[i] != nullvalue_ && px[i] > 0) px[i] = std::sqrt(px[i]);
  }
}

// The table is chosen by exact wavelength number. Any other wavelength is logged and gives an
// empty vector, so a caller must check for emptiness before indexing.
std::vector<uint8_t> EITImage::colorTable() const
{
  switch (wavelengthNumber()) {
    case 171: return colortables::tinted(70, 110, 200);
    case 195: return colortables::tinted(80, 180, 90);
    case 284: return colortables::tinted(220, 200, 60);
    case 304: return colortables::tinted(230, 90, 40);
    default:
      std::cerr << "Unknow wavelength " << wavelength_ << " for EIT" << std::endl;
      return {};
  }
}

// ---- EUVI -----------------------------------------------------------------

EUVIImage::EUVIImage() : EUVImage(0, 0) { alcParameters_ = EUVIImage::defaultALCParameters(); }
EUVIImage::~EUVIImage() = default;

// DETECTOR is tested rather than INSTRUME because the STEREO telescopes share one instrument name,
// SECCHI, and only the detector tells them apart.
bool EUVIImage::isEUVI(const FitsHeader& header) { return headerContains(header, "DETECTOR", "EUVI"); }

void EUVIImage::loadHeaderFields()
{
  loadWavelengthAndExposure();
  loadSunCenter();
  loadDateObs({"DATE_OBS", "DATE-OBS"});
  loadCType();
  loadCDelt();
  loadB0(B0Keys::all);
  loadLongitudes(CarringtonLongitude::load);
  // A fixed distance, not an ephemeris, so it stands in whether or not the date is known.
  if (header.has("DSUN_OBS")) wcs.setDsunObs(header.get<double>("DSUN_OBS") / 1000000.0);
  else wcs.setDsunObs(149597.870691);
  loadMatrix();
  // RSUN is an angle in arcseconds, so dividing by CDELT1 gives pixels: 970 arcsec at 1.588 arcsec
  // per pixel is about 610.8 pixels. This needs loadCDelt() to have run. storeHeaderFields()
  // multiplies by the same scale to get back.
  setRadiusOrExit(header.has("RSUN"), header.has("RSUN") ? header.get<double>("RSUN") / wcs.cdelt1 : 0);
}

void EUVIImage::storeHeaderFields()
{
  storeCommon(Wavelength::store, AxisUnits::store);
  header.set("DATE_OBS", wcs.dateObs);
  header.set("RSUN", wcs.sunRadius * wcs.cdelt1);
  storeRollKeys();
}

std::vector<uint8_t> EUVIImage::colorTable() const
{
  switch (wavelengthNumber()) {
    case 171: return colortables::tinted(60, 120, 210, 245);
    case 195: return colortables::tinted(70, 170, 100);
    case 284: return colortables::tinted(210, 190, 70);
    case 304: return colortables::tinted(220, 80, 50);
    default:
      std::cerr << "Unknow wavelength " << wavelength_ << " for EUVI" << std::endl;
      return {};
  }
}

// ---- AIA ------------------------------------------------------------------

AIAImage::AIAImage() : EUVImage(0, 0) { alcParameters_ = AIAImage::defaultALCParameters(); }
AIAImage::~AIAImage() = default;

bool AIAImage::isAIA(const FitsHeader& header) { return headerContains(header, "INSTRUME", "AIA"); }

void AIAImage::loadHeaderFields()
{
  loadWavelengthAndExposure();
  loadObserverGeometry();
  // RSUN_OBS follows the image when it is rebinned; R_SUN often does not.
  if (header.has("RSUN_OBS")) setRadiusOrExit(true, header.get<double>("RSUN_OBS") / wcs.cdelt1);
  else setRadiusOrExit(header.has("R_SUN"), header.has("R_SUN") ? header.get<double>("R_SUN") : 0);
  // The header holds metres and wcs holds megametres: 696000000 becomes 696. storeHeaderFields()
  // applies the opposite factor.
  if (header.has("RSUN_REF")) wcs.setSunRadiusMm(header.get<double>("RSUN_REF") / 1000000.0);
}

void AIAImage::storeHeaderFields()
{
  storeCommon(Wavelength::store, AxisUnits::store);
  header.set("T_OBS", wcs.dateObs);
  header.set("R_SUN", wcs.sunRadius);
  header.set("RSUN_REF", wcs.sunRadiusMm * 1000000.0);
  storeRollKeys();
}

// Scales, limits and then compresses the pixels with the one rule that matches the wavelength. At
// 171 with a 2 s exposure, a pixel of 1000 becomes 1000 * 4.99803 / 2 = 2499.0, lies within the
// limits 6.7 to 4026.8, and ends as its square root, about 49.99.
void AIAImage::enhanceContrast()
{
  struct Rule {
    long wavelength;
    double factor;
    bool perExposure;
    double low, high;
    int function;  // 0 none, 1 square root, 2 base-10 logarithm
  };
  // The limits are in units of the scaled pixel, after the factor and before the root or
  // logarithm. Each rule with a root or logarithm has a low limit above 0, which keeps values
  // within the limits inside the function's domain; a new rule should keep to that.
  static constexpr Rule rules[] = {
      {94, 4.99803, true, 1.4150943396226414, 47.16981132075472, 1},
      {131, 6.99685, true, 4.697986577181208, 805.3691275167786, 2},
      {171, 4.99803, true, 6.7114093959731544, 4026.8456375838928, 1},
      {193, 2.9995, true, 54.54545454545454, 2727.272727272727, 2},
      {211, 4.99801, true, 27.27272727272727, 11818.181818181818, 2},
      {304, 4.99941, true, 4.128819157720892, 165.15276630883568, 2},
      {335, 6.99734, true, 1.1784511784511784, 336.70033670033666, 2},
      {1600, 2.99911, true, 0, 200, 0},
      {1700, 1.00026, false, 0, 2500, 0},
      {4500, 1.00026, true, 0, 26000, 0},
  };
  const long wl = wavelengthNumber();
  for (const Rule& rule : rules) {
    if (rule.wavelength != wl) continue;
    // The 1700 rule alone is not divided by the exposure time. Scaling has to come before
    // threshold(), since the limits are given for scaled values.
    mul(rule.perExposure ? rule.factor / exposureTime_ : rule.factor);
    threshold(rule.low, rule.high);
    double* px = data();
    if (rule.function == 1) {
      for (unsigned i = 0; i < numberPixels_; ++i) px[i] = std::sqrt(px[i]);
    } else if (rule.function == 2) {
      for (unsigned i = 0; i < numberPixels_; ++i) px[i] = std::log10(px[i]);
    }
    return;
  }
  // Reached only when no rule matched, because a match returns from inside the loop. The image
  // then gets the general EUV contrast instead of staying untouched.
  std::cerr << "Unknow wavelength " << wavelength_ << " for AIA" << std::endl;
  EUVImage::enhanceContrast();
}

std::vector<uint8_t> AIAImage::colorTable() const
{
  switch (wavelengthNumber()) {
    case 94: return colortables::tinted(60, 200, 140);
    case 131: return colortables::tinted(40, 150, 200);
    case 171: return colortables::tinted(200, 150, 40);
    case 193: return colortables::tinted(190, 120, 60);
    case 211: return colortables::tinted(180, 70, 160);
    case 304: return colortables::tinted(230, 60, 30);
    case 335: return colortables::tinted(50, 90, 190);
    case 1600: return colortables::tinted(200, 200, 80);
    case 1700: return colortables::tinted(230, 140, 90);
    case 4500: return colortables::tinted(200, 190, 130);
    default:
      std::cerr << "Unknow wavelength " << wavelength_ << " for AIA" << std::endl;
      return {};
  }
}

// ---- SWAP -----------------------------------------------------------------

SWAPImage::SWAPImage() : EUVImage(0, 0) { alcParameters_ = SWAPImage::defaultALCParameters(); }
SWAPImage::~SWAPImage() = default;

std::vector<double> SWAPImage::defaultALCParameters() const { return {70 / 100., 75 / 100., 107 / 100., 112 / 100.}; }

bool SWAPImage::isSWAP(const FitsHeader& header) { return headerContains(header, "INSTRUME", "SWAP"); }

void SWAPImage::loadHeaderFields()
{
  loadWavelengthAndExposure();
  loadObserverGeometry({"DATE_OBS", "DATE-OBS"});
  // RSUN_ARC is in arcseconds, so CDELT1 must already be loaded by loadObserverGeometry() for the
  // division to give pixels.
  setRadiusOrExit(header.has("RSUN_ARC"), header.has("RSUN_ARC") ? header.get<double>("RSUN_ARC") / wcs.cdelt1 : 0);
}

void SWAPImage::storeHeaderFields()
{
  storeCommon(Wavelength::store, AxisUnits::store);
  header.set("DATE-OBS", wcs.dateObs);
  header.set("RSUN_ARC", wcs.sunRadius * wcs.cdelt1);
  storeRollKeys();
}

// ---- HMI ------------------------------------------------------------------

HMIImage::HMIImage() : EUVImage(0, 0) { alcParameters_ = HMIImage::defaultALCParameters(); }
HMIImage::~HMIImage() = default;

bool HMIImage::isHMI(const FitsHeader& header) { return headerContains(header, "INSTRUME", "HMI"); }

// Derives the name from CONTENT so that magnetograms and continuum images can be told apart;
// enhanceContrast() compares against the exact string returned here. Other contents are appended
// as they stand, and without the key the name is plain "HMI".
std::string HMIImage::instrument() const
{
  if (!header.has("CONTENT")) return "HMI";
  const std::string content = header.get("CONTENT");
  if (content.find("MAGNETOGRAM") != std::string::npos) return "HMI_MAGNETOGRAM";
  if (content.find("CONTINUUM") != std::string::npos) return "HMI_CONTINUUM";
  return "HMI_" + content;
}

// The qualified call selects SunImage's label, made of telescope, instrument and date, with no
// wavelength in it.
std::string HMIImage::label() const { return SunImage<double>::label(); }

std::vector<double> HMIImage::defaultALCParameters() const { return {0, 0, 0, 0}; }

void HMIImage::loadHeaderFields()
{
  // The wavelength is fixed rather than read, and storeHeaderFields() correspondingly passes
  // Wavelength::omit. A missing EXPTIME counts as 1, which leaves a division by exposure without
  // effect.
  wavelength_ = 6173;
  exposureTime_ = header.has("EXPTIME") ? header.get<double>("EXPTIME") : 1.0;
  loadObserverGeometry({"DATE_OBS", "DATE-OBS"});
  // R_SUN, in pixels, is preferred here, the reverse of the order in AIAImage; RSUN_OBS is only
  // the fallback and needs CDELT1 to turn arcseconds into pixels.
  if (header.has("R_SUN")) setRadiusOrExit(true, header.get<double>("R_SUN"));
  else setRadiusOrExit(header.has("RSUN_OBS"), header.has("RSUN_OBS") ? header.get<double>("RSUN_OBS") / wcs.cdelt1 : 0);
}

void HMIImage::storeHeaderFields()
{
  storeCommon(Wavelength::omit, AxisUnits::store);
  header.set("DATE_OBS", wcs.dateObs);
  header.set("R_SUN", wcs.sunRadius);
  storeRollKeys();
}

void HMIImage::enhanceContrast()
{
  // Only magnetograms are limited. The range is symmetric about 0, so both magnetic polarities get
  // equal room; other HMI images keep their values.
  if (instrument() == "HMI_MAGNETOGRAM") threshold(-30, 30);
}

// ---- SUVI -----------------------------------------------------------------

SUVIImage::SUVIImage() : EUVImage(0, 0) { alcParameters_ = SUVIImage::defaultALCParameters(); }
SUVIImage::~SUVIImage() = default;

// The test looks for the satellite series in INSTRUME, not for the class's own name.
bool SUVIImage::isSUVI(const FitsHeader& header) { return headerContains(header, "INSTRUME", "GOES-R"); }

void SUVIImage::loadHeaderFields()
{
  loadWavelengthAndExposure();
  loadSunCenter();
  loadDateObs({"DATE-OBS"});
  loadCType();
  loadCDelt();
  // Only HGLT_OBS is accepted from the header; without it B0 is computed from the date loaded
  // above. The next call likewise leaves the Carrington longitude at whatever wcs already holds.
  loadB0(B0Keys::hgltObsOnly);
  loadLongitudes(CarringtonLongitude::ignore);
  loadDistance([this] { return sunDistance(wcs.dateObsTime); });
  if (header.has("PC1_1") && header.has("PC1_2") && header.has("PC2_1") && header.has("PC2_2")) {
    wcs.setPC(header.get<double>("PC1_1"), header.get<double>("PC1_2"), header.get<double>("PC2_1"),
              header.get<double>("PC2_2"));
  }
  setRadiusOrExit(header.has("RSUN_OBS"), header.has("RSUN_OBS") ? header.get<double>("RSUN_OBS") : 0);
  if (header.has("RSUN_REF")) wcs.setSunRadiusMm(header.get<double>("RSUN_REF") / 1000000.0);
}

void SUVIImage::storeHeaderFields()
{
  storeCommon(Wavelength::store, AxisUnits::store);
  header.set("DATE-OBS", wcs.dateObs);
  header.set("RSUN_OBS", wcs.sunRadius);
  header.set("RSUN_REF", wcs.sunRadiusMm * 1000000.0);
}

}  // namespace solarimage
