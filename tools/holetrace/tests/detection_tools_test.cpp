// holemask, then holetrace, on synthetic inputs made here: an AIA 193 image
// (Rice-compressed behind an empty primary HDU, like the synoptic files) with
// two dark caps at known heliographic positions, a segmentation map of those
// caps, and an HMI magnetogram on another grid and time with a known field in
// each cap. The geometry below is written independently of the library.
#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <optional>

#include "synthetic_sun.hpp"


namespace {

using namespace fixtures;
using nlohmann::json;

// Degrees per day at a latitude, the rate the chain assumes.
double rotationRate(double latDeg) {
  const double s2 = std::pow(std::sin(latDeg * kDeg), 2);
  return 14.71 - 2.39 * s2 - 1.78 * s2 * s2;
}

constexpr double kFieldA = -12;           // G, uniform
constexpr double kFieldBNorth = 30;       // G, north of the cap's centre
constexpr double kFieldBSouth = -10;      // G, south of it
constexpr double kFieldMargin = 3;        // degrees of field around each cap

void writeAia(const std::string& path, const View& v) {
  const auto image = pixels<float>(v.size, v.size, [&](unsigned x, unsigned y) {
    const auto p = v.hgs(x, y);
    if (!p) return 5.0f;
    if (capA.distance(p->first, p->second) <= capA.radius || capB.distance(p->first, p->second) <= capB.radius)
      return 150.0f;
    return 1000.0f;
  });
  Keys k = v.keys();
  k.set("INSTRUME", std::string("AIA_4")).set("TELESCOP", std::string("SDO/AIA"));
  k.set("WAVELNTH", 193LL).set("EXPTIME", 2.0).set("T_OBS", v.date + "Z");
  RawWriter(path).floatImage(v.size, v.size, image, k, true);
}

// Class 1 marks the holes (the class of regions.config), 2 the rest of the disk.
void writeSegmentation(const std::string& path, const View& v) {
  const auto classes = pixels<int>(v.size, v.size, [&](unsigned x, unsigned y) {
    const auto p = v.hgs(x, y);
    if (!p) return 0;
    if (capA.distance(p->first, p->second) <= capA.radius || capB.distance(p->first, p->second) <= capB.radius)
      return 1;
    return 2;
  });
  Keys k = v.keys();
  k.set("INSTRUME", std::string("AIA_4")).set("WAVELNTH", 193LL).set("T_OBS", v.date + "Z");
  RawWriter(path).labelImage(v.size, v.size, classes, k, false, "");
}

// The field is planted where each AIA surface point is at the magnetogram's time.
void writeMagnetogram(const std::string& path, const View& v, double secondsAfterAia) {
  const auto field = pixels<float>(v.size, v.size, [&](unsigned x, unsigned y) {
    const auto p = v.hgs(x, y);
    if (!p) return std::numeric_limits<float>::quiet_NaN();
    const double lat = p->second;
    const double lon = p->first - rotationRate(lat) * secondsAfterAia / 86400;
    if (capA.distance(lon, lat) <= capA.radius + kFieldMargin) return float(kFieldA);
    if (capB.distance(lon, lat) <= capB.radius + kFieldMargin)
      return float(lat > capB.lat ? kFieldBNorth : kFieldBSouth);
    return 0.0f;
  });
  Keys k = v.keys();
  k.set("INSTRUME", std::string("HMI_FRONT2")).set("TELESCOP", std::string("SDO/HMI"));
  k.set("CONTENT", std::string("MAGNETOGRAM"));
  // Uncompressed: Rice quantisation of floats would lose the tiles that hold NaN.
  RawWriter(path).floatImage(v.size, v.size, field, k, false);
}

View hmiView(double secondsAfterAia) {
  View v;
  v.cx = 514.2;
  v.cy = 508.9;
  v.radiusPixels = 470;
  v.crota = 180;
  // 2024-05-01T12:00:05 plus the gap.
  const std::time_t t = 1714564805 + static_cast<std::time_t>(secondsAfterAia);
  std::tm parts{};
  gmtime_r(&t, &parts);
  char text[40];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S.000", &parts);
  v.date = text;
  return v;
}

class DetectionTools : public ::testing::Test {
protected:
  // Both magnetograms and holemask's map are made once for the two cases.
  static void SetUpTestSuite() {
    dir = new TempFolder;
    const View aia = aiaView();
    writeAia(dir->file("193.fits"), aia);
    writeSegmentation(dir->file("segmentation.fits"), aia);
    writeMagnetogram(dir->file("hmi.fits"), hmiView(45), 45);
    writeMagnetogram(dir->file("hmi-day.fits"), hmiView(86445), 86445);
    const RunResult r = run(HOLEMASK_BIN,
                            {"--config", REGIONS_CONFIG, "--output", dir->file("regions.fits"), "--uncompressed",
                             "true", dir->file("segmentation.fits")},
                            *dir);
    holemaskExit = r.exitCode;
    holemaskErr = r.err;
  }
  static void TearDownTestSuite() {
    delete dir;
    dir = nullptr;
  }

