// Pixel, helioprojective, heliocentric and heliographic conversions and the
// ephemeris against the committed sunpy reference table.

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>

#include "FitsFile.hpp"
#include "SolarEphemeris.hpp"
#include "SunImage.hpp"
#include "solar_fixtures.hpp"

using namespace solarimage;

namespace {

// The using-declarations inherit the constructors and make header public, so tests can set
// keywords directly before they call loadHeaderFields.
struct OpenImage : SunImage<double> {
  using SunImage<double>::SunImage;
  using SunImage<double>::header;
};

// The image is square, with one crpix and one cdelt for both axes. dsun is in metres, as imageFor
// divides a radius in metres by it.
struct Geometry {
  std::string date;
  int size;
  double crpix, cdelt, crota2, hgln, hglt, dsun;
};

struct Golden {
  std::map<std::string, Geometry> geometries;
  std::vector<std::vector<std::string>> points;
  std::vector<std::vector<std::string>> ephemeris;
};

// Splits each line at blanks and sorts it by its first word. A file that cannot be opened gives no
// lines and so an empty Golden, which the size checks in the tests catch.
Golden readGolden() {
  Golden g;
  for (const std::string& line : fixtures::readLines(fixtures::dataDir() / "geometry-golden.txt")) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream in(line);
    std::vector<std::string> f;
    for (std::string w; in >> w;) f.push_back(w);
    if (f[0] == "geometry") {
      // The braces fill Geometry in the order of its fields, so fields 2 to 9 of the line must
      // match that order: date, size, crpix, cdelt, crota2, hgln, hglt, dsun.
      g.geometries[f[1]] = {f[2], std::stoi(f[3]), std::stod(f[4]), std::stod(f[5]), std::stod(f[6]),
                            std::stod(f[7]), std::stod(f[8]), std::stod(f[9])};
    } else if (f[0] == "point") {
      // Points stay as words because field 6 may hold "off" in place of a number.
      g.points.push_back(f);
    } else if (f[0] == "ephemeris") {
      g.ephemeris.push_back(f);
    }
  }
  return g;
}

// An image whose header carries the geometry, loaded through the header chain.
std::unique_ptr<OpenImage> imageFor(const Geometry& g) {
  auto image = std::make_unique<OpenImage>(g.size, g.size);
  FitsHeader& h = image->header;
  h.set("CRPIX1", g.crpix);
  h.set("CRPIX2", g.crpix);
  h.set("CDELT1", g.cdelt);
  h.set("CDELT2", g.cdelt);
  h.set("CTYPE1", "HPLN-TAN");
  h.set("CTYPE2", "HPLT-TAN");
  h.set("CROTA2", g.crota2);
  h.set("HGLN_OBS", g.hgln);
  h.set("HGLT_OBS", g.hglt);
  h.set("DSUN_OBS", g.dsun);
  h.set("DATE-OBS", g.date);
  // The line of sight to the limb touches the sphere at a right angle to the radius, hence the
  // arcsine. At 149.6e9 m this gives about 959 arcsec.
  h.set("RSUN_OBS", std::asin(695.508e6 / g.dsun) * kRadiansToArcsec);
  // The keywords take effect only through this call, so it has to come after the last set.
  image->loadHeaderFields();
  return image;
}

double deg(double radians) { return radians * kRadiansToDegrees; }

}  // namespace

