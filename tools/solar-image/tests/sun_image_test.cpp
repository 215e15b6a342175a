// SolarWcs and SunImage: header chain, header writing, measures, masks and
// differential rotation.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "FitsFile.hpp"
#include "SunImage.hpp"
#include "solar_fixtures.hpp"

using namespace solarimage;

namespace {

// Inherits the constructors and exposes header, so a test can set keywords and then apply them
// with loadHeaderFields.
struct OpenImage : SunImage<double> {
  using SunImage<double>::SunImage;
  using SunImage<double>::header;
};

// A 1 AU, 2.4"/pixel image with B0 = 0 centred at (511.5, 511.5), radius 400.
void basicHeader(FitsHeader& h) {
  // CRPIX counts pixels from 1 while the library counts from 0, so 512.5 becomes a centre at
  // 511.5.
  h.set("CRPIX1", 512.5);
  h.set("CRPIX2", 512.5);
  h.set("CTYPE1", "HPLN-TAN");
  h.set("CTYPE2", "HPLT-TAN");
  h.set("CDELT1", 2.4);
  h.set("CDELT2", 2.4);
  h.set("HGLT_OBS", 0.0);
  h.set("DSUN_OBS", 149600e6);
  // The radius is in pixels. With 2.4 arcsec per pixel, 400 pixels are 960 arcsec.
  h.set("R_SUN", 400.0);
  h.set("CROTA2", 0.0);
}

// The header is the same for every size, so the Sun's centre stays at 511.5 and lies outside a
// small image. Pixel values are not set here; tests that need them fill them in.
OpenImage basicImage(unsigned size = 1024) {
  OpenImage image(size, size);
  basicHeader(image.header);
  image.loadHeaderFields();
  return image;
}

}  // namespace

TEST(SolarWcs, FreshBlockHasTheDefaults) {
  const SolarWcs w(RealPixLoc(1, 2), 3);
  EXPECT_EQ(w.ctype1, "HPLN-TAN");
  EXPECT_EQ(w.ctype2, "HPLT-TAN");
  EXPECT_EQ(w.cunit1, "arcsec");
  EXPECT_EQ(w.cunit2, "arcsec");
  EXPECT_EQ(w.cdelt1, 0);
  EXPECT_EQ(w.sunRadiusMm, 695.508);
  EXPECT_EQ(w.dateObsTime, 0);
  // NaN marks a value that is not known yet. It carries through arithmetic, so a missing angle or
  // distance cannot pass for a real zero.
  for (double v : {w.b0, w.hglnObs, w.crlnObs, w.dsunObs, w.cd11, w.cd22, w.icd12, w.cosB0, w.sinB0})
    EXPECT_TRUE(std::isnan(v));
}

TEST(SolarWcs, DateIsCutAtZ) {
  SolarWcs w(RealPixLoc(0, 0), 1);
  w.setDateObs("2011-03-05T00:00:01.34Z");
  // The text keeps its fraction, while dateObsTime counts whole seconds.
  EXPECT_EQ(w.dateObs, "2011-03-05T00:00:01.34");
  EXPECT_EQ(w.dateObsTime, 1299283201);
  // An empty date brings the time back to 0, the value of a fresh block.
  w.setDateObs("");
  EXPECT_EQ(w.dateObs, "");
  EXPECT_EQ(w.dateObsTime, 0);
}

TEST(SolarWcs, RotationReadsBack) {
  SolarWcs w(RealPixLoc(0, 0), 1);
  // A fresh block has cdelt 0, so the scale is set before the rotation.
  w.setCDelt(0.6, 0.6);
  // 179 and -120 lie outside the -90 to 90 range of a plain arctangent, so reading them back needs
  // the signs of both matrix terms.
  for (double angle : {30.0, -30.0, 179.0, -120.0}) {
    w.setCrota2(angle);
    EXPECT_NEAR(w.crota2(), angle, 1e-9);
  }
  w.setCrota2(0);
  EXPECT_EQ(w.crota2(), 0.0);
  // Negative zero compares equal to 0.0, so only signbit can pin the sign.
  EXPECT_TRUE(std::signbit(w.crota2()));
}

