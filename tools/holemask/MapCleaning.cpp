#include "MapCleaning.hpp"

#include <cmath>
#include <iostream>

namespace {

constexpr double kProjectedRadiusFactor = 0.6666666666666666;

enum class Kind { none, exact, equirectangular, lambert, sinusoidal };

Kind projectionKind(const std::string& text) {
  if (text == "none") return Kind::none;
  if (text == "exact") return Kind::exact;
  if (text == "equirectangular") return Kind::equirectangular;
  if (text == "lambert") return Kind::lambert;
  if (text == "sinusoidal") return Kind::sinusoidal;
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
  const Kind kind = projectionKind(projection);
  const double s = std::sqrt(map.pixelArea());
  if (!(std::isfinite(s) && s > 0)) {
    // CDELT 0, a text or opposite signs: no radius in pixels can be had from arcseconds.
    std::cerr << "Error : the map's pixel scale (square root of CDELT1 x CDELT2) is " << s
              << ", not a positive finite number" << std::endl;
    throw HolemaskExit{1};
  }
  double rc = cleaning / s;
  double ra = aggregation / s;

  auto copy = std::make_unique<ColorMap>(map);
  files.write(*copy, "pure.fits");

  if (kind == Kind::exact) {
    copy->dilateOnDisk(rc, 0);
    files.write(*copy, "eroded.fits");
    copy->erodeOnDisk(rc + ra, 0);
    files.write(*copy, "dilated.fits");
    copy->dilateOnDisk(ra, 0);
    files.write(*copy, "closed.fits");
  } else {
    if (kind == Kind::equirectangular) {
      copy->equirectangularProjection(map, false);
      files.write(*copy, "equirectangular_projection.fits");
    } else if (kind == Kind::lambert) {
      copy->lambertCylindricalProjection(map, false);
      files.write(*copy, "Lambert_cylindrical_projection.fits");
    } else if (kind == Kind::sinusoidal) {
      copy->sinusoidalProjection(map, false);
      files.write(*copy, "sinusoidal_projection.fits");
    }
    if (kind != Kind::none) {
      rc *= kProjectedRadiusFactor;
      ra *= kProjectedRadiusFactor;
    }
    copy->dilate(rc, 0);
    files.write(*copy, "eroded.fits");
    copy->erode(rc + ra, 0);
    files.write(*copy, "dilated.fits");
    copy->dilate(ra, 0);
    files.write(*copy, "closed.fits");
    if (kind != Kind::none) {
      const ColorMap projected(*copy);
      if (kind == Kind::equirectangular) {
        copy->equirectangularDeprojection(projected, false);
        files.write(*copy, "equirectangular_deprojection.fits");
      } else if (kind == Kind::lambert) {
        copy->lambertCylindricalDeprojection(projected, false);
        files.write(*copy, "Lambert_cylindrical_deprojection.fits");
      } else {
        copy->sinusoidalDeprojection(projected, false);
        files.write(*copy, "sinusoidal_deprojection.fits");
      }
    }
  }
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
  header.set("FRAGGMTD", !section.at("aggregated").asBool(), "Regions are fragmented");
}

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
    for (unsigned i = 0; i < map->numberPixels(); ++i) px[i] = px[i] == 1 ? labels[i] : 0;
  }
  files.write(*map, "all.fits");

  const double minimalSize = section.at("minimalSize").as<double>();
  if (section.at("useRawArea").asBool())
    map->removeSmallRegionsRawArea(minimalSize);
  else
    map->removeSmallRegions(minimalSize);
  files.write(*map, "large.fits");
  return aggregated ? *map : *cleaned;
}
