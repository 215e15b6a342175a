// Instrument classes and the image factories on FITS files built from real
// instrument headers (committed header texts of sunpy's test data).

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "AIAImage.hpp"
#include "EITImage.hpp"
#include "EUVIImage.hpp"
#include "HMIImage.hpp"
#include "ImageFactory.hpp"
#include "SUVIImage.hpp"
#include "SWAPImage.hpp"
#include "SolarEphemeris.hpp"
#include "solar_fixtures.hpp"
#include "SolarImageError.hpp"

using namespace solarimage;

using testing::HasSubstr;

namespace {

// The WCS keeps angles in radians, so they are multiplied by this before comparison with header
// degrees.
constexpr double kDeg = kRadiansToDegrees;

// Writes a fixture from a committed header with a ramp of pixels (some negative).
std::string fixture(const fixtures::TempFolder& dir, const std::string& header, const fixtures::CardEdit& edit = nullptr,
                    const std::vector<std::string>& extra = {}) {
  const std::vector<std::string> cards = fixtures::headerCards(header);
  long w = 0, h = 0;
  for (const std::string& c : cards) {
    // A card holds the keyword in 8 columns and then "= ", so the value starts at offset 10.
    if (fixtures::cardKey(c) == "NAXIS1") w = std::stol(c.substr(10));
    if (fixtures::cardKey(c) == "NAXIS2") h = std::stol(c.substr(10));
  }
  // The path depends only on the header name, so fixtures from one header in one folder share a
  // file. Read an image before writing the next such fixture.
  const std::string path = dir.file(header + ".fits");
  // The pixel value is x + y - 10, which makes (0, 0) equal to -10 and (20, 0) equal to 10; the
  // tests on negative pixels rely on this.
  fixtures::writeFitsFromCards(path, cards, w, h, [](long x, long y) { return double(x + y) - 10.0; }, edit, extra);
  return path;
}

// Builds a card that the fixture helper and cardKey can read. String values must bring their own
// single quotes, as in "'EUVI'", while numbers are given bare.
std::string card(const std::string& key, const std::string& value) {
  std::string c = key;
  c.resize(8, ' ');
  return c + "= " + value;
}

template <class T>
bool is(const EUVImage& image) {
  // The cast also accepts classes derived from T, so a test for exactly EUVImage needs typeid
  // instead.
  return dynamic_cast<const T*>(&image) != nullptr;
}

}  // namespace

TEST(InstrumentImages, AiaRadiusComesFromRsunObs) {
  fixtures::TempFolder dir;
  testing::internal::CaptureStderr();
  auto image = readInstrumentImage("Unknown", fixture(dir, "aia_171.header"));
  testing::internal::GetCapturedStderr();
  ASSERT_TRUE(is<AIAImage>(*image));
  // The radius in arcseconds divided by the arcseconds per pixel gives about 50.66 pixels.
  EXPECT_NEAR(image->sunRadius(), 971.812597 / 19.183648, 1e-9);  // not R_SUN = 1622
  EXPECT_EQ(image->observationDate(), "2011-02-15T00:00:01.34");  // T_OBS first
  EXPECT_NEAR(image->getWCS().b0 * kDeg, -6.820544, 1e-12);
  EXPECT_NEAR(image->getWCS().crlnObs * kDeg, 22.814522, 1e-12);
  EXPECT_NEAR(image->getWCS().dsunObs, 147724.815128, 1e-6);
  EXPECT_NEAR(image->rotationAngle(), 0.019413, 1e-9);
  // Lengths in the WCS are in megametres; the written RSUN_REF below is the same radius in metres.
  EXPECT_DOUBLE_EQ(image->getWCS().sunRadiusMm, 696);
  EXPECT_DOUBLE_EQ(image->sunCenter().x, 63.5);
  EXPECT_EQ(image->channel(), "AIA_171");
  EXPECT_EQ(image->label(), "SDO/AIA AIA 171\u00C5 2011-02-15T00:00:01.34");
  EXPECT_DOUBLE_EQ(image->exposureTime(), 2.000191);
  EXPECT_EQ(image->pixel(0u, 0u), -10.0);  // only EIT drops negative pixels
  // The table is flat, with three values for each of 256 colours.
  EXPECT_EQ(image->colorTable().size(), 256u * 3);

  // Written back: T_OBS and R_SUN, no DATE_OBS; CROTA2 follows the matrix.
  FitsHeader& h = image->getHeader();
  EXPECT_EQ(h.get("T_OBS"), "2011-02-15T00:00:01.34");
  EXPECT_FALSE(h.has("DATE_OBS"));
  // What is written is the derived radius in pixels, so it replaces the 1622 of the original
  // header.
  EXPECT_NEAR(h.get<double>("R_SUN"), 971.812597 / 19.183648, 1e-9);
  EXPECT_NEAR(h.get<double>("CROTA2"), 0.019413, 1e-9);
  EXPECT_DOUBLE_EQ(h.get<double>("RSUN_REF"), 696000000);
}