TEST(SolarWcs, MatrixForms) {
  SolarWcs w(RealPixLoc(0, 0), 1);
  w.setCDelt(0.6, 0.5);
  // With an identity PC matrix the CD matrix is just the scales, 0.6 and 0.5, and its inverse has
  // 1 / 0.5 = 2 in the second place.
  w.setPC(1, 0, 0, 1);
  EXPECT_DOUBLE_EQ(w.cd11, 0.6);
  EXPECT_DOUBLE_EQ(w.cd22, 0.5);
  EXPECT_DOUBLE_EQ(w.icd11, 1 / 0.6);
  EXPECT_DOUBLE_EQ(w.icd22, 2.0);
  EXPECT_EQ(w.icd12, 0);
  w.setB0(7.25);
  EXPECT_NEAR(w.b0, 0.12653637, 1e-8);
  // setB0 takes degrees, stores radians and must refresh the stored cosine too, or later
  // conversions would use an old tilt.
  EXPECT_DOUBLE_EQ(w.cosB0, std::cos(w.b0));
  // A zero matrix has no inverse. The call still returns, and the inverse terms are left not
  // finite.
  w.setCD(0, 0, 0, 0);
  EXPECT_FALSE(std::isfinite(w.icd11));
}

TEST(SunImage, HeaderChainChoosesKeywordsInOrder) {
  OpenImage image(16, 16);
  FitsHeader& h = image.header;
  h.set("CRPIX1", 512.5);
  h.set("CRPIX2", 512.5);
  h.set("T_OBS", "2020-01-01T00:00:00Z");
  h.set("DATE-OBS", "2021-01-01T00:00:00");
  h.set("CDELT1", 0.6);
  h.set("CDELT2", 0.6);
  // CD2_2 is left out on purpose, and the 9.0 values would show up in cd11 if an incomplete set
  // were used.
  h.set("CD1_1", 9.0);
  h.set("CD1_2", 9.0);
  h.set("CD2_1", 9.0);
  h.set("PC1_1", 1.0);
  h.set("PC1_2", 0.0);
  h.set("PC2_1", 0.0);
  h.set("PC2_2", 1.0);
  h.set("RSUN_OBS", 960.0);
  h.set("RSUN_ARC", 10.0);
  h.set("CTYPE1", "HPLN-TAN");
  h.set("CTYPE2", "HPLT-TAN");
  image.loadHeaderFields();
  EXPECT_DOUBLE_EQ(image.sunCenter().x, 511.5);
  // T_OBS wins over DATE-OBS, and its Z is cut off.
  EXPECT_EQ(image.observationDate(), "2020-01-01T00:00:00");
  EXPECT_DOUBLE_EQ(image.getWCS().cd11, 0.6);  // incomplete CD set: the PC set
  // RSUN_OBS wins over RSUN_ARC: 960 arcsec / 0.6 arcsec per pixel = 1600 pixels.
  EXPECT_DOUBLE_EQ(image.sunRadius(), 1600);
  // Without HGLN_OBS, loading sets the longitude to 0, where a fresh block has NaN.
  EXPECT_EQ(image.getWCS().hglnObs, 0.0);
  // R_SUN is given in pixels and comes before both angular radii. Loading again from the same
  // header replaces the earlier radius.
  h.set("R_SUN", 1234.0);
  image.loadHeaderFields();
  EXPECT_DOUBLE_EQ(image.sunRadius(), 1234);
}

TEST(SunImage, MissingKeywordsKeepDefaultsAndReport) {
  OpenImage image(16, 16);
  // One CRPIX keyword without the other is not enough, so the 3.0 must not reach the centre.
  image.header.set("CRPIX1", 3.0);
  testing::internal::CaptureStderr();
  image.loadHeaderFields();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Error: Fits header not conform: No CRPIX1 or CRPIX2 keyword."), std::string::npos);
  EXPECT_NE(err.find("Error: No sun radius found in header"), std::string::npos);
  EXPECT_DOUBLE_EQ(image.sunCenter().x, 8);  // the constructor's centre
  EXPECT_DOUBLE_EQ(image.sunRadius(), 8);
}

