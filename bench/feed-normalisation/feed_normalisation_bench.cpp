// Generates maximum-size provider documents and times the strict read (parse,
// tree and its free) and the whole step (read, normalise, free) of one family
// per process, so the reported peak memory (VmHWM) belongs to that family alone.
//   bench_feed_normalisation generate DIR
//   bench_feed_normalisation run DIR FAMILY REPETITIONS   (writes DIR/FAMILY.cpp.out)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "core/strict_json.hpp"
#include "feeds/normalize/feed.hpp"

namespace {

using corvane::json;
constexpr std::uint64_t kNow = 1'715'342'400;
constexpr std::size_t kCap = 5'000'000;

std::string stamp(std::uint64_t t, const char* suffix) {
  const std::time_t tt = static_cast<std::time_t>(t);
  std::tm tm{};
  gmtime_r(&tt, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tm);
  return std::string(buf) + suffix;
}

std::string donki(std::uint64_t t) { return stamp(t - t % 60, "").substr(0, 16) + "Z"; }

// One-minute "mag" rows, newest last, until the next row would pass the cap.
std::string mag_document() {
  std::string out = "[";
  for (std::uint64_t i = 0;; ++i) {
    const std::uint64_t t = kNow - 89'940 + (i % 1500) * 60;
    json row = {{"time_tag", stamp(t, "")}, {"active", true},  {"source", "ACE"},
                {"range", 0},                   {"scale", nullptr}, {"sensitivity", 0},
                {"manual_mode", false},        {"bt", 5.62},       {"bx_gsm", -1.25},
                {"by_gsm", 3.5},               {"bz_gsm", -4.0},   {"overall_quality", 0}};
    std::string text = row.dump();
    if (out.size() + text.size() + 2 > kCap) break;
    if (i) out += ",";
    out += text;
  }
  return out + "]";
}

std::string aurora_document() {
  json doc = {{"Observation Time", "2024-05-10T11:55:00Z"}, {"Forecast Time", "2024-05-10T12:40:00Z"},
              {"Data Format", "[Longitude, Latitude, Aurora]"}};
  json coordinates = json::array();
  for (int lon = 0; lon < 360; ++lon)
    for (int lat = -90; lat <= 90; ++lat) coordinates.push_back(json::array({lon, lat, (lon * 7 + lat * 3 + 300) % 101}));
  doc["coordinates"] = std::move(coordinates);
  return doc.dump();
}

std::string holes_document() {
  json events = json::array();
  for (int e = 0; e < 100; ++e) {
    std::string polygon = "POLYGON((";
    for (int p = 0; p < 4096; ++p) {
      char buf[32];
      std::snprintf(buf, sizeof buf, "%s%.1f %.1f", p ? "," : "", (p % 3600) / 20.0 - 90.0, (p % 1800) / 20.0 - 45.0);
      polygon += buf;
    }
    polygon += "))";
    events.push_back({{"event_type", "CH"},
                      {"obs_observatory", "SDO"},
                      {"obs_instrument", "AIA"},
                      {"frm_name", "Vorstal"},
                      {"event_endtime", stamp(kNow - 3600 - e * 600, "")},
                      {"event_starttime", stamp(kNow - 7200 - e * 600, "")},
                      {"hgs_boundcc", polygon},
                      {"kb_archivid", "ivo://helio-informatics.org/CH_Vorstal_" + std::to_string(e)},
                      {"hgs_x", 10.5},
                      {"hgs_y", -20.25},
                      {"area_atdiskcenter", 1.5e10},
                      {"area_unit", "km2"},
                      {"obs_channelid", "193"},
                      {"event_clippedspatial", "F"}});
  }
  return json{{"result", std::move(events)}}.dump();
}

std::string cme_document() {
  json catalog = json::array();
  for (int c = 0; c < 512; ++c) {
    const std::uint64_t start = kNow - 600'000 + c * 1000;
    json analyses = json::array();
    for (int a = 0; a < 64; ++a) {
      json runs = json::array();
      if (a < 32) {
        runs.push_back({{"simulationID", "WSA-ENLIL/" + std::to_string(c) + "/" + std::to_string(a)},
                        {"modelCompletionTime", donki(start + 3600 + a * 60)},
                        {"estimatedShockArrivalTime", donki(start + 200'000)},
                        {"isEarthGB", a % 2 == 0},
                        {"isEarthMinorImpact", false},
                        {"cmeInputs", json::array({{{"CMEID", "CME-" + std::to_string(c)}}})},
                        {"link", "https://kauai.ccmc.gsfc.nasa.gov/DONKI/view/WSA-ENLIL/" + std::to_string(c * 100 + a)}});
      }
      analyses.push_back({{"isMostAccurate", a == 63},
                          {"submissionTime", donki(start + 1800 + a * 60)},
                          {"time21_5", donki(start + 7200)},
                          {"speed", 500 + a},
                          {"longitude", -30.5},
                          {"latitude", 12.0},
                          {"halfAngle", 40},
                          {"type", "C"},
                          {"enlilList", runs.empty() ? json(nullptr) : runs}});
    }
    catalog.push_back({{"activityID", "CME-" + std::to_string(c)},
                       {"startTime", donki(start)},
                       {"submissionTime", donki(start + 1200)},
                       {"cmeAnalyses", std::move(analyses)}});
  }
  return catalog.dump();
}

struct Family {
  const char* name;
  const char* key;
  std::string (*make)();  // null: only the providers' layout (documents.py)
};

const Family kFamilies[] = {
    {"series", "mag", mag_document},
    {"xray", "xray", nullptr},
    {"aurora", "aurora", aurora_document},
    {"holes", "holes", holes_document},
    {"cme", "cme", cme_document},
};

const Family* find_family(const std::string& name) {
  for (const Family& f : kFamilies)
    if (name == f.name) return &f;
  return nullptr;
}

long peak_rss_kib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

int run(const std::string& dir, const Family& family, int repetitions) {
  std::ifstream in(dir + "/" + family.name + ".json", std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  const std::string text = buffer.str();
  std::vector<double> totals, parses;
  std::string output;
  // The read alone (parse, tree, free), then the whole step (read, normalise,
  // free the document); both free inside their timers, as Python does.
  for (int r = 0; r < repetitions; ++r) {
    const auto t0 = std::chrono::steady_clock::now();
    {
      auto doc = corvane::parse_strict_tree(text);
      if (!doc.ok()) {
        std::cerr << family.name << ": " << doc.error() << "\n";
        return 1;
      }
    }
    const auto t1 = std::chrono::steady_clock::now();
    corvane::Result<corvane::json> data = corvane::fail("not run");
    {
      auto doc = corvane::parse_strict_tree(text);
      if (doc.ok()) data = corvane::feeds::normalize_feed(family.key, doc->root(), kNow);
    }
    const auto t2 = std::chrono::steady_clock::now();
    if (!data.ok()) {
      std::cerr << family.name << ": " << data.error() << "\n";
      return 1;
    }
    output = data->dump();
    parses.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    totals.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
  }
  std::sort(totals.begin(), totals.end());
  std::sort(parses.begin(), parses.end());
  std::ofstream(dir + "/" + family.name + ".cpp.out", std::ios::binary) << output;
  std::printf("%s %zu %zu %.3f %.3f %ld\n", family.name, text.size(), output.size(), parses[parses.size() / 2],
              totals[totals.size() / 2], peak_rss_kib());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 2 && args[0] == "generate") {
    for (const Family& f : kFamilies)
      if (f.make != nullptr) std::ofstream(args[1] + "/" + f.name + ".json", std::ios::binary) << f.make();
    return 0;
  }
  if (args.size() == 4 && args[0] == "run") {
    const Family* f = find_family(args[2]);
    if (f == nullptr) return 2;
    return run(args[1], *f, std::max(1, std::stoi(args[3])));
  }
  std::cerr << "usage: bench_feed_normalisation generate DIR | run DIR FAMILY REPETITIONS\n";
  return 2;
}
