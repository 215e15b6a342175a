// Times the preprocessing chain, projection and deprojection, flat morphology and
// connected components (on the hole map and on a dense random map) on the raw
// 4096 x 4096 files written by reference.py, and prints one "name seconds..."
// line per operation: the time of each of RUNS runs (the second argument, as
// many as reference.py makes).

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

// Wall time of each of runs calls of work, each after prepare, as one line.
void timed(const char* name, int runs, const std::function<void()>& prepare, const std::function<void()>& work) {
  std::printf("%s", name);
  for (int i = 0; i < runs; ++i) {
    prepare();
    const auto t0 = std::chrono::steady_clock::now();
    work();
    std::printf(" %.6f", std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  std::printf("\n");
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
  ColorMap dense(kSize, kSize);
  if (!readRaw(dir + "/image.f64", source.data()) || !readRaw(dir + "/map.u32", labels.data()) ||
      !readRaw(dir + "/dense.u32", dense.data())) {
    std::cerr << "cannot read the data files in " << dir << "\n";
    return 1;
  }
  setGeometry(source);
  setGeometry(labels);

  EUVImage work(0, 0);
  timed("preprocessing", runs, [&] { work = source; },
        [&] { work.applyPreprocessing("NAR=0.95,ALC,DivMedian,TakeSqrt,ThrMax=3,Smooth=6"); });

  ColorMap map(kSize, kSize);
  ColorMap back(kSize, kSize);
  setGeometry(back);
  timed("projection", runs, [] {}, [&] { map.lambertCylindricalProjection(labels); });
  timed("deprojection", runs, [] {}, [&] { back.lambertCylindricalDeprojection(map); });

  ColorMap m(0, 0);
  timed("dilate", runs, [&] { m = labels; }, [&] { m.dilate(5, 0); });
  timed("erode", runs, [&] { m = labels; }, [&] { m.erode(5, 0); });
  unsigned count = 0;
  timed("components", runs, [&] { m = labels; }, [&] { count = m.colorizeConnectedComponents(1); });
  unsigned denseCount = 0;
  timed("components-dense", runs, [&] { m = dense; }, [&] { denseCount = m.colorizeConnectedComponents(1); });
  return count == 0 || denseCount == 0 ? 1 : 0;  // an empty map would time nothing
}
