/*
 * Turns the detector's JSON document into rows. It fails as a whole when a time, the orientation,
 * an array or a contour's region is missing, while a contour with bad geometry or too little
 * magnetic imbalance is merely left out. The magnetogram's quality and distance in time are judged
 * once for the document and the coverage per region; together they form the gate that lets
 * magnetic values decide. Ids given so far are carried through the loop, so the order of contours
 * affects which hole inherits an earlier id.
 */
#include "coronal_local/holetrace_output.hpp"

#include <cmath>
#include <set>
#include <string>

#include "coronal_local/hole_tracking.hpp"

namespace corvane::coronal_local {

namespace {

constexpr std::uint64_t kAiaFutureSlackSeconds = 120;
constexpr std::uint64_t kAiaMaxAgeSeconds = 7'200;
constexpr std::uint64_t kHmiAiaMaxGapSeconds = 7'200;
constexpr std::size_t kMaxContours = 128;
constexpr std::size_t kMinPoints = 4;
constexpr std::size_t kMaxPoints = 4'096;
constexpr double kMaxAreaMm2 = 3'100'000;
constexpr double kMinCoverage = 0.8;
constexpr double kSupportingImbalance = 0.15;
// Quality bits that may be set while the magnetogram still counts as usable; a single other set
// bit closes the magnetic gate.
constexpr std::uint64_t kUsableHmiQualityBits = 0x40000000u | 0x400u;

const json kNull = nullptr;

// Absent members and non-objects both read as JSON null, so callers need only a type check. A
// found member is returned by reference into the object and lives no longer than it does.
const json& member(const json& object, const char* name) {
  if (!object.is_object()) return kNull;
  auto it = object.find(name);
  return it == object.end() ? kNull : *it;
}

std::optional<double> finite_number(const json& value) {
  if (!value.is_number()) return std::nullopt;
  double v = value.get<double>();
  if (!std::isfinite(v)) return std::nullopt;
  return v;
}

struct Geometry {
  double longitude, latitude, area;
};

// One value out of range rejects the contour, which the caller then skips without failing the
// round. The number of points is tested before the points themselves, so an oversized list is not
// walked.
std::optional<Geometry> sound_geometry(const json& contour) {
  auto longitude = finite_number(member(contour, "longitude"));
  auto latitude = finite_number(member(contour, "latitude"));
  auto area = finite_number(member(contour, "areaMm2"));
  const json& points = member(contour, "points");
  if (!longitude || std::fabs(*longitude) > 180) return std::nullopt;
  if (!latitude || std::fabs(*latitude) > 90) return std::nullopt;
  if (!area || *area <= 0 || *area > kMaxAreaMm2) return std::nullopt;
  if (!points.is_array() || points.size() < kMinPoints || points.size() > kMaxPoints) return std::nullopt;
  if (!valid_contour_points(points)) return std::nullopt;
  return Geometry{*longitude, *latitude, *area};
}

bool same_json_type_and_value(const json& a, const json& b) {
  // nlohmann compares 1 and 1.0 as equal; JSON keeps integers and reals
  // apart here, as the strict reader does.
  if (a.is_number() && b.is_number() && a.is_number_float() != b.is_number_float()) return false;
  return a == b;
}

// An id not yet given out in this parse: two analyses of one AIA time (only
// the magnetogram changed) would otherwise hand an earlier row's id to a
// second hole.
std::string unused_id(std::string id, const std::set<std::string>& given) {
  if (!given.contains(id)) return id;
  // Counting starts at 2, so a taken CV-CH-5-0 becomes CV-CH-5-0-2 and then CV-CH-5-0-3.
  for (std::size_t n = 2;; ++n) {
    std::string candidate = id + "-" + std::to_string(n);
    if (!given.contains(candidate)) return candidate;
  }
}

}  // namespace

bool valid_contour_points(const json& points) {
  if (!points.is_array()) return false;
  for (const auto& point : points) {
    if (!point.is_array() || point.size() != 2) return false;
    auto longitude = finite_number(point[0]);
    auto latitude = finite_number(point[1]);
    if (!longitude || std::fabs(*longitude) > 180) return false;
    if (!latitude || std::fabs(*latitude) > 90) return false;
  }
  return true;
}

const json* find_by_label(const json& regions, const json& contour) {
  if (!regions.is_array() || !contour.is_object()) return nullptr;
  auto label = contour.find("label");
  if (label == contour.end()) return nullptr;
  for (const auto& region : regions) {
    if (!region.is_object()) continue;
    auto other = region.find("label");
    if (other != region.end() && same_json_type_and_value(*other, *label)) return &region;
  }
  return nullptr;
}

Result<json> parse_holetrace_output(const json& document, const json& previous_rows, std::int64_t now_signed) {
  const std::uint64_t now = now_signed < 0 ? 0 : static_cast<std::uint64_t>(now_signed);
  auto aia_time = non_negative_integer(member(document, "aiaTime"));
  if (!aia_time) return fail("Detection time missing");
  // A time ahead of the clock gets age 0 instead of wrapping round, which leaves it to the slack
  // test. With now at 10000, times from 2800 to 10120 pass.
  const std::uint64_t age = *aia_time > now ? 0 : now - *aia_time;
  if (*aia_time > now + kAiaFutureSlackSeconds || age > kAiaMaxAgeSeconds) {
    return fail("AIA observation is not current enough for new detection");
  }
  auto hmi_time = non_negative_integer(member(document, "hmiTime"));
  if (!hmi_time) return fail("HMI time missing");
  auto hmi_quality = non_negative_integer(member(document, "hmiQuality"));
  if (!hmi_quality) return fail("HMI quality missing");
  auto carrington = finite_number(member(document, "carrington"));
  if (!carrington) return fail("Solar orientation missing");
  const json& contours = member(document, "contours");
  if (!contours.is_array()) return fail("Contours unavailable");
  if (contours.size() > kMaxContours) return fail("Too many contours");
  const json& regions = member(document, "regions");
  if (!regions.is_array()) return fail("Magnetic diagnostics unavailable");

  const std::uint64_t hmi_gap = *aia_time > *hmi_time ? *aia_time - *hmi_time : *hmi_time - *aia_time;
  const bool hmi_usable = (*hmi_quality & ~kUsableHmiQualityBits) == 0 && hmi_gap <= kHmiAiaMaxGapSeconds;

  json rows = json::array();
  std::set<std::string> given_ids;
  for (std::size_t i = 0; i < contours.size(); ++i) {
    const json& contour = contours[i];
    auto geometry = sound_geometry(contour);
    if (!geometry) continue;
    const json* region = find_by_label(regions, contour);
    // Unlike bad geometry, a sound contour without its region ends the round, and the rows built
    // so far are dropped.
    if (!region) return fail("Missing region statistics");

    const json& usable = member(*region, "usable");
    const json& pixels = member(*region, "pixels");
    const double usable_count = usable.is_number() ? usable.get<double>() : 0;
    const double pixel_count = pixels.is_number() ? pixels.get<double>() : 1;
    // A missing usable count reads as 0 and closes the gate, and the floor of 1 keeps a pixel
    // count of 0 from dividing by zero. 850 usable of 1000 gives 0.85, which passes.
    const double coverage = usable_count / std::max(pixel_count, 1.0);
    const json& imbalance_value = member(*region, "fluxImbalanceRadialAreaWeighted");
    std::optional<double> imbalance;
    if (imbalance_value.is_number()) {
      double v = imbalance_value.get<double>();
      if (v >= 0 && v <= 1) imbalance = v;
    }
    const bool gate_open = hmi_usable && coverage >= kMinCoverage;
    bool supported = false;
    // With the gate open, an imbalance of 0.10 drops the contour and one of 0.15 or more marks it
    // supported. With the gate shut or no valid imbalance, the contour stays as an unconfirmed
    // candidate.
    if (gate_open && imbalance) {
      if (*imbalance < kSupportingImbalance) continue;
      supported = true;
    }

    // fmod keeps the sign, so 10 plus -30 gives -20, which becomes 340 below.
    double carrington_longitude = std::fmod(*carrington + geometry->longitude, 360);
    if (carrington_longitude < 0) carrington_longitude += 360;
    // A tiny negative remainder plus 360 can round to exactly 360, which has to read as 0.
    if (carrington_longitude >= 360) carrington_longitude = 0;

    auto match = best_recent_match(previous_rows, given_ids, *aia_time, carrington_longitude, geometry->latitude,
                                   geometry->area);
    std::string id;
    if (match && member(*match, "id").is_string()) {
      id = member(*match, "id").get<std::string>();
    } else {
      // i is the contour's place in the document, skipped contours included, so the numbers in new
      // ids can have gaps.
      id = unused_id("CV-CH-" + std::to_string(*aia_time) + "-" + std::to_string(i), given_ids);
    }
    // Has to happen before the next contour is matched, because best_recent_match passes over rows
    // whose id is in this set.
    given_ids.insert(id);

    json first_observed = *aia_time;
    json area_change = nullptr;
    if (match) {
      // A continued hole keeps the first sighting from its earlier row; without a usable one it
      // starts at this AIA time.
      if (auto first = non_negative_integer(member(*match, "firstObserved"))) first_observed = *first;
      if (auto earlier = member(*match, "area"); earlier.is_number()) {
        // An area of 1200 after 1000 gives 20, and 750 after 1000 gives -25.
        double change = (geometry->area / earlier.get<double>() - 1) * 100;
        if (std::isfinite(change)) area_change = change;
      }
    }
    json polarity = nullptr;
    // Polarity needs only the open gate, so a candidate without a valid imbalance can still carry
    // one; a mean of exactly 0 counts as positive.
    if (gate_open) {
      const json& mean = member(*region, "meanLOS");
      if (mean.is_number()) polarity = mean.get<double>() >= 0 ? "Positive" : "Negative";
    }

    rows.push_back(json{
        {"id", id},
        {"t", *aia_time},
        {"firstObserved", first_observed},
        {"points", contour.at("points")},
        {"longitude", geometry->longitude},
        {"latitude", geometry->latitude},
        {"carringtonLongitude", carrington_longitude},
        {"area", geometry->area},
        {"areaUnit", "Mm²"},
        {"source", "Local Vorstal HFCM · NASA SDO"},
        {"channel", "AIA 193 / 211 Å + HMI"},
        {"classification", "inferred"},
        {"confidence", supported ? "Magnetically supported" : "Candidate / Unconfirmed"},
        {"magneticallySupported", supported},
        {"magneticCoverage", coverage},
        {"magneticImbalance", imbalance ? json(*imbalance) : json(nullptr)},
        {"magneticTime", *hmi_time},
        {"magneticQuality", *hmi_quality},
        {"polarity", polarity},
        {"areaChangePercent", area_change},
        {"confidenceNote",
         "Algorithmic classification, not a calibrated probability or direct open-field measurement. "
         "Near-limb magnetic coverage may be insufficient."},
    });
  }
  return rows;
}

}  // namespace corvane::coronal_local
