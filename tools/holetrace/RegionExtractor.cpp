#include "RegionExtractor.hpp"

#include <fstream>
#include <iostream>
#include <memory>
#include <ostream>
#include <stdexcept>

#include "AIAImage.hpp"
#include "ColorMap.hpp"
#include "FieldStatistics.hpp"
#include "FitsFile.hpp"
#include "HMIImage.hpp"
#include "InputChecks.hpp"
#include "RegionContours.hpp"
#include "ReplacedFile.hpp"
#include "ResultWriter.hpp"
#include "SolarWcs.hpp"

namespace holetrace {

using namespace solarimage;

int runRegionExtractor(const std::vector<std::string>& args)
{
  if (args.size() != 3 && args.size() != 4) return exitcode::usage;
  const std::vector<std::string> inputs(args.begin(), args.begin() + 3);

  // An output that names an input or cannot be made is refused before any
  // input is read. The document goes to a temporary file beside the output
  // and replaces it only when whole, so a failed run leaves the output as it was.
  console::ReplacedFile replaced;
  std::ofstream file;
  std::ostream* out = &std::cout;
  if (args.size() == 4) {
    std::string reason;
    if (namesAnyInput(args[3], inputs) || !replaced.open(args[3], reason)) return exitcode::output;
    file.open(replaced.path(), std::ios::out | std::ios::binary | std::ios::trunc);
    if (!file) return exitcode::output;
    out = &file;
  }

  // The FITS library is only handed paths that name existing regular files.
  if (!allRegularFiles(inputs)) return exitcode::input;
  // A file that does not open as a FITS image (no FITS at all, empty, only
  // tables) is an input that is not good, as one that fails while read.
  std::unique_ptr<FitsFile> files[3];
  for (int i = 0; i < 3; ++i) {
    try {
      files[i] = std::make_unique<FitsFile>(inputs[i]);
    } catch (const std::runtime_error& e) {
      std::cerr << "Error : " << e.what() << std::endl;
      return exitcode::input;
    }
  }
  FitsFile& aiaFile = *files[0];
  FitsFile& hmiFile = *files[1];
  FitsFile& mapFile = *files[2];
  AIAImage aia;
  HMIImage magnetogram;
  ColorMap labels;
  aia.readFits(aiaFile);
  magnetogram.readFits(hmiFile);
  labels.readFits(mapFile);
  // An image that is not 2-D is reported by the library but leaves no pixels.
  if (!aiaFile.isGood() || !hmiFile.isGood() || !mapFile.isGood() || aia.numberPixels() == 0 ||
      magnetogram.numberPixels() == 0 || labels.width() != aia.width() || labels.height() != aia.height())
    return exitcode::input;

  const FieldStatsByLabel stats = measureFieldStatistics(aia, magnetogram, labels);

  ResultHead head;
  head.hmiQuality = magnetogram.getHeader().get<int>("QUALITY");
  head.aiaQuality = aia.getHeader().get<int>("QUALITY");
  head.aiaTime = aia.observationTime();
  head.hmiTime = magnetogram.observationTime();
  head.carrington = aia.getWCS().crlnObs * kRadiansToDegrees;

  ResultWriter writer(*out);
  writer.head(head);
  for (const auto& entry : stats) writer.region(entry.second);
  writer.beginContours();

  RegionTable table;
  if (!readRegionTable(mapFile, table)) return exitcode::regionTable;
  // A missing chain-code table shows when the first region's chain is read.
  mapFile.moveTo("ChainCodes");
  for (std::size_t row = 0; row < table.rows(); ++row) {
    std::vector<int> xs;
    std::vector<int> ys;
    if (!readChainCode(mapFile, table.id[row], xs, ys)) return exitcode::chainCodes;
    if (const auto contour = regionContour(aia, table, row, xs, ys)) writer.contour(*contour);
  }
  writer.end();
  // A document that did not reach the disk whole must not be reported as written.
  if (!*out) return exitcode::output;
  if (args.size() == 4) {
    file.close();
    std::string reason;
    if (file.fail() || !replaced.commit(reason)) return exitcode::output;
  }
  return exitcode::ok;
}

}  // namespace holetrace
