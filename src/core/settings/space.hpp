#pragma once
// Space viewer: Helioviewer, JPL Horizons, SDO image endpoints.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace corvane {

struct SpaceSettings {
  // Latest full-disk images: an SDO channel's URL is this base followed by its file name.
  std::string sdo_latest_base = "https://sdo.gsfc.nasa.gov/assets/img/latest/";
  std::string synoptic_url = "https://services.swpc.noaa.gov/images/synoptic-map.jpg";
  std::chrono::milliseconds image_connect_timeout{8'000};
  std::chrono::milliseconds image_total_timeout{35'000};
  std::size_t image_body_limit = 1'500'000;
  std::size_t synoptic_body_limit = 6'000'000;
  std::int64_t image_fresh_seconds = 300;

  // Archived observations (getClosestImage and getTile).
  std::string helioviewer_base = "https://api.helioviewer.org";
  std::chrono::milliseconds observation_connect_timeout{5'000};
  std::chrono::milliseconds observation_total_timeout{20'000};
  std::size_t observation_metadata_limit = 32'000;
  std::size_t observation_tile_limit = 800'000;
  std::int64_t observation_fresh_seconds = 600;
  std::size_t observation_cache_entries = 4;

  // Small-body state vectors.
  std::string horizons_base = "https://ssd.jpl.nasa.gov";
  std::chrono::milliseconds ephemeris_connect_timeout{5'000};
  std::chrono::milliseconds ephemeris_total_timeout{25'000};
  std::size_t ephemeris_body_limit = 250'000;
  std::size_t ephemeris_cache_entries = 32;
};

}  // namespace corvane