TEST(SunImage, WrittenGeometryReadsBack) {
  fixtures::TempFolder dir;
  OpenImage image = basicImage(32);
  image.header.set("TELESCOP", "SDO/AIA");
  image.header.set("INSTRUME", "AIA_3");
  // These setters change only the WCS block; the header still says 512.5 for CRPIX1. Reading back
  // 10.25 shows that writing takes the geometry from the block.
  image.getWCS().setSunCenter(10.25, 12.5);
  image.getWCS().setB0(-6.5);
  image.getWCS().setHglnObs(1.5);
  image.getWCS().setCrlnObs(200.0);
  image.getWCS().setDateObs("2014-03-05T12:00:00");
  for (unsigned i = 0; i < image.numberPixels(); ++i) image.pixel(i) = i * 0.5;
  ASSERT_TRUE(image.writeFitsFile(dir.file("sun.fits")));

  OpenImage back;
  FitsFile file(dir.file("sun.fits"));
  back.readFits(file);
  ASSERT_TRUE(file.isGood());
  EXPECT_EQ(back.width(), 32u);
  // The linear index runs along rows, so pixel (31, 31) is number 1023 and holds 511.5.
  EXPECT_EQ(back.pixel(31, 31), (31 * 32 + 31) * 0.5);
  EXPECT_DOUBLE_EQ(back.sunCenter().x, 10.25);
  EXPECT_DOUBLE_EQ(back.sunCenter().y, 12.5);
  EXPECT_NEAR(back.getWCS().b0 * kRadiansToDegrees, -6.5, 1e-12);
  EXPECT_NEAR(back.getWCS().hglnObs * kRadiansToDegrees, 1.5, 1e-12);
  EXPECT_NEAR(back.getWCS().crlnObs * kRadiansToDegrees, 200.0, 1e-12);
  // The header gives the distance in metres and the block keeps it in Mm, so 149600e6 becomes
  // 149600.
  EXPECT_DOUBLE_EQ(back.getWCS().dsunObs, 149600);
  EXPECT_DOUBLE_EQ(back.sunRadius(), 400);
  EXPECT_EQ(back.observationDate(), "2014-03-05T12:00:00");
  EXPECT_EQ(back.label(), "SDO/AIA AIA_3 2014-03-05T12:00:00");
}

TEST(SunImage, WriteIntoAMissingFolderFails) {
  fixtures::TempFolder dir;
  OpenImage image = basicImage(8);
  for (unsigned i = 0; i < image.numberPixels(); ++i) image.pixel(std::size_t(i)) = 1;
  testing::internal::CaptureStderr();
  // A failed write is reported by the return value and a message on stderr, not by an exception.
  EXPECT_FALSE(image.writeFitsFile(dir.file("no-such-folder/sun.fits")));
  EXPECT_NE(testing::internal::GetCapturedStderr(), "");
}

TEST(SunImage, GetHeaderFollowsTheGeometry) {
  OpenImage image = basicImage(16);
  image.getWCS().setSunCenter(3, 4);
  // getHeader brings the keywords up to date with the WCS block and adds 1 to the centre, so (3,
  // 4) becomes 4 and 5.
  FitsHeader& h = image.getHeader();
  EXPECT_DOUBLE_EQ(h.get<double>("CRPIX1"), 4);
  EXPECT_DOUBLE_EQ(h.get<double>("CRPIX2"), 5);
}

TEST(SunImage, Labels) {
  OpenImage image(4, 4);
  image.getWCS().setDateObs("2020-02-02T02:02:02");
  EXPECT_EQ(image.label(), "UNKNOWN 2020-02-02T02:02:02");
  image.header.set("INSTRUME", "EIT");
  EXPECT_EQ(image.label(), "EIT 2020-02-02T02:02:02");
}

TEST(SunImage, ConversionsAtCentreLimbAndBack) {
  const OpenImage image = basicImage();
  const HGS centre = image.pixelToHGS(RealPixLoc(511.5, 511.5));
  EXPECT_NEAR(centre.longitude, 0, 1e-12);
  EXPECT_NEAR(centre.latitude, 0, 1e-12);
  // This lies 420 pixels from the centre, beyond the radius of 400. A null HGS carries infinity,
  // not NaN.
  const HGS outside = image.pixelToHGS(RealPixLoc(511.5 + 420, 511.5));
  EXPECT_TRUE(outside.isNull());
  EXPECT_TRUE(std::isinf(outside.longitude));
  const HGS front(0.4, -0.3);
  const RealPixLoc p = image.hccToPixel(image.hgsToHCC(front));
  const HGS again = image.pixelToHGS(p);
  EXPECT_NEAR(again.longitude, 0.4, 1e-9);
  EXPECT_NEAR(again.latitude, -0.3, 1e-9);
  // Unknown distance: every conversion is null.
  OpenImage unknown(16, 16);
  EXPECT_TRUE(unknown.pixelToHCC(RealPixLoc(8, 8)).isNull());
}

