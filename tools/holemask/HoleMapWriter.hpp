#pragma once
// writeHoleMap: the final map steps, then the region-map file with the label
// image "CoronalHoleMap", the tables "Regions", "ChainCodes" and one
// "<channel>_CoronalHoleStats" table per statistics image.
#include <memory>
#include <string>
#include <vector>

#include "ArgParser.hpp"
#include "ColorMap.hpp"
#include "EUVImage.hpp"
#include "FitsHeader.hpp"
#include "MapCleaning.hpp"
#include "ReplacedFile.hpp"

namespace holemask {

using console::ArgParser;

// The keywords of a statistics table's header, from the image.
solarimage::FitsHeader statisticsHeader(solarimage::EUVImage& image);

// Writes into the output's temporary file and commits it. Returns false, after
// printing the error with the status of the failure, when any write into the
// region-map file, its close or the commit failed; the target is then as it
// was. Throws when the temporary file cannot be created anew.
bool writeHoleMap(std::unique_ptr<solarimage::ColorMap>& map, console::ReplacedFile& output,
                  std::vector<std::unique_ptr<solarimage::EUVImage>>& images, const ArgParser::Section& section,
                  bool compressed, const StepFiles& files);

}  // namespace holemask
