/*
 * Adds the preprocessing steps and class centres to the map's own header, then writes through a
 * ReplacedFile: open, write to its temporary path, commit. The caller's map keeps the added cards.
 */
#include "SegmentationWriter.hpp"

#include <cstdio>
#include <iostream>

#include "Classification.hpp"
#include "FitsFile.hpp"
#include "ReplacedFile.hpp"

namespace classification {

bool writeSegmentation(solarimage::ColorMap& map, const std::vector<Point2>& centres, const std::string& preprocessing,
                       const std::string& path, bool compressed) {
  solarimage::FitsHeader& header = map.getHeader();
  header.set("IPREPROC", preprocessing, "Image Preprocessing");
  for (std::size_t k = 0; k < centres.size(); ++k) {
    char key[32];
    // Numbered from 1 to match the classes: centres[0] becomes CLSCTR01. Two digits fill the eight
    // characters of a FITS keyword.
    std::snprintf(key, sizeof key, "CLSCTR%02zu", k + 1);
    header.set(key, centreCard(centres[k]), "Class centre (193,211)");
  }

  console::ReplacedFile output;
  std::string reason;
  if (!output.open(path, reason)) {
    std::cerr << "Error : cannot create a temporary file beside " << path << " : " << reason << std::endl;
    return false;
  }
  if (!map.writeFitsFile(output.path(), compressed ? solarimage::FitsFile::compress : 0)) {
    output.discard();
    std::cerr << "Error : writing segmentation file " << path << " failed" << std::endl;
    return false;
  }
  // The write succeeding is not enough; until the commit succeeds the result is not at its final
  // path.
  if (!output.commit(reason)) {
    std::cerr << "Error : writing segmentation file " << path << " failed : " << reason << std::endl;
    return false;
  }
  return true;
}

}  // namespace classification
