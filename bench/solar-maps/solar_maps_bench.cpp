// Times the preprocessing chain, projection and deprojection, flat morphology and
// connected components on the raw 4096 x 4096 files written by reference.py, and
// prints one "name seconds" line per operation: the median of RUNS runs (the
// second argument, as many as reference.py makes).

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "ColorMap.hpp"
#include "EUVImage.hpp"

namespace solarimage {}
using namespace solarimage;

namespace {

constexpr unsigned kSize = 4096;
constexpr double kCentre = 2047.5;
constexpr double kRadius = 1600;

template <class T>
bool readRaw(const std::string& path, T* out) {
  std::ifstream in(path, std::ios::binary);
  in.read(reinterpret_cast<char*>(out), std::streamsize(sizeof(T)) * kSize * kSize);
  return bool(in);
}

template <class Img>
void setGeometry(Img& image) {
  SolarWcs& w = image.getWCS();
  w.setSunCenter(kCentre, kCentre);
  w.setSunRadius(kRadius);
  w.setCDelt(0.6, 0.6);
  w.setCrota2(0);
  w.setB0(0);
  w.setHglnObs(0);
  w.setDsunObs(149597.870691);
}

// Median wall time of runs calls of work, each after prepare.
double median(int runs, const std::function<void()>& prepare, const std::function<void()>& work) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    prepare();
    const auto t0 = std::chrono::steady_clock::now();
    work();
    times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  std::sort(times.begin(), times.end());
  const std::size_t n = times.size();
  return n % 2 ? times[n / 2] : (times[n / 2 - 1] + times[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || std::atoi(argv[2]) < 1) {
    std::cerr << "usage: solar_maps_bench DATA_DIR RUNS\n";
    return 2;
  }
  const std::string dir = argv[1];
  const int runs = std::atoi(argv[2]);
  EUVImage source(kSize, kSize);
  ColorMap labels(kSize, kSize);
  if (!readRaw(dir + "/image.f64", source.data()) || !readRaw(dir + "/map.u32", labels.data())) {
    std::cerr << "cannot read the data files in " << dir << "\n";
    return 1;
  }
  setGeometry(source);
  setGeometry(labels);

  EUVImage work(0, 0);
  std::printf("preprocessing %.6f\n", median(runs, [&] { work = source; },
                                           [&] { work.applyPreprocessing("NAR=0.95,ALC,DivMedian,TakeSqrt,ThrMax=3,Smooth=6"); }));

  ColorMap map(kSize, kSize);
  ColorMap back(kSize, kSize);
  setGeometry(back);
  std::printf("projection %.6f\n", median(runs, [] {}, [&] { map.lambertCylindricalProjection(labels); }));
  std::printf("deprojection %.6f\n", median(runs, [] {}, [&] { back.lambertCylindricalDeprojection(map); }));

  ColorMap m(0, 0);
  std::printf("dilate %.6f\n", median(runs, [&] { m = labels; }, [&] { m.dilate(5, 0); }));
  std::printf("erode %.6f\n", median(runs, [&] { m = labels; }, [&] { m.erode(5, 0); }));
  unsigned count = 0;
  std::printf("components %.6f\n", median(runs, [&] { m = labels; }, [&] { count = m.colorizeConnectedComponents(1); }));
  return count == 0 ? 1 : 0;  // an empty map would time nothing
}
