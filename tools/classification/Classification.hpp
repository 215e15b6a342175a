#pragma once
// classification: reads an AIA 193 and a 211 image, preprocesses both, puts the
// 211 on the 193 grid, and classes the disk pixels by fuzzy c-means on the 2-D
// histogram of their (193, 211) values. Writes the class map ("segmentation")
// with the four class centres in its primary header.
#include <string>
#include <vector>

#include "ColorMap.hpp"
#include "EUVImage.hpp"
#include "FuzzyCMeans.hpp"

namespace classification {

struct BinSize {
  double a = 0, b = 0;
};

// "(x,y)" with both finite and above 0; false otherwise.
bool parseBinSize(const std::string& text, BinSize& out);

struct Segmentation {
  solarimage::ColorMap map;        // classes 1..C on the disk, 0 elsewhere
  std::vector<Point2> centres;     // ascending 193 centre; class k + 1 is centres[k]
  std::string error;               // empty on success
};

// Both images preprocessed and on the same grid; the map takes the 193's geometry and header.
Segmentation segment(solarimage::EUVImage& i193, const solarimage::EUVImage& i211, const BinSize& bins);

// The text of a CLSCTR card: "(c193,c211)" with fixed decimals.
std::string centreCard(const Point2& c);

int classificationMain(int argc, const char* const argv[]);

}  // namespace classification