TEST(SunGeometry, MatchesSunpyFromPixelToHeliographic) {
  const Golden golden = readGolden();
  ASSERT_EQ(golden.geometries.size(), 3u);
  ASSERT_GE(golden.points.size(), 30u);
  std::map<std::string, std::unique_ptr<OpenImage>> images;
  // One image per geometry serves all of its points.
  for (const auto& [name, g] : golden.geometries) images[name] = imageFor(g);

  for (const auto& f : golden.points) {
    // at() throws when a point names an unknown geometry, where operator[] would insert a null
    // pointer.
    const OpenImage& image = *images.at(f[1]);
    const RealPixLoc p(std::stod(f[2]), std::stod(f[3]));
    SCOPED_TRACE(f[1] + " pixel " + f[2] + " " + f[3]);
    const HPC hpc = image.pixelToHPC(p);
    EXPECT_NEAR(hpc.x, std::stod(f[4]), 0.05);
    EXPECT_NEAR(hpc.y, std::stod(f[5]), 0.05);
    const HCC hcc = image.pixelToHCC(p);
    const HGS hgs = image.pixelToHGS(p);
    // A pixel beside the disk still has a direction on the sky, so its HPC values were checked
    // above, but it has no point on the sphere.
    if (f[6] == "off") {
      EXPECT_TRUE(hcc.isNull());
      EXPECT_TRUE(hgs.isNull());
      continue;
    }
    // 0.05" at the observer's distance is about 0.035 Mm in the sky plane; the
    // depth is steeper near the limb.
    EXPECT_NEAR(hcc.x, std::stod(f[6]), 0.05);
    EXPECT_NEAR(hcc.y, std::stod(f[7]), 0.05);
    EXPECT_NEAR(hcc.z, std::stod(f[8]), 0.2);
    // Angles on the sphere: a longitude difference shrinks by cos(latitude).
    const double lat = std::stod(f[10]);
    // The limit is 15 arcseconds expressed in degrees, about 0.0042.
    EXPECT_NEAR(deg(hgs.latitude), lat, 15.0 / 3600);
    EXPECT_NEAR((deg(hgs.longitude) - std::stod(f[9])) * std::cos(lat * kDegreesToRadians), 0.0, 15.0 / 3600);

    // Back from sunpy's heliographic point to the pixel.
    const HGS reference(std::stod(f[9]) * kDegreesToRadians, std::stod(f[10]) * kDegreesToRadians);
    // Starting from sunpy's point and not from hgs keeps an error in the forward conversion from
    // cancelling out on the way back.
    const RealPixLoc back = image.hccToPixel(image.hgsToHCC(reference));
    EXPECT_NEAR(back.x, p.x, 0.05);
    EXPECT_NEAR(back.y, p.y, 0.05);
  }
}

TEST(SunGeometry, EphemerisMatchesSunpy) {
  const Golden golden = readGolden();
  ASSERT_GE(golden.ephemeris.size(), 10u);
  for (const auto& f : golden.ephemeris) {
    SCOPED_TRACE(f[1]);
    const int64_t t = isoDateToTime(f[1]);
    EXPECT_NEAR(solarB0(t), std::stod(f[2]), 0.01);
    // The distance is in Mm, so 5 is a small part of about 149600.
    EXPECT_NEAR(sunDistance(t), std::stod(f[3]), 5.0);
  }
}

TEST(SunGeometry, EphemerisFillsHeadersWithoutObserver) {
  // No HGLT_OBS, CRLT_OBS, SOLAR_B0 or DSUN_OBS: the date decides.
  OpenImage image(64, 64);
  image.header.set("CRPIX1", 32.5);
  image.header.set("CRPIX2", 32.5);
  image.header.set("CDELT1", 30.0);
  image.header.set("CDELT2", 30.0);
  image.header.set("R_SUN", 32.0);
  image.header.set("CTYPE1", "HPLN-TAN");
  image.header.set("CTYPE2", "HPLT-TAN");
  image.header.set("DATE-OBS", "2014-03-05T12:00:00");
  image.loadHeaderFields();
  const int64_t t = isoDateToTime("2014-03-05T12:00:00");
  // The WCS block holds b0 in radians while solarB0 returns degrees.
  EXPECT_DOUBLE_EQ(deg(image.getWCS().b0), solarB0(t));
  EXPECT_DOUBLE_EQ(image.getWCS().dsunObs, sunDistance(t));
  EXPECT_NEAR(deg(image.getWCS().b0), -7.25, 0.01);
}

TEST(SunGeometry, JulianDates) {
  // Julian days begin at noon, so midnight at the start of 1970 ends in .5. The next value is noon
  // on 1 January 2000.
  EXPECT_DOUBLE_EQ(julianDate(0), 2440587.5);
  EXPECT_DOUBLE_EQ(julianDate(946728000), 2451545.0);
  // Doubles near 2451545 are about 4.7e-10 apart, so 1e-9 allows some two steps of rounding.
  EXPECT_NEAR(julianDate(946728000 + 3 * 3600 + 25 * 60 + 30), 2451545.0 + (3 * 3600 + 25 * 60 + 30) / 86400.0, 1e-9);
}
