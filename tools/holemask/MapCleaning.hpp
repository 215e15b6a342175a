#pragma once
// From the binarised segmentation map to the final label map: the opening and
// closing that clean and aggregate the holes (on the image grid, on a map
// projection or on the disk), the labelling, and the map keywords.
#include <memory>
#include <string>

#include "ArgParser.hpp"
#include "ColorMap.hpp"
#include "FitsHeader.hpp"

namespace holemask {

using console::ArgParser;

// Ends the run with an exit code; thrown where the tool stops on its own terms.
struct HolemaskExit {
  int code;
};

// Where the intermediate files go: each step's file is prefix + its name.
struct StepFiles {
  std::string prefix;
  void write(solarimage::ColorMap& map, const std::string& name) const;
};

// Opening by cleaning and closing by aggregation (both arcsec), then labelling
// of the 4-connected components from 2 on. The input map is not changed. An
// unknown projection prints "Unknown projection type <text>" and throws HolemaskExit{1};
// so does a map whose pixel scale is zero or not finite, after its own message.
std::unique_ptr<solarimage::ColorMap> cleanAndAggregate(const solarimage::ColorMap& map, double cleaning,
                                                        double aggregation, const std::string& projection,
                                                        const StepFiles& files);

// The seven map-processing keywords from the section "mapPreprocessing".
void writeMapParameters(solarimage::FitsHeader& header, const ArgParser::Section& section);

// The map steps before the file: nullify off the disk, clean and aggregate,
// fragment or aggregate, remove the small regions. Returns the cleaned map the
// chains are traced on (the map itself when aggregated).
const solarimage::ColorMap& prepareHoleMap(std::unique_ptr<solarimage::ColorMap>& map,
                                           std::unique_ptr<solarimage::ColorMap>& cleaned,
                                           const ArgParser::Section& section, const StepFiles& files);

}  // namespace holemask