TEST(InstrumentImages, HmiContinuum) {
  fixtures::TempFolder dir;
  auto image = readInstrumentImage("Unknown", fixture(dir, "hmi_continuum.header"));
  ASSERT_TRUE(is<HMIImage>(*image));
  EXPECT_EQ(image->instrument(), "HMI_CONTINUUM");
  EXPECT_EQ(image->channel(), "HMI_CONTINUUM");
  EXPECT_EQ(image->label(), "SDO/HMI HMI_CONTINUUM 2014-03-01T00:00:27.90");
  EXPECT_EQ(image->wavelength(), 6173);
  EXPECT_NEAR(image->sunRadius(), 968.660583 / 20.65575936, 1e-9);
  EXPECT_NEAR(image->getWCS().b0 * kDeg, -7.226688, 1e-12);  // CRLT_OBS when HGLT_OBS is absent
  EXPECT_NEAR(image->rotationAngle(), 179.929779, 1e-6);
  EXPECT_EQ(image->getALCParameters(), (std::vector<double>{0, 0, 0, 0}));
}

TEST(InstrumentImages, HmiContentNames) {
  fixtures::TempFolder dir;
  struct Case {
    const char* content;
    const char* instrument;
  } cases[] = {{"'MAGNETOGRAM'", "HMI_MAGNETOGRAM"}, {nullptr, "HMI"}, {"'DOPPLERGRAM'", "HMI_DOPPLERGRAM"}};
  for (const Case& c : cases) {
    const std::string path = fixture(dir, "hmi_continuum.header", [&c](const std::string& original) {
      // An edit that returns an empty string removes the card, so the nullptr case tests a header
      // without CONTENT, where the name stays plain "HMI".
      if (fixtures::cardKey(original) == "CONTENT") return c.content ? card("CONTENT", c.content) : std::string();
      if (fixtures::cardKey(original) == "WAVELNTH") return card("WAVELNTH", "1234");
      return original;
    });
    auto image = readInstrumentImage("HMI", path);
    EXPECT_EQ(image->instrument(), c.instrument);
    EXPECT_EQ(image->channel(), c.instrument);
    // The header was changed to 1234 above, so this shows that the HMI wavelength does not come
    // from WAVELNTH.
    EXPECT_EQ(image->wavelength(), 6173);
  }
}

