#pragma once
// The region table and chain codes of holemask's map, turned into heliographic
// contours. Positions in the file are 1-based (FITS); they become 0-based pixel
// positions before use.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "AIAImage.hpp"
#include "FitsFile.hpp"
#include "ResultWriter.hpp"

namespace holetrace {

struct RegionTable {
  std::vector<unsigned> id;
  std::vector<unsigned> color;
  std::vector<double> areaDeprojected;  // Mm^2
  std::vector<double> xCenter;          // 1-based
  std::vector<double> yCenter;
  std::size_t rows() const { return id.size(); }
};

// Moves to "Regions" and reads its five columns. False unless the file is
// still good and the five columns have the same length.
bool readRegionTable(solarimage::FitsFile& map, RegionTable& table);

// "X" or "Y" followed by the id as at least 7 digits with leading zeros.
std::string chainColumnName(char axis, unsigned id);

// Reads the chain of the region with that id from the current (chain-code)
// table. False unless the file is still good and both columns have one length.
bool readChainCode(solarimage::FitsFile& map, unsigned id, std::vector<int>& xs, std::vector<int>& ys);

// Rows (0, 0) are padding wherever they stand. Nothing when a point misses the
// Sun, fewer than 3 points remain, or the centre misses the Sun.
std::optional<RegionContour> regionContour(const solarimage::AIAImage& aia, const RegionTable& table, std::size_t row,
                                           const std::vector<int>& xs, const std::vector<int>& ys);

}  // namespace holetrace
