#pragma once
// The state-vector table of a JPL Horizons reply (VECTORS, CSV, table 2) as
// hourly samples: Sun-centred positions in km and velocities in km/s.
#include "core/result.hpp"
#include "core/strict_json.hpp"

namespace corvane::space_view::ephemeris {

inline constexpr std::size_t kMaxSamples = 73;

// The samples {"p": [x, y, z], "t": unix seconds, "v": [vx, vy, vz]} in
// increasing t, at most 3,601 s apart, or the sentence of the first fault.
Result<json> parse_horizons_vectors(const json& reply);

}  // namespace corvane::space_view::ephemeris
