/*
 * Turns the binary hole map into a map of labelled regions. prepareHoleMap drives the steps: it
 * clears the map off the disk, has cleanAndAggregate open, close and label a copy, then either
 * adopts that copy or carries its labels back onto the original hole pixels, and last drops the
 * small regions. The projection text selects which ColorMap members do the morphology and whether
 * the map is projected around it. Intermediate maps are written out along the way.
 */
#include "MapCleaning.hpp"

#include <cmath>
#include <iostream>

namespace holemask {

using namespace solarimage;

namespace {

// Shrinks both radii on a projected grid: 2.5 pixels become about 1.67.
constexpr double kProjectedRadiusFactor = 0.6666666666666666;

using Reprojection = void (SunImage<unsigned>::*)(const SunImage<unsigned>&, bool);
using Morphology = void (ColorMap::*)(double, unsigned);

// Where the morphology runs: the map projection to take and undo (none for the
// image grid and the disk), and the flat or the on-disk pair of operations.
struct CleaningPlan {
  // Both projections are set or both are null, and the file names go with them. Null means that
  // the morphology works on the image grid itself.
  Reprojection project = nullptr;
  Reprojection deproject = nullptr;
  const char* projectedFile = nullptr;
  const char* deprojectedFile = nullptr;
  Morphology dilate = &ColorMap::dilate;
  Morphology erode = &ColorMap::erode;
};

// The five names are compared exactly, so "Sinusoidal" counts as unknown. The plans with a
// projection leave out the last two members and so keep the flat operations.
CleaningPlan cleaningPlan(const std::string& text) {
  using S = SunImage<unsigned>;
  if (text == "none") return {};
  if (text == "exact") return {nullptr, nullptr, nullptr, nullptr, &ColorMap::dilateOnDisk, &ColorMap::erodeOnDisk};
  if (text == "equirectangular")
    return {&S::equirectangularProjection, &S::equirectangularDeprojection, "equirectangular_projection.fits",
            "equirectangular_deprojection.fits"};
  if (text == "lambert")
    return {&S::lambertCylindricalProjection, &S::lambertCylindricalDeprojection,
            "Lambert_cylindrical_projection.fits", "Lambert_cylindrical_deprojection.fits"};
  if (text == "sinusoidal")
    return {&S::sinusoidalProjection, &S::sinusoidalDeprojection, "sinusoidal_projection.fits",
            "sinusoidal_deprojection.fits"};
  std::cerr << "Unknown projection type " << text << std::endl;
  throw HolemaskExit{1};
}

}  // namespace

void StepFiles::write(ColorMap& map, const std::string& name) const {
  // A failed intermediate write is reported by the library and does not stop the run.
  map.writeFitsFile(prefix + name);
}

std::unique_ptr<ColorMap> cleanAndAggregate(const ColorMap& map, double cleaning, double aggregation,
                                            const std::string& projection, const StepFiles& files) {
  // Resolved first, so an unknown projection stops the run before any cleaning file is written.
  const CleaningPlan plan = cleaningPlan(projection);
  const double s = std::sqrt(map.pixelArea());
  if (!(std::isfinite(s) && s > 0)) {
    // CDELT 0, a text or opposite signs: no radius in pixels can be had from arcseconds.
    std::cerr << "Error : the map's pixel scale (square root of CDELT1 x CDELT2) is " << s
              << ", not a positive finite number" << std::endl;
    throw HolemaskExit{1};
  }
  // Arcseconds divided by arcseconds per pixel: at 2.4 per pixel the default 6 and 32 become radii
  // of 2.5 and about 13.33 pixels.
  double rc = cleaning / s;
  double ra = aggregation / s;

  auto copy = std::make_unique<ColorMap>(map);
  files.write(*copy, "pure.fits");
  if (plan.project) {
    ((*copy).*plan.project)(map, false);
    files.write(*copy, plan.projectedFile);
    rc *= kProjectedRadiusFactor;
    ra *= kProjectedRadiusFactor;
  }
  // The holes are the colour 1 on the background 0, so dilating 0 erodes the
  // holes and eroding 0 dilates them: an opening by rc, then a closing by ra.
  ((*copy).*plan.dilate)(rc, 0);
  // The next step joins two growths in one: rc ends the opening and ra begins the closing, 2.5 +
  // 13.33 = 15.83 pixels in the unprojected example. The last step then takes ra back.
  files.write(*copy, "eroded.fits");
  ((*copy).*plan.erode)(rc + ra, 0);
  files.write(*copy, "dilated.fits");
  ((*copy).*plan.dilate)(ra, 0);
  files.write(*copy, "closed.fits");
  if (plan.deproject) {
    // The deprojection reads one map while it fills the other, so its source has to be a separate
    // copy.
    const ColorMap projected(*copy);
    ((*copy).*plan.deproject)(projected, false);
    files.write(*copy, plan.deprojectedFile);
  }
  // Growing the holes can carry them past the limb, so the disk is cut out again before the
  // components are labelled.
  copy->nullifyAboveRadius(1.0);
  copy->colorizeConnectedComponents(1);
  files.write(*copy, "aggregated.fits");
  return copy;
}

void writeMapParameters(FitsHeader& header, const ArgParser::Section& section) {
  header.set("INSTRUME", "Coronal Region Map", "Vorstal coronal region map");
  header.set("CLEANING", section.at("cleaning"), "Cleaning factor in arcsec");
  header.set("AGGREGAT", section.at("aggregation"), "Aggregation factor in arcsec");
  header.set("PROJECTN", section.at("projection"), "Projection used for the cleaning and aggregation");
  header.set("MINSIZE", section.at("minimalSize"), "Min size of regions in arcsec\xC2\xB2");
  header.set("THRAWAR", section.at("useRawArea"), "Min size threshold on raw area");
  // The keyword states the opposite of the option: aggregated true is written as fragmented false.
  header.set("FRAGGMTD", !section.at("aggregated").asBool(), "Regions are fragmented");
}

// The returned reference points into map or cleaned, so the caller must keep both pointers alive
// and unchanged while using it. After an aggregated run cleaned is null.
const ColorMap& prepareHoleMap(std::unique_ptr<ColorMap>& map, std::unique_ptr<ColorMap>& cleaned,
                               const ArgParser::Section& section, const StepFiles& files) {
  map->nullifyAboveRadius(1.0);
  const ArgParser::Parameter& projection = section.at("projection");
  const std::string kind = projection.isSet() ? projection.asString() : "none";
  cleaned = cleanAndAggregate(*map, section.at("cleaning").as<double>(), section.at("aggregation").as<double>(), kind,
                              files);

  const bool aggregated = section.at("aggregated").asBool();
  if (aggregated) {
    map = std::move(cleaned);
  } else {
    unsigned* px = map->data();
    const unsigned* labels = cleaned->data();
    // A hole pixel takes the label found at its place, and other pixels become 0. Under label 5, a
    // 1 becomes 5 and a 0 that the closing filled stays 0; a 1 that the opening removed meets
    // label 0 and disappears.
    for (unsigned i = 0; i < map->numberPixels(); ++i) px[i] = px[i] == 1 ? labels[i] : 0;
  }
  files.write(*map, "all.fits");

  const double minimalSize = section.at("minimalSize").as<double>();
  if (section.at("useRawArea").asBool())
    map->removeSmallRegionsRawArea(minimalSize);
  else
    map->removeSmallRegions(minimalSize);
  files.write(*map, "large.fits");
  // Small regions were removed from map alone, so a separate cleaned map still holds their labels.
  // Chains are asked for by the regions extracted from map, so those labels are not traced.
  return aggregated ? *map : *cleaned;
}

}  // namespace holemask