  json trace(const std::string& magnetogram) {
    const RunResult r = run(HOLETRACE_BIN,
                            {dir->file("193.fits"), dir->file(magnetogram), dir->file("regions.fits"),
                             dir->file("result.json")},
                            *dir);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return json::parse(readAll(dir->file("result.json")));
  }

  // Checks the contours and the field of both caps.
  void checkHoles(const json& doc, double gapSeconds) {
    ASSERT_EQ(holemaskExit, 0) << holemaskErr;
    EXPECT_EQ(doc["aiaTime"], 1714564805);
    EXPECT_EQ(doc["hmiTime"], 1714564805 + static_cast<long long>(gapSeconds));
    ASSERT_EQ(doc["contours"].size(), 2u) << doc.dump();
    ASSERT_EQ(doc["regions"].size(), 2u) << doc.dump();
    for (const Cap& cap : {capA, capB}) {
      SCOPED_TRACE(cap.lon);
      const json* found = nullptr;
      for (const json& c : doc["contours"])
        if (cap.distance(c["longitude"], c["latitude"]) < 3) found = &c;
      ASSERT_TRUE(found) << "no contour near " << cap.lon << ", " << cap.lat;
      const json& c = *found;
      EXPECT_LT(cap.distance(c["longitude"], c["latitude"]), 1.0);
      EXPECT_NEAR(c["areaMm2"].get<double>(), cap.areaMm2(), 0.1 * cap.areaMm2());
      const json& ring = c["points"];
      ASSERT_GE(ring.size(), 5u);
      EXPECT_EQ(ring.front(), ring.back());
      for (const json& p : ring) EXPECT_NEAR(cap.distance(p[0], p[1]), cap.radius, 1.5) << p;

      const json* region = nullptr;
      for (const json& r : doc["regions"])
        if (r["label"] == c["label"]) region = &r;
      ASSERT_TRUE(region);
      const json& r = *region;
      EXPECT_GT(r["usable"].get<double>(), 0.95 * r["pixels"].get<double>());
      EXPECT_EQ(r["limbExcluded"], 0);
      if (cap.lon == capA.lon) {
        EXPECT_NEAR(r["meanLOS"].get<double>(), kFieldA, 0.05);
        EXPECT_NEAR(r["fluxImbalanceLOS"].get<double>(), 1, 1e-9);
        EXPECT_NEAR(r["fluxImbalanceRadialAreaWeighted"].get<double>(), 1, 1e-9);
      } else {
        // Half the cap at +30 G, half at -10 G: mean 10 G, imbalance 20 / 40.
        EXPECT_NEAR(r["meanLOS"].get<double>(), 10, 1.5);
        EXPECT_NEAR(r["fluxImbalanceLOS"].get<double>(), 0.5, 0.05);
        EXPECT_NEAR(r["fluxImbalanceRadialAreaWeighted"].get<double>(), 0.5, 0.08);
      }
    }
  }

  static inline TempFolder* dir = nullptr;
  static inline int holemaskExit = -1;
  static inline std::string holemaskErr;
};

TEST_F(DetectionTools, FindsBothPlantedHoles) { checkHoles(trace("hmi.fits"), 45); }

TEST_F(DetectionTools, OneDayGapIsBridgedByTheRotation) { checkHoles(trace("hmi-day.fits"), 86445); }

}  // namespace
