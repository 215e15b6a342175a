#pragma once
// Space-weather feeds: endpoints, the feed table, periods and limits.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace corvane {

// How a fresh document joins the one held: replaces it, extends a time
// series over the kept window, or keeps the analyses of the CME records.
enum class FeedMerge { Replace, TimeSeries, CmeRecords };

// Samples of past documents kept beside the latest: at most one per spacing,
// at most cap of them.
struct FeedHistory {
  std::uint64_t spacing_seconds;
  std::size_t cap;
};

// The time window a request asks its provider for, written into the address
// when the request is made: HEK's coronal-hole search from the start of the
// day `seconds` ago until now, the observation time now at the end of the
// path, or DONKI's start and end dates `seconds` apart.
enum class FeedWindowForm { None, HekSearch, TimeInPath, DonkiDates };

struct FeedWindow {
  FeedWindowForm form = FeedWindowForm::None;
  std::uint64_t seconds = 0;  // how far back the window reaches
};

// What the pages read of a feed: the label they show and how they judge its
// age. The pages' feed module (ui/space/data/feed-table.js) is generated from
// these; a row without a label is not shown there.
struct FeedPageFacts {
  std::string label;
  std::uint64_t max_age_seconds = 0;  // a stamp this old or older is not fresh
  std::string classification = "OBSERVED";  // what its numbers are: observed, derived, modelled, a forecast
  bool ages_by_check = false;         // a catalogue ages by its last check, not its newest record
  bool replay_fresh = false;          // a replayed entry counts as fresh at any age
};

struct FeedRow {
  std::string key;
  std::string url;  // endpoint base followed by the row's path
  std::uint64_t refresh_seconds;
  FeedMerge merge = FeedMerge::Replace;
  std::optional<FeedHistory> history;
  bool notifying = false;     // a fresh document goes to the solar notification rules
  bool keeps_rhythm = false;  // a failure waits one refresh, without backing off
  FeedWindow window{};
  FeedPageFacts page{};
};

struct FeedSettings {
  std::string swpc_base = "https://services.swpc.noaa.gov";
  std::string hek_base = "https://www.lmsal.com";
  std::string helioviewer_events_base = "https://api.helioviewer.org";
  std::string donki_base = "https://kauai.ccmc.gsfc.nasa.gov";

  // Row order is the selection order of the feed thread.
  std::vector<FeedRow> table() const {
    using M = FeedMerge;
    using W = FeedWindowForm;
    const std::optional<FeedHistory> none;
    // key, url, refresh, merge, history, notifying, keeps rhythm, request window, page facts
    return {
        {"alerts", swpc_base + "/products/alerts.json", 300, M::Replace, none, true, false},
        {"holes", hek_base + "/hek/her", 300, M::Replace, none, false, true, {W::HekSearch, 1'209'600}},
        {"holesHv", helioviewer_events_base + "/api/v1/events/HEK/observation/", 300, M::Replace, none, false, true,
         {W::TimeInPath}},
        {"regions", swpc_base + "/json/solar_regions.json", 21'600, M::Replace, none, false, false, {},
         {"NOAA · daily active solar regions", 172'800, "OBSERVED"}},
        {"enlil", swpc_base + "/json/enlil_time_series.json", 1'800, M::Replace, none, false, false, {},
         {"NOAA WSA-Enlil · Earth model series", 7'200, "MODELLED"}},
        {"mag", swpc_base + "/json/rtsw/rtsw_mag_1m.json", 120, M::TimeSeries, none, false, false, {},
         {"NOAA · GSM field", 600, "OBSERVED"}},
        {"wind", swpc_base + "/json/rtsw/rtsw_wind_1m.json", 120, M::TimeSeries, none, false, false, {},
         {"NOAA · L1 wind", 600, "OBSERVED"}},
        {"kp", swpc_base + "/json/planetary_k_index_1m.json", 120, M::TimeSeries, none, false, false, {},
         {"NOAA · estimated Kp", 600, "DERIVED"}},
        {"scales", swpc_base + "/products/noaa-scales.json", 300, M::Replace, FeedHistory{300, 301}, true, false, {},
         {"NOAA · observed G level", 1'800, "OBSERVED"}},
        {"forecast", swpc_base + "/products/noaa-planetary-k-index-forecast.json", 1'800, M::Replace,
         FeedHistory{1'800, 51}, true, false, {},
         {"NOAA · Kp forecast", 21'600, "FORECAST", true}},
        {"xray", swpc_base + "/json/goes/primary/xrays-1-day.json", 300, M::TimeSeries, none, false, false, {},
         {"NOAA GOES · X-ray", 900, "OBSERVED"}},
        {"aurora", swpc_base + "/json/ovation_aurora_latest.json", 900, M::Replace, FeedHistory{900, 102}, true, false,
         {}, {"NOAA OVATION · forecast", 3'600, "FORECAST"}},
        {"cme", donki_base + "/DONKI-API/get/CME", 300, M::CmeRecords, none, true, false, {W::DonkiDates, 604'800},
         {"NASA DONKI · catalog / models", 7'200, "DERIVED", true, true}},
        {"flare", donki_base + "/DONKI-API/get/FLR", 1'800, M::Replace, none, false, false, {W::DonkiDates, 172'800},
         {"NASA DONKI · flares", 7'200, "OBSERVED", true, true}},
        {"models", donki_base + "/DONKI-API/get/WSAEnlilSimulations", 1'800, M::Replace, none, false, false,
         {W::DonkiDates, 604'800},
         {"NASA WSA-ENLIL · model summaries", 7'200, "MODELLED", true, true}},
        {"kp3h", swpc_base + "/products/noaa-planetary-k-index.json", 900, M::TimeSeries, none, false, false, {},
         {"NOAA · estimated three-hour Kp", 14'400, "DERIVED"}},
    };
  }

  std::chrono::milliseconds tick{2'000};
  std::chrono::milliseconds connect_timeout{5'000};
  std::chrono::milliseconds total_timeout{15'000};
  std::string user_agent = "CorvaneDesktop/0.6 SolarSpace (public educational viewer)";
  std::size_t body_limit = 5'000'000;
  std::size_t decoded_limit = 5'000'000;
  std::uint64_t max_backoff_seconds = 21'600;
  std::uint64_t session_check_max_age_seconds = 299;
  std::uint64_t session_attempt_spacing_seconds = 60;
  std::uint64_t kp_max_age_seconds = 599;
  std::uint64_t series_window_seconds = 90'000;
  std::uint64_t series_future_seconds = 120;
  std::size_t cme_analyses_cap = 64;
  std::uint64_t active_view_seconds = 25;
};

}  // namespace corvane
