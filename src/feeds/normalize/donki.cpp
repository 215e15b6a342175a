// DONKI catalogues: coronal mass ejections ("cme"), flares ("flare") and
// WSA-ENLIL runs ("models").
#include <string>
#include <vector>

#include "feeds/normalize/families.hpp"
#include "feeds/normalize/values.hpp"

namespace corvane::feeds {

namespace {

constexpr std::size_t kMaxCmes = 512;
constexpr std::size_t kMaxAnalyses = 64;
// Counts the runs of one CME over all its analyses together, not for each analysis.
constexpr std::size_t kMaxCmeRuns = 32;
constexpr std::size_t kMaxCatalogRecords = 128;
// Seven days in seconds (7 x 86,400).
constexpr std::int64_t kCmeWindow = 604'800;

// Anything but a real boolean counts as false, such as the text "true" or the number 1.
bool is_true(const JsonNode& v) { return v.is_boolean() && v.get<bool>(); }

// The candidate with the latest valid time; the later one on a tie, and the
// last one when no time is valid.
template <class Range>
const JsonNode* latest_by(const Range& candidates, const char* time_member) {
  const JsonNode* choice = nullptr;
  UtcSeconds chosen;
  for (const JsonNode* c : candidates) {
    const UtcSeconds t = parse_utc_seconds(member(*c, time_member));
    // While the held choice has no valid time, any candidate replaces it. With times 100, invalid,
    // 100 the third is chosen: the second fails the validity test and the third wins the tie.
    if (choice == nullptr || !chosen.valid || (t.valid && t.seconds >= chosen.seconds)) {
      choice = c;
      chosen = t;
    }
  }
  return choice;
}

// Used for the entries in "analyses" and for the CME record itself, so both apply the same ranges
// under the same names.
void set_kinematics(json& out, const JsonNode& analysis) {
  out["speed"] = number_or_null(analysis, "speed", 1, 5000);
  out["longitude"] = number_or_null(analysis, "longitude", -180, 180);
  out["latitude"] = number_or_null(analysis, "latitude", -90, 90);
  out["halfAngle"] = number_or_null(analysis, "halfAngle", 0, 90);
  out["referenceTime"] = time_or_null(analysis, "time21_5");
}

json analysis_entry(const JsonNode& analysis) {
  json out = json::object();
  set_kinematics(out, analysis);
  out["updated"] = time_or_null(analysis, "submissionTime");
  return out;
}

// Starts from a full set of defaults, so each early return leaves a usable record. The status
// rises from "detected" to "analyzed" to "modeled" as an accurate analysis and then a run for it
// are found.
json cme_record(const JsonNode& cme, std::int64_t start) {
  json out = json::object();
  out["id"] = copied(cme, "activityID");
  out["start"] = static_cast<std::uint64_t>(start);
  out["updated"] = time_or_null(cme, "submissionTime");
  out["status"] = "detected";
  out["models"] = json::array();
  out["positionReason"] = "Position unavailable: no event-linked trajectory samples supplied by this API";
  for (const char* name : {"speed", "longitude", "latitude", "halfAngle", "referenceTime", "arrival", "uncertainty",
                           "trajectory"})
    out[name] = nullptr;

  const JsonNode& analyses = member(cme, "cmeAnalyses");
  if (!analyses.is_array()) return out;

  // Pointers into the document, not copies. Only flagged analyses may set the record's own speed
  // and position, while unflagged ones still appear in "analyses".
  std::vector<const JsonNode*> accurate;
  for (const JsonNode& a : analyses)
    if (is_true(member(a, "isMostAccurate"))) accurate.push_back(&a);

  json entries = json::array();
  for (std::size_t i = 0; i < analyses.size() && i < kMaxAnalyses; ++i) entries.push_back(analysis_entry(analyses[i]));
  out["analyses"] = std::move(entries);

  json& runs = out["models"];
  for (const JsonNode& a : analyses) {
    const JsonNode& list = member(a, "enlilList");
    if (!list.is_array()) continue;
    for (const JsonNode& run : list) {
      if (runs.size() == kMaxCmeRuns) break;
      runs.push_back(model_run_record(run));
    }
    // The inner break leaves only one run list, so the cap is tested again to end the walk over
    // the analyses.
    if (runs.size() == kMaxCmeRuns) break;
  }

  const JsonNode* chosen = latest_by(accurate, "submissionTime");
  // Without a flagged analysis the record stays "detected", though its "analyses" and "models" are
  // already filled.
  if (chosen == nullptr) return out;
  set_kinematics(out, *chosen);
  out["updated"] = time_or_null(*chosen, "submissionTime");
  out["status"] = "analyzed";

  const JsonNode& list = member(*chosen, "enlilList");
  // An empty list must return here: latest_by gives null for no candidates, and its result is
  // dereferenced below.
  if (!list.is_array() || list.empty()) return out;
  std::vector<const JsonNode*> candidates;
  for (const JsonNode& run : list) candidates.push_back(&run);
  // The arrival comes only from runs of the chosen analysis, even if another analysis has a later
  // run in "models".
  const JsonNode* run = latest_by(candidates, "modelCompletionTime");
  out["arrival"] = time_or_null(*run, "estimatedShockArrivalTime");
  out["modelTime"] = time_or_null(*run, "modelCompletionTime");
  out["status"] = "modeled";
  return out;
}

}  // namespace

json model_run_record(const JsonNode& run) {
  json out = json::object();
  const JsonNode& simulation = member(run, "simulationID");
  const JsonNode& link = member(run, "link");
  // The simulation id comes first, then the link text as a substitute, then null when neither is
  // text.
  out["id"] = simulation.is_string() ? json(simulation.text()) : link.is_string() ? json(link.text()) : json(nullptr);
  out["completed"] = time_or_null(run, "modelCompletionTime");
  out["arrival"] = time_or_null(run, "estimatedShockArrivalTime");
  out["earthGlancing"] = is_true(member(run, "isEarthGB"));
  out["earthMinor"] = is_true(member(run, "isEarthMinorImpact"));
  json ids = json::array();
  const JsonNode& inputs = member(run, "cmeInputs");
  const JsonNode& listed = member(run, "cmeIDs");
  // An array in cmeInputs takes precedence even when it is empty or yields no ids; cmeIDs is read
  // only when cmeInputs is not an array.
  if (inputs.is_array()) {
    for (const JsonNode& input : inputs) {
      const JsonNode& id = member(input, "CMEID");
      if (id.is_string()) ids.push_back(id.text());
    }
  } else if (listed.is_array()) {
    ids = to_json(listed);
  }
  out["cmeIds"] = std::move(ids);
  out["trajectory"] = nullptr;
  out["source"] = "NASA WSA-ENLIL";
  out["link"] = to_json(link);
  return out;
}

Result<json> normalize_cmes(const JsonNode& document, std::uint64_t now) {
  if (!document.is_array()) return fail("Invalid CME catalog");
  json out = json::array();
  // Walks from the end of the catalogue, so when the cap is reached it is the entries nearest the
  // start that are left out. Skipped records do not count towards the cap.
  for (auto it = document.crbegin(); it != document.crend() && out.size() < kMaxCmes; ++it) {
    const UtcSeconds s = parse_utc_seconds(member(*it, "startTime"));
    if (!s.valid) continue;
    // Both times go into one wide type, so the signed start and unsigned now compare correctly and
    // adding the window cannot overflow. A start exactly 604,800 seconds ago is kept, one second
    // more is not, and future starts are dropped.
    const wide_int sw = s.seconds, nw = now;
    if (sw > nw || nw > sw + kCmeWindow) continue;
    out.push_back(cme_record(*it, s.seconds));
  }
  return out;
}

Result<json> normalize_flares(const JsonNode& document) {
  if (!document.is_array()) return fail("Invalid flare catalog");
  json out = json::array();
  // No entry is skipped or filtered by time, so this takes the last 128 of the catalogue in
  // reverse order.
  for (auto it = document.crbegin(); it != document.crend() && out.size() < kMaxCatalogRecords; ++it) {
    json r = json::object();
    r["id"] = copied(*it, "flrID");
    r["t"] = time_or_null(*it, "peakTime");
    r["class"] = copied(*it, "classType");
    r["location"] = copied(*it, "sourceLocation");
    out.push_back(std::move(r));
  }
  return out;
}

Result<json> normalize_models(const JsonNode& document) {
  if (!document.is_array()) return fail("Invalid model catalog");
  json out = json::array();
  // Same reverse walk and cap as the flares. Building runs through model_run_record gives them the
  // same shape as those inside CME records.
  for (auto it = document.crbegin(); it != document.crend() && out.size() < kMaxCatalogRecords; ++it)
    out.push_back(model_run_record(*it));
  return out;
}

}  // namespace corvane::feeds