TEST(SunImage, DiskAreaSumsToTheHemisphere) {
  const OpenImage image = basicImage();
  const double r = image.getWCS().sunRadiusMm;
  // At the centre the surface faces the observer, so a pixel covers (695.508 / 400) squared, about
  // 3.02 Mm². At the limb the surface is seen edge-on and the area is NaN.
  EXPECT_DOUBLE_EQ(image.realPixelArea(image.sunCenter()), r * r / (400.0 * 400.0));
  EXPECT_TRUE(std::isnan(image.realPixelArea(RealPixLoc(511.5 + 400, 511.5))));
  double sum = 0;
  for (unsigned y = 0; y < 1024; ++y)
    for (unsigned x = 0; x < 1024; ++x) {
      const double a = image.realPixelArea(RealPixLoc(x, y));
      // A single NaN would turn the whole sum into NaN, so pixels without an area are left out.
      if (!std::isnan(a)) sum += a;
    }
  // A sphere's visible half has the area 2 pi r². The 1% allows for the coarse sampling near the
  // limb, where the area per pixel grows steeply.
  EXPECT_NEAR(sum / (2 * std::numbers::pi * r * r), 1.0, 0.01);
}

TEST(SunImage, NullifyAboveRadius) {
  OpenImage image = basicImage();
  for (unsigned i = 0; i < image.numberPixels(); ++i) image.pixel(i) = 1;
  image.nullifyAboveRadius(1);
  EXPECT_TRUE(std::isinf(image.pixel(0u, 0u)));
  EXPECT_TRUE(std::isinf(image.pixel(1023u, 1023u)));
  // Row 111 is 400.5 pixels below the centre and is emptied; row 112 is 399.5 pixels away and is
  // kept.
  EXPECT_TRUE(std::isinf(image.pixel(511u, 111u)));
  EXPECT_EQ(image.pixel(511u, 112u), 1);
  EXPECT_EQ(image.pixel(511u, 511u), 1);
}

TEST(SunImage, RotatePixelToFollowsDifferentialRotation) {
  OpenImage a = basicImage();
  OpenImage b = basicImage();
  a.getWCS().setDateObs("2014-03-05T00:00:00");
  // The dates are exactly one day apart, so the shift in longitude equals the daily rate in
  // degrees.
  b.getWCS().setDateObs("2014-03-06T00:00:00");
  const RealPixLoc centre(511.5, 511.5);

  const RealPixLoc same = a.rotatePixelTo(centre, a);
  EXPECT_NEAR(same.x, 511.5, 1e-9);
  EXPECT_NEAR(same.y, 511.5, 1e-9);

  const HGS moved = b.pixelToHGS(a.rotatePixelTo(centre, b));
  EXPECT_NEAR(moved.longitude * kRadiansToDegrees, 14.71, 1e-6);
  EXPECT_NEAR(moved.latitude, 0, 1e-9);

  // At 60 degrees north the rate is 14.71 - 2.39 * 0.75 - 1.78 * 0.5625.
  const RealPixLoc north = a.hccToPixel(a.hgsToHCC(HGS(0, 60 * kDegreesToRadians)));
  const HGS northMoved = b.pixelToHGS(a.rotatePixelTo(north, b));
  // sin² of 60 degrees is 0.75 and its square 0.5625, which gives about 11.92 degrees instead of
  // the 14.71 at the equator.
  EXPECT_NEAR(northMoved.longitude * kRadiansToDegrees, 14.71 - 2.39 * 0.75 - 1.78 * 0.5625, 1e-6);

  // Past the limb and off the disk: null.
  const RealPixLoc nearLimb = a.hccToPixel(a.hgsToHCC(HGS(89.9 * kDegreesToRadians, 0)));
  // One day takes 89.9 degrees to about 104.6, past the limb at 90.
  EXPECT_TRUE(a.rotatePixelTo(nearLimb, b).isNull());
  EXPECT_TRUE(a.rotatePixelTo(RealPixLoc(0, 0), b).isNull());
  // Backwards in time the point comes back.
  const RealPixLoc west = b.hccToPixel(b.hgsToHCC(HGS(14.71 * kDegreesToRadians, 0)));
  const RealPixLoc back = b.rotatePixelTo(west, a);
  EXPECT_NEAR(back.x, 511.5, 1e-6);
}
