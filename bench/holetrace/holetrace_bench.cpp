// Times, on the files written by reference.py, the coordinate conversion of
// every labelled pixel (pixel to Stonyhurst, the limb test, the rotation into
// the magnetogram) and the whole field measurement around it. Prints
// "convert SECONDS" and "measure SECONDS" (best of three).

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <iostream>
#include <string>

#include "FieldStatistics.hpp"
#include "FitsFile.hpp"

namespace solarimage {}
namespace holetrace {}
using namespace solarimage;
using namespace holetrace;

namespace {

double best(const std::function<void()>& work) {
  double fastest = 1e300;
  for (int i = 0; i < 3; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    work();
    fastest = std::min(fastest, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  return fastest;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: holetrace_bench DATA_DIR\n";
    return 2;
  }
  const std::string dir = argv[1];
  FitsFile fa(dir + "/aia.fits");
  FitsFile fh(dir + "/hmi.fits");
  FitsFile fm(dir + "/map.fits");
  AIAImage aia;
  HMIImage hmi;
  ColorMap labels;
  aia.readFits(fa);
  hmi.readFits(fh);
  labels.readFits(fm);
  if (!fa.isGood() || !fh.isGood() || !fm.isGood()) return 1;

  double sink = 0;
  const double convert = best([&] {
    const RealPixLoc centre = aia.sunCenter();
    const double r = aia.sunRadius();
    for (unsigned y = 0; y < labels.height(); ++y)
      for (unsigned x = 0; x < labels.width(); ++x) {
        if (labels.pixel(x, y) == 0) continue;
        const RealPixLoc p(x, y);
        if (aia.pixelToHGS(p).isNull()) continue;
        if (!fieldfilter::withinLimbLimit(p.squaredDistance(centre), r)) continue;
        const RealPixLoc q = aia.rotatePixelTo(p, hmi);
        if (!q.isNull()) sink += q.x;
      }
  });
  std::size_t usable = 0;
  const double measure = best([&] {
    const FieldStatsByLabel stats = measureFieldStatistics(aia, hmi, labels);
    usable = 0;
    for (const auto& s : stats) usable += s.second.usable;
  });
  std::printf("convert %.6f\nmeasure %.6f\n", convert, measure);
  std::fprintf(stderr, "usable %zu (%g)\n", usable, sink);
  return 0;
}
