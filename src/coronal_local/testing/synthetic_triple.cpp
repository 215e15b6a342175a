// Writes a synthetic SDO triple in the synoptic form a detection round takes:
// "193.fits", "211.fits" and "hmi.fits", each a tile-compressed image behind
// an empty primary HDU, with two dark caps on a noisy quiet disk and a known
// field under each cap.
//
//   synthetic-triple FOLDER AIA_UNIX_TIME SIZE [DAYS_LATER]
//
// DAYS_LATER moves the caps on by the Sun's differential rotation, turns the
// observer's Carrington longitude back by the synodic rate and lets the caps
// grow by a tenth per day, so a later triple shows the same holes tracked.
#include <ctime>
#include <iostream>

#include "synthetic_sun.hpp"

namespace {

using namespace fixtures;

constexpr double kSynodicDegreesPerDay = 13.2;
constexpr double kEarthOrbitDegreesPerDay = 0.9856;

double rotation_rate(double lat) {
  const double s2 = std::pow(std::sin(lat * kDeg), 2);
  return 14.71 - 2.39 * s2 - 1.78 * s2 * s2;
}

double noise(unsigned x, unsigned y, unsigned salt) {
  std::uint32_t h = x * 73856093u ^ y * 19349663u ^ salt * 83492791u;
  h ^= h >> 13, h *= 0x5bd1e995u, h ^= h >> 15;
  return (h % 20001) / 10000.0 - 1;
}

std::string utc_text(std::int64_t t) {
  std::time_t tt = static_cast<std::time_t>(t);
  std::tm parts{};
  gmtime_r(&tt, &parts);
  char text[40];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S.000", &parts);
  return text;
}

View view_of(unsigned size, double cx, double cy, double radius, std::int64_t t) {
  View v;
  const double k = size / 1024.0;
  v.size = size;
  v.cx = cx * k;
  v.cy = cy * k;
  v.radiusPixels = radius * k;
  v.date = utc_text(t);
  return v;
}

Keys synoptic_keys(const View& v, double crln) {
  Keys k = v.keys();
  k.set("CRLN_OBS", crln);
  return k;
}

void write_channel(const std::string& path, const View& v, const std::vector<Cap>& caps, double crln,
                   long long wavelength, float off_disk, float cap, float quiet) {
  const auto image = pixels<float>(v.size, v.size, [&](unsigned x, unsigned y) {
    const auto p = v.hgs(x, y);
    if (!p) return off_disk;
    bool in_cap = false;
    for (const Cap& c : caps) in_cap = in_cap || c.distance(p->first, p->second) <= c.radius;
    return float((in_cap ? cap : quiet) * (1 + 0.1 * noise(x, y, unsigned(wavelength))));
  });
  Keys k = synoptic_keys(v, crln);
  k.set("INSTRUME", std::string("AIA_4")).set("TELESCOP", std::string("SDO/AIA"));
  k.set("WAVELNTH", wavelength).set("EXPTIME", 2.0).set("T_OBS", v.date + "Z");
  RawWriter(path).floatImage(v.size, v.size, image, k, true);
}

// Lossless GZIP tiles, so the NaN off the disk survives the compression.
void write_magnetogram(const std::string& path, const View& v, const std::vector<Cap>& caps, double crln) {
  const auto field = pixels<float>(v.size, v.size, [&](unsigned x, unsigned y) {
    const auto p = v.hgs(x, y);
    if (!p) return std::numeric_limits<float>::quiet_NaN();
    for (std::size_t i = 0; i < caps.size(); ++i) {
      if (caps[i].distance(p->first, p->second) <= caps[i].radius + 3) return i == 0 ? -12.0f : 25.0f;
    }
    return 0.0f;
  });
  Keys k = synoptic_keys(v, crln);
  k.set("INSTRUME", std::string("HMI_FRONT2")).set("TELESCOP", std::string("SDO/HMI"));
  k.set("CONTENT", std::string("MAGNETOGRAM")).set("BUNIT", std::string("Gauss"));
  fitsfile* f = nullptr;
  int status = 0;
  std::filesystem::remove(path);
  fits_create_diskfile(&f, path.c_str(), &status);
  fits_set_compression_type(f, GZIP_2, &status);
  fits_set_quantize_level(f, 0.0, &status);
  long axes[2] = {long(v.size), long(v.size)};
  fits_create_img(f, FLOAT_IMG, 2, axes, &status);
  check(status, "creating the magnetogram");
  writeKeys(f, k);
  fits_write_img(f, TFLOAT, 1, LONGLONG(v.size) * v.size, const_cast<float*>(field.data()), &status);
  fits_close_file(f, &status);
  check(status, "writing the magnetogram");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::cerr << "usage: synthetic-triple FOLDER AIA_UNIX_TIME SIZE [DAYS_LATER]\n";
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  const std::int64_t t = std::stoll(argv[2]);
  const unsigned size = static_cast<unsigned>(std::stoul(argv[3]));
  const double days = argc > 4 ? std::stod(argv[4]) : 0;

  std::vector<Cap> caps;
  for (const Cap& c : {capA, capB}) {
    caps.push_back({c.lon + (rotation_rate(c.lat) - kEarthOrbitDegreesPerDay) * days, c.lat, c.radius * (1 + 0.1 * days)});
  }
  const double crln = 45.0 - kSynodicDegreesPerDay * days;
  try {
    std::filesystem::create_directories(folder);
    const View aia = view_of(size, 512.8, 510.7, 400, t);
    write_channel((folder / "193.fits").string(), aia, caps, crln, 193, 5, 150, 1000);
    write_channel((folder / "211.fits").string(), aia, caps, crln, 211, 2, 40, 300);
    View hmi = view_of(size, 514.2, 508.9, 470, t + 45);
    hmi.crota = 180;
    write_magnetogram((folder / "hmi.fits").string(), hmi, caps, crln);
  } catch (const std::exception& e) {
    std::cerr << e.what() << "\n";
    return 1;
  }
  return 0;
}