TEST(InstrumentImages, EitRollDistanceAndNegativePixels) {
  fixtures::TempFolder dir;
  auto image = readInstrumentImage("Unknown", fixture(dir, "eit_195.header"));
  ASSERT_TRUE(is<EITImage>(*image));
  EXPECT_EQ(image->instrument(), "EIT");
  EXPECT_DOUBLE_EQ(image->sunRadius(), 372.27);  // SOLAR_R, far larger than the 128-pixel image
  EXPECT_NEAR(image->rotationAngle(), 180, 1e-9);  // SC_ROLL without CD, PC or CROTA2
  EXPECT_NEAR(image->getWCS().b0 * kDeg, -7.22, 1e-12);  // SOLAR_B0
  EXPECT_EQ(image->observationDate(), "2004-03-01T00:00:10.515");
  const int64_t t = image->observationTime();
  // The distance is worked out from the observation time, so a wrongly parsed date would show up
  // here as well.
  EXPECT_DOUBLE_EQ(image->getWCS().dsunObs, 0.99 * sunDistance(t));
  EXPECT_TRUE(std::isinf(image->pixel(0u, 0u)));  // was -10
  // 20 + 0 - 10 = 10 is positive and passes unchanged, which shows that only negative pixels
  // become null.
  EXPECT_EQ(image->pixel(20u, 0u), 10.0);
  EXPECT_EQ(image->getALCParameters(), (std::vector<double>{0.80, 0.95, 1.07, 1.12}));
  FitsHeader& h = image->getHeader();
  EXPECT_DOUBLE_EQ(h.get<double>("SOLAR_R"), 372.27);
  // The roll goes back under the keyword it was read from, so reading the written header again
  // finds it in the same place.
  EXPECT_NEAR(h.get<double>("SC_ROLL"), 180, 1e-9);
  EXPECT_FALSE(h.has("CROTA2"));
}

TEST(InstrumentImages, EuviAndSwapRadiiInArcseconds) {
  fixtures::TempFolder dir;
  // Dropping DSUN_OBS forces the fallback distance, one astronomical unit in megametres.
  auto euvi = readInstrumentImage("Unknown", fixture(dir, "euvi_171.header", fixtures::dropping({"DSUN_OBS"})));
  ASSERT_TRUE(is<EUVIImage>(*euvi));
  // Arcseconds over arcseconds per pixel again: about 39.47 pixels.
  EXPECT_NEAR(euvi->sunRadius(), 1002.6949195 / 25.404384, 1e-9);
  EXPECT_DOUBLE_EQ(euvi->getWCS().dsunObs, 149597.870691);  // whatever the date
  // The matrix element is the pixel scale times the PC element, about -1.70.
  EXPECT_NEAR(euvi->getWCS().cd12, 25.404384 * -0.06706565, 1e-9);  // the PC set
  EXPECT_NEAR(euvi->getWCS().hglnObs * kDeg, 51.801012885, 1e-9);
  // This table has 245 colours, so code that uses it must not assume 256.
  EXPECT_EQ(euvi->colorTable().size(), 245u * 3);
  // The fixed distance needs no date either.
  auto undated = readInstrumentImage(
      "EUVI", fixture(dir, "euvi_171.header", fixtures::dropping({"DSUN_OBS", "DATE_OBS", "DATE-OBS"})));
  // A missing date gives time 0 and no exception, so the distance must not be computed from it.
  EXPECT_EQ(undated->observationTime(), 0);
  EXPECT_DOUBLE_EQ(undated->getWCS().dsunObs, 149597.870691);

  auto swap = readInstrumentImage("Unknown", fixture(dir, "swap_174.header"));
  ASSERT_TRUE(is<SWAPImage>(*swap));
  EXPECT_NEAR(swap->sunRadius(), 959.407562559 / 32.3816226784256, 1e-9);
  EXPECT_EQ(swap->getALCParameters(), (std::vector<double>{0.70, 0.75, 1.07, 1.12}));
  FitsHeader& h = swap->getHeader();
  EXPECT_EQ(h.get("DATE-OBS"), "2011-10-04T23:56:41.222");
  // The radius is held in pixels but written in arcseconds, so it is multiplied by the scale on
  // the way out and must return to the header value.
  EXPECT_NEAR(h.get<double>("RSUN_ARC"), 959.407562559, 1e-9);
}

