#pragma once
// Horizons-like replies for the tests: a header naming the frame, origin and
// units, then one CSV row per sample between $$SOE and $$EOE.
#include <cstdio>
#include <string>
#include <vector>

#include "core/strict_json.hpp"

namespace corvane::space_view::ephemeris::testing {

inline const std::string kHeader =
    "Reference frame : ICRF\nOutput units    : KM-S\nCenter body name: Sun (10)      {source: DE441}\n";

// A row at `t` Unix seconds with the given position and velocity.
inline std::string row(double t, double x = 1.5e8, double vx = 29.8) {
  char text[256];
  std::snprintf(text, sizeof text, "%.15f, A.D. 2023-Nov-14 00:00:00.0000, %.15E, -2.0E+07, 3.0E+06, %.15E, 1.0E+00, -2.0E-01,\n",
                2'440'587.5 + t / 86'400.0, x, vx);
  return text;
}

inline std::string table(int rows, double step = 3600.0, double t0 = 1'699'920'000.0) {
  std::string out;
  for (int i = 0; i < rows; ++i) out += row(t0 + i * step);
  return out;
}

inline json reply(const std::string& rows, const std::string& header = kHeader) {
  return json{{"result", header + "$$SOE\n" + rows + "$$EOE\n"}, {"signature", {{"version", "1.2"}}}};
}

}  // namespace corvane::space_view::ephemeris::testing
