#pragma once
// Space viewer: Helioviewer, JPL Horizons, SDO image endpoints.
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace corvane {

struct SpaceSettings {
};

}  // namespace corvane