TEST(InstrumentImages, SuviRadiusIsTakenAsPixels) {
  fixtures::TempFolder dir;
  // The committed header has no radius of its own, so a card is added. The 400 comes back
  // undivided, although for AIA the same keyword is converted from arcseconds.
  auto image = readInstrumentImage("SUVI", fixture(dir, "suvi_195.header", nullptr, {card("RSUN_OBS", "400.0")}));
  ASSERT_TRUE(is<SUVIImage>(*image));  // "SUVI" is no type text: the header decides
  EXPECT_DOUBLE_EQ(image->sunRadius(), 400);
  EXPECT_EQ(image->instrument(), "SUVI");
  EXPECT_TRUE(image->colorTable().empty());
  // An unknown Carrington longitude is NaN and not 0, which would be a valid longitude.
  EXPECT_TRUE(std::isnan(image->getWCS().crlnObs));
}

TEST(InstrumentImagesRefusals, SuviHeaderWithoutRadiusIsRefused) {
  fixtures::TempFolder dir;
  const std::string path = fixture(dir, "suvi_195.header");
  EXPECT_THAT([&] { readInstrumentImage("Unknown", path); },
              testing::ThrowsMessage<solarimage::SolarImageError>(HasSubstr("Error: No sun radius found in header")));
}

TEST(InstrumentImages, MissingWavelengthThrows) {
  fixtures::TempFolder dir;
  const std::string path = fixture(dir, "aia_171.header", fixtures::dropping({"WAVELNTH"}));
  // The type is given, so recognition plays no part and the exception comes from loading the
  // image.
  EXPECT_THROW(readInstrumentImage("AIA", path), std::runtime_error);
}

TEST(InstrumentImages, AiaContrastByWavelength) {
  fixtures::TempFolder dir;
  const std::string path = fixture(dir, "aia_171.header", [](const std::string& original) {
    if (fixtures::cardKey(original) == "WAVELNTH") return card("WAVELNTH", "193");
    if (fixtures::cardKey(original) == "EXPTIME") return card("EXPTIME", "2.0");
    return original;
  });
  auto image = readInstrumentImage("AIA", path);
  image->pixel(0u, 0u) = 100;
  image->pixel(1u, 0u) = 1;
  image->pixel(2u, 0u) = 1e6;
  image->pixel(3u, 0u) = std::numeric_limits<double>::infinity();
  image->enhanceContrast();
  // 100 * 1.49975 = 149.975 lies between the two limits, so only the scaling and the logarithm
  // act. The factor goes with the wavelength 193 and the exposure 2.0 set above.
  EXPECT_DOUBLE_EQ(image->pixel(0u, 0u), std::log10(100 * 1.49975));
  // 1 scales to about 1.5 and is raised to the lower limit before the logarithm; 1e6 is cut to the
  // upper one in the next line.
  EXPECT_DOUBLE_EQ(image->pixel(1u, 0u), std::log10(54.54545454545454));
  EXPECT_DOUBLE_EQ(image->pixel(2u, 0u), std::log10(2727.272727272727));
  // Null pixels must skip the cut, or they would turn into the brightest real value.
  EXPECT_TRUE(std::isinf(image->pixel(3u, 0u)));
}

TEST(ImageFactory, RecognitionOrder) {
  fixtures::TempFolder dir;
  // The texts overlap on purpose to fix the precedence: EIT in INSTRUME wins over an EUVI
  // detector, which in turn wins over AIA. Names are found inside longer texts, as in "SDO/AIA". A
  // nullptr detector removes the DETECTOR card.
  struct Case {
    const char* instrume;
    const char* detector;
    const char* expected;
  } cases[] = {
      {"'EIT and AIA'", nullptr, "EIT"},
      {"'SDO/AIA'", nullptr, "AIA"},
      {"'SECCHI'", "'EUVI'", "EUVI"},
      {"'AIA'", "'EUVI'", "EUVI"},
      {"'EIT'", "'EUVI'", "EIT"},
      {"'SWAP'", nullptr, "SWAP"},
      {"'HMI'", nullptr, "HMI"},
  };
  for (const Case& c : cases) {
    // The AIA header carries every keyword each loader needs but SOLAR_R and RSUN_ARC.
    const std::string path = fixture(dir, "aia_171.header", [&c](const std::string& original) {
      const std::string key = fixtures::cardKey(original);
      if (key == "INSTRUME") return card("INSTRUME", c.instrume);
      if (key == "DETECTOR") return c.detector ? card("DETECTOR", c.detector) : std::string();
      return original;
    }, {card("SOLAR_R", "50.0"), card("RSUN", "971.0"), card("RSUN_ARC", "971.0")});
    auto image = readInstrumentImage("Unknown", path);
    const std::string got = is<EITImage>(*image)    ? "EIT"
                            : is<EUVIImage>(*image) ? "EUVI"
                            : is<AIAImage>(*image)  ? "AIA"
                            : is<SWAPImage>(*image) ? "SWAP"
                            : is<HMIImage>(*image)  ? "HMI"
                                                    : "other";
    EXPECT_EQ(got, c.expected) << c.instrume;
  }
}

