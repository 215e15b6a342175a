#include "SegmentationWriter.hpp"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <iostream>

#include "Classification.hpp"
#include "FitsFile.hpp"

namespace classification {

bool writeSegmentation(solarimage::ColorMap& map, const std::vector<Point2>& centres, const std::string& preprocessing,
                       const std::string& path, bool compressed) {
  solarimage::FitsHeader& header = map.getHeader();
  header.set("IPREPROC", preprocessing, "Image Preprocessing");
  for (std::size_t k = 0; k < centres.size(); ++k) {
    char key[32];
    std::snprintf(key, sizeof key, "CLSCTR%02zu", k + 1);
    header.set(key, centreCard(centres[k]), "Class centre (193,211)");
  }

  // mkstemp makes the name ours (no symlink or other file planted there).
  const std::filesystem::path target(path);
  std::string temp = (target.parent_path().empty() ? std::filesystem::path(".") : target.parent_path()) /
                     ("." + target.filename().string() + ".XXXXXX");
  const int fd = mkstemp(temp.data());
  if (fd < 0) {
    std::cerr << "Error : cannot create a temporary file beside " << path << std::endl;
    return false;
  }
  close(fd);
  bool ok = map.writeFitsFile(temp, compressed ? solarimage::FitsFile::compress : 0);
  if (ok && std::rename(temp.c_str(), path.c_str()) != 0) {
    std::cerr << "Error : cannot rename the segmentation into " << path << std::endl;
    ok = false;
  }
  if (!ok) {
    std::remove(temp.c_str());
    std::cerr << "Error : writing segmentation file " << path << " failed" << std::endl;
  }
  return ok;
}

}  // namespace classification
