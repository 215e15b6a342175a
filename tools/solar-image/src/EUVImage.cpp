/*
 * Keeps the wavelength and exposure time of a Sun image and changes its pixels by a
 * comma-separated list of steps. applyPreprocessing looks each step up in a fixed table and runs
 * it on the pixels in place, in the order written, so a later step works on the result of the
 * earlier ones. The ALC step hands over to annulusLimbCorrection, which evens out the brightness
 * ring by ring around the limb. Load the header fields first: exposure, pixel scale and Sun
 * geometry feed these steps. Bad steps and radii end in a SolarImageError.
 */
#include "EUVImage.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <limits>
#include <sstream>

#include "SolarEphemeris.hpp"
#include "SolarImageError.hpp"
#include "Utilities.hpp"

namespace solarimage {

// The wavelength starts as NaN, meaning "not known", and wavelengthNumber turns that into 0 until
// a header supplies a value.
EUVImage::EUVImage(unsigned width, unsigned height)
    : SunImage<double>(width, height), wavelength_(std::numeric_limits<double>::quiet_NaN()),
      alcParameters_(EUVImage::defaultALCParameters())
{
}

EUVImage::~EUVImage() = default;

long EUVImage::wavelengthNumber() const
{
  // NaN or huge wavelengths have no integer; give them 0 rather than undefined behaviour.
  if (!std::isfinite(wavelength_) || std::fabs(wavelength_) > 1e15) return 0;
  // The cast cuts towards zero, so 193.7 gives 193.
  return static_cast<long>(wavelength_);
}

std::string EUVImage::label() const
{
  std::string text;
  // Without TELESCOP the label begins directly at the instrument, with no leading blank.
  if (header.has("TELESCOP")) text = header.get("TELESCOP") + " ";
  return text + instrument() + " " + std::to_string(wavelengthNumber()) + "\u00C5 " + wcs.dateObs;
}

void EUVImage::loadHeaderFields()
{
  SunImage<double>::loadHeaderFields();
  // A header without WAVELNTH leaves the present wavelength as it was.
  if (header.has("WAVELNTH")) wavelength_ = header.get<double>("WAVELNTH");
  // A missing exposure time counts as 1, so the DivExpTime step then leaves the pixels unchanged.
  exposureTime_ = header.has("EXPTIME") ? header.get<double>("EXPTIME") : 1.0;
}

// Differs from loadHeaderFields in asking for WAVELNTH without testing for it first, and in
// leaving the base class fields alone.
void EUVImage::loadWavelengthAndExposure()
{
  wavelength_ = header.get<double>("WAVELNTH");
  exposureTime_ = header.has("EXPTIME") ? header.get<double>("EXPTIME") : 1.0;
}

void EUVImage::storeHeaderFields() { SunImage<double>::storeHeaderFields(); }

double EUVImage::alcMinRadius() const { return alcParameters_.at(0); }

double EUVImage::alcMaxRadius() const { return alcParameters_.at(3); }

std::string EUVImage::channel() const { return instrument() + "_" + std::to_string(wavelengthNumber()); }

// Fractions of the Sun's radius, in rising order. The limb correction fades in from 0.70 to 0.95,
// has full weight up to 1.08 and fades out by 1.12.
std::vector<double> EUVImage::defaultALCParameters() const { return {70 / 100., 95 / 100., 108 / 100., 112 / 100.}; }

// More than four values are kept, but the limb correction reads just the first four. On a throw
// the old parameters stay.
void EUVImage::setALCParameters(const std::vector<double>& values)
{
  if (values.size() < 4) throw SolarImageError("Error setting the ALC parameters, at least 4 must be provided.");
  alcParameters_ = values;
}

void EUVImage::enhanceContrast()
{
  // The 1% and 99% points of the pixel values become the lower and upper limit, so a few extreme
  // pixels do not set the range.
  const std::vector<double> limits = percentiles({0.01, 0.99});
  threshold(limits[0], limits[1]);
}

std::vector<uint8_t> EUVImage::colorTable() const { return colortables::base(); }

namespace {

// The largest finite double, passed as upper limit by steps that set a lower one.
constexpr double kLargest = 1.7976931348623157e308;
// The smallest positive normal double, not the most negative one: steps passing it as lower limit
// put that limit just above 0.
constexpr double kSmallestNormal = 2.2250738585072014e-308;

[[noreturn]] void fatal(const std::string& message) { throw SolarImageError(message); }

}  // namespace

namespace {

// What a preprocessing step is given: its value when written "Name=value",
// and the smallest NAR radius so far, which later NAR steps and ALC respect.
struct StepInput {
  const std::string& text;  // the step as written, for messages
  bool hasValue = false;
  double value = 0;
  // Refers to a local of applyPreprocessing, so what one step stores here is seen by the steps
  // after it.
  double& smallestNar;
};

// A step's value: none, one it may take, or one it needs (named in the refusal).
enum class StepValue { none, optional, required };

struct PreprocessingStep {
  const char* name;
  StepValue value;
  const char* valueName;  // for a required value
  // A plain function pointer, so the table's lambdas cannot capture; all they need comes through
  // image and in.
  void (*apply)(EUVImage& image, StepInput& in);
};

}  // namespace

// Runs the steps from left to right. When one is refused, the steps before it have already changed
// the pixels. "NAR=1.1,ALC" cuts at 1.1 and then corrects from 0.70 to min(1.1, 1.12) = 1.1 with
// the default parameters.
void EUVImage::applyPreprocessing(const std::string& steps)
{
  // The lambdas are members' code: they reach the exposure time and the WCS.
  static const PreprocessingStep kSteps[] = {
      {"NAR", StepValue::optional, nullptr,
       [](EUVImage& im, StepInput& in) {
         const double radius = in.hasValue ? in.value : 1;
         // Without a value the disk is cut at 1 again, even after a smaller NAR.
         if (!in.hasValue || radius < in.smallestNar) {
           im.nullifyAboveRadius(radius);
           in.smallestNar = radius;
         }
       }},
      {"ALC", StepValue::none, nullptr,
       [](EUVImage& im, StepInput& in) {
         // The outer edge shrinks to the smallest NAR radius, so the correction does not reach
         // into the part already cut away.
         annulusLimbCorrection(im, std::min(in.smallestNar, im.alcMaxRadius()), im.alcMinRadius());
       }},
      {"DivMedian", StepValue::none, nullptr, [](EUVImage& im, StepInput&) { im.div(im.median()); }},
      {"DivMode", StepValue::none, nullptr, [](EUVImage& im, StepInput&) { im.div(im.mode(0)); }},
      {"DivExpTime", StepValue::none, nullptr, [](EUVImage& im, StepInput&) { im.div(im.exposureTime_); }},
      {"TakeSqrt", StepValue::none, nullptr, [](EUVImage& im, StepInput&) { im.takeSqrt(); }},
      {"TakeLog", StepValue::none, nullptr, [](EUVImage& im, StepInput&) { im.takeLog(); }},
      {"TakeAbs", StepValue::none, nullptr, [](EUVImage& im, StepInput&) { im.takeAbs(); }},
      {"ThrMin", StepValue::required, "threshold",
       [](EUVImage& im, StepInput& in) { im.threshold(in.value, kLargest); }},
      {"ThrMax", StepValue::required, "threshold",
       [](EUVImage& im, StepInput& in) { im.threshold(kSmallestNormal, in.value); }},
      {"ThrMinPer", StepValue::required, "threshold",
       [](EUVImage& im, StepInput& in) { im.threshold(im.percentile(in.value / 100), kLargest); }},
      {"ThrMaxPer", StepValue::required, "threshold",
       [](EUVImage& im, StepInput& in) { im.threshold(kSmallestNormal, im.percentile(in.value / 100)); }},
      {"ThrMinMode", StepValue::none, nullptr, [](EUVImage& im, StepInput&) { im.threshold(im.mode(0), kLargest); }},
      {"ThrMaxMode", StepValue::none, nullptr,
       [](EUVImage& im, StepInput&) { im.threshold(kSmallestNormal, im.mode(0)); }},
      {"Smooth", StepValue::required, "smoothing",
       [](EUVImage& im, StepInput& in) {
         // Divides by the pixel scale and adds 0.5 so that the later cast rounds: 10 at a scale of
         // 2.4 gives 4.67, hence 4. A scale of 0 gives infinity or NaN, refused below because
         // casting it to int is undefined.
         const double width = in.value / im.wcs.cdelt2 + 0.5;
         if (!std::isfinite(width) || width >= 1e6)
           fatal("Error: Invalid smoothing width in preprocessing step " + in.text);
         // A width below 1 (a negative value included) smooths nothing, as for any width up to 1.
         im.binomialSmoothing(width < 1 ? 0 : static_cast<int>(width));
       }},
  };

  // Infinity means no NAR so far, so std::min in the ALC step falls back to the outer ALC radius.
  double smallestNar = std::numeric_limits<double>::infinity();
  for (const std::string& step : split(steps, ',')) {
    const std::vector<std::string> parts = split(step, '=');
    // Blanks before the name are dropped, so "NAR, ALC" works as well as "NAR,ALC".
    const std::string name = parts.empty() ? std::string() : ltrim(parts[0]);
    StepInput in{step, parts.size() > 1, 0, smallestNar};
    // A value given to a step that takes none is still converted, then ignored.
    in.value = in.hasValue ? stringTo<double>(parts[1]) : 0.0;
    const auto found = std::find_if(std::begin(kSteps), std::end(kSteps),
                                    [&](const PreprocessingStep& s) { return name == s.name; });
    if (found == std::end(kSteps)) fatal("Error: Unknown preprocessing step " + step);
    if (found->value == StepValue::required && !in.hasValue)
      fatal(std::string("Error: No value specified for ") + found->valueName + " preprocessing step" + step);
    found->apply(*this, in);
  }
}

// Works in two passes. The first takes the median of the disk inside the inner radius and the mean
// of each ring between the radii; the second scales the ring pixels so that their mean moves
// towards that median. Both fractions are in units of the Sun's radius.
void annulusLimbCorrection(EUVImage& image, double outerFraction, double innerFraction)
{
  const double radius = image.sunRadius();
  const double r1 = innerFraction * radius;
  // The tests that follow are written as negated comparisons so that a NaN radius or fraction is
  // refused too.
  const double r2 = outerFraction * radius;
  // A reversed annulus (outer below inner) would count negative rings, and the
  // all-zero HMI parameters leave no inner disk to compare with. Equal radii
  // are a ring of width 0: nothing to correct.
  if (!(innerFraction > 0) || !(outerFraction >= innerFraction) || !(r1 > 0) || !(r2 >= r1) ||
      !std::isfinite(r2)) {
    std::ostringstream message;
    message << "Error: Invalid annulus limb correction radii: the outer radius (" << outerFraction
            << ") must not be below the inner radius (" << innerFraction << ") and the inner radius must be above 0";
    fatal(message.str());
  }
  const std::vector<double>& p = image.getALCParameters();
  if (p.size() < 4) fatal("Error setting the ALC parameters, at least 4 must be provided.");

  // Rings are 2 pixels wide. With r1 = 70 and r2 = 112 the highest index is 21, which needs 22
  // entries; the other one is a spare against rounding in the square root.
  const unsigned rings = static_cast<unsigned>((r2 - r1) * 0.5) + 2;
  std::vector<double> sum(rings, 0.0);
  std::vector<uint32_t> count(rings, 0);
  std::vector<double> inner;
  inner.reserve(image.numberPixels());

  const double cx = image.sunCenter().x;
  const double cy = image.sunCenter().y;
  // Comparing squared distances saves the square root for pixels outside the annulus.
  const double r1sq = r1 * r1;
  const double r2sq = r2 * r2;
  const double null = image.nullvalue();
  const unsigned w = image.width();
  const unsigned h = image.height();
  double* px = image.data();

  for (unsigned i = 0; i < h; ++i) {
    const double dy2 = (i - cy) * (i - cy);
    for (unsigned j = 0; j < w; ++j) {
      const double v = px[std::size_t(i) * w + j];
      if (v == null) continue;
      const double rho2 = (j - cx) * (j - cx) + dy2;
      if (rho2 <= r1sq) {
        inner.push_back(v);
      } else if (rho2 <= r2sq) {
        const unsigned k = static_cast<unsigned>((std::sqrt(rho2) - r1) * 0.5);
        sum[k] += v;
        count[k] += 1;
      }
    }
  }
  if (inner.empty()) fatal("Error: Annulus limb correction found no pixel inside the inner radius");

  // The median is the brightness level the rings are brought to, and a few very bright pixels on
  // the disk hardly move it.
  const double m = quantile(inner, 0.5);
  std::vector<double> mean(rings, 0.0);
  for (unsigned k = 0; k < rings; ++k) {
    // A ring without pixels keeps mean 0. The second pass picks the same pixels and ring numbers
    // as the first, so it never divides by that entry.
    if (count[k] > 0) mean[k] = sum[k] / count[k];
  }

  const double p0 = p[0], p1 = p[1], p2 = p[2], p3 = p[3];
  constexpr double kPi = 3.14159265358979323846;
  for (unsigned i = 0; i < h; ++i) {
    const double dy2 = (i - cy) * (i - cy);
    for (unsigned j = 0; j < w; ++j) {
      double& v = px[std::size_t(i) * w + j];
      if (v == null) continue;
      const double rho2 = (j - cx) * (j - cx) + dy2;
      if (rho2 <= r1sq || rho2 > r2sq) continue;
      const double rho = std::sqrt(rho2);
      const unsigned k = static_cast<unsigned>((rho - r1) * 0.5);
      const double rn = rho / radius;
      double weight;
      // The weight follows half a sine wave on each side, so the correction has no visible edge.
      // With the defaults it is 0 at 0.70, 0.5 at 0.825 and 1 at 0.95.
      if (rn <= p0 || rn >= p3) weight = 0;
      else if (rn >= p1 && rn <= p2) weight = 1;
      else if (rn < p1) weight = (1 + std::sin(kPi * (rn - (p0 + p1) / 2) / (p1 - p0))) / 2;
      else weight = (1 + std::sin(kPi * ((p2 + p3) / 2 - rn) / (p3 - p2))) / 2;
      // Blends corrected and old value. With m = 200, a ring mean of 50 and v = 60, weight 1 gives
      // 240 and weight 0.5 gives 150.
      v = weight * v * m / mean[k] + (1 - weight) * v;
    }
  }
}

namespace colortables {

// Builds 256 RGB triples from four ramps of 64: black to cyan, to blue, to magenta, to red.
// Neighbouring ramps share their end colour, so entries 127 and 128 are both pure blue.
std::vector<uint8_t> base()
{
  std::vector<uint8_t> t;
  t.reserve(256 * 3);
  auto push = [&t](double r, double g, double b) {
    t.push_back(static_cast<uint8_t>(std::lround(std::clamp(r, 0.0, 255.0))));
    t.push_back(static_cast<uint8_t>(std::lround(std::clamp(g, 0.0, 255.0))));
    t.push_back(static_cast<uint8_t>(std::lround(std::clamp(b, 0.0, 255.0))));
  };
  for (int e = 0; e < 64; ++e) {
    // Entries 0 to 4 rise by 1; the other 59 steps share the remaining 251, so entry 63 ends at
    // exactly 255.
    const double v = e <= 4 ? e : 4 + (e - 4) * (251.0 / 59.0);
    push(0, v, v);
  }
  for (int e = 64; e < 128; ++e) push(0, 255.0 * (127 - e) / 63.0, 255);
  for (int e = 128; e < 192; ++e) push(255.0 * (e - 128) / 63.0, 0, 255);
  for (int e = 192; e < 256; ++e) push(255, 0, e >= 254 ? 0 : 255.0 * (254 - e) / 62.0);
  return t;
}

std::vector<uint8_t> tinted(uint8_t r, uint8_t g, uint8_t b, unsigned count)
{
  std::vector<uint8_t> t;
  t.reserve(count * 3);
  // For a single entry the divisor is 1 instead of 0, which makes that entry black.
  const double last = count > 1 ? count - 1 : 1;
  for (unsigned e = 0; e < count; ++e) {
    const double f = e / last;
    // Dark half rises to the tint, bright half blends the tint into white.
    auto channel = [f](double c) {
      // Both halves meet at c when f is 0.5. For c = 100, f = 0.25 gives 50 and f = 0.75 gives
      // 177.5, rounded to 178.
      const double v = f < 0.5 ? 2 * f * c : c + (2 * f - 1) * (255 - c);
      return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0, 255.0)));
    };
    t.push_back(channel(r));
    t.push_back(channel(g));
    t.push_back(channel(b));
  }
  return t;
}

}  // namespace colortables

void EUVImage::setRadiusOrExit(bool found, double pixels)
{
  if (!found) noSunRadius();
  wcs.setSunRadius(pixels);
}

void EUVImage::storeCommon(Wavelength wavelength, AxisUnits units)
{
  if (wavelength == Wavelength::store) header.set("WAVELNTH", wavelength_);
  header.set("EXPTIME", exposureTime_);
  storeObserverGeometry(units, UnitComments::omit);
}

// Updates the roll keys the header already has and adds none; both get the same angle.
void EUVImage::storeRollKeys()
{
  if (header.has("CROTA2")) header.set("CROTA2", rotationAngle());
  if (header.has("SC_ROLL")) header.set("SC_ROLL", rotationAngle());
}

}  // namespace solarimage