TEST(ImageFactory, TypeTextSkipsRecognitionAndUnknownFallsBack) {
  fixtures::TempFolder dir;
  // The header says HMI, but a known type text decides alone, without a look at INSTRUME.
  auto asAia = readInstrumentImage("AIA", fixture(dir, "hmi_continuum.header"));
  EXPECT_TRUE(is<AIAImage>(*asAia));

  const std::string path = fixture(dir, "aia_171.header", fixtures::dropping({"INSTRUME", "DETECTOR"}));
  testing::internal::CaptureStderr();
  auto plain = readInstrumentImage("Unknown", path);
  const std::string err = testing::internal::GetCapturedStderr();
  // An unknown instrument is reported on stderr and still yields an image, while a file that
  // cannot be read throws.
  EXPECT_THAT(err, HasSubstr("Error: Unknown instrument for " + path));
  // A dynamic_cast to the base would succeed for the instrument classes too, so only typeid shows
  // that the plain class was built.
  EXPECT_EQ(typeid(*plain), typeid(EUVImage));
  EXPECT_EQ(plain->instrument(), "UNKNOWN");
  EXPECT_NEAR(plain->sunRadius(), 1622.185913, 1e-6);  // the generic chain takes R_SUN first
}

TEST(ImageFactoryRefusals, MissingOrUnreadableFilesAreRefused) {
  fixtures::TempFolder dir;
  using Refused = SolarImageError;
  EXPECT_THAT([&] { readInstrumentImage("AIA", dir.file("absent.fits")); },
              testing::ThrowsMessage<Refused>(HasSubstr("Error: Cannot find file " + dir.file("absent.fits"))));
  EXPECT_THAT([&] { readColorMap(dir.file("")); }, testing::ThrowsMessage<Refused>(HasSubstr("Error: Cannot find file ")));

  // A file cut inside its pixel data: the read fails and is refused.
  const std::string cut = fixture(dir, "aia_171.header");
  // FITS files come in blocks of 2880 bytes. Removing 20 of them takes 57600 bytes off the end, so
  // the header still parses and the failure arises while reading pixels.
  std::filesystem::resize_file(cut, std::filesystem::file_size(cut) - 2880 * 20);
  EXPECT_THAT([&] { readInstrumentImage("AIA", cut); },
              testing::ThrowsMessage<Refused>(HasSubstr("Error: Cannot read file " + cut)));
  EXPECT_THAT([&] { readColorMap(cut); }, testing::ThrowsMessage<Refused>(HasSubstr("Error: Cannot read file " + cut)));

  // Not a FITS file at all.
  const std::string text = dir.file("notes.fits");
  { std::ofstream(text) << "not a fits file\n"; }
  // The temporary stream above is destroyed at the end of its statement, so the text is on disk
  // before this read. The file exists, so the message is about reading and not about finding it.
  EXPECT_THAT([&] { readInstrumentImage("Unknown", text); },
              testing::ThrowsMessage<Refused>(HasSubstr("Error: Cannot read file ")));
}
