#pragma once
// Writes the segmentation map beside its final path under a private name and
// renames it into place once it is on the disk, so a reader never sees a
// partial file.
#include <string>
#include <vector>

#include "ColorMap.hpp"
#include "FuzzyCMeans.hpp"

namespace classification {

// False, after a message on standard error, when anything failed; the final
// path is then untouched and the temporary file removed.
bool writeSegmentation(solarimage::ColorMap& map, const std::vector<Point2>& centres, const std::string& preprocessing,
                       const std::string& path, bool compressed);

}  // namespace classification
