/*
 * Turns a binarised map into the finished region-map file. prepareHoleMap settles the labels
 * first; then the label image, the region table, the optional chains and a statistics table for
 * each matching image go into one open file, each table being created just before its columns are
 * written. The regions are extracted once from the final map and feed all the tables, so a region
 * keeps the same id in each of them. The target is replaced only by the commit that follows a
 * successful close.
 */
#include "HoleMapWriter.hpp"

#include <fitsio.h>

#include <cstdint>
#include <iostream>
#include <sstream>

#include "FitsFile.hpp"
#include "MapRegion.hpp"
#include "RegionStats.hpp"
#include "Utilities.hpp"

namespace holemask {

using namespace solarimage;

namespace {

constexpr double kChainMarkRadius = 3;
// The circle colour is this base plus the region's position in the list: position 0 is drawn with
// 10, position 3 with 13. It is neither the region's id nor its label.
constexpr unsigned kChainMarkBase = 10;

// Tracing runs on chainMap but the picture starts from finalMap. Both use the same labels, so a
// region's colour finds its outline in either.
void writeChainCodes(FitsFile& file, const ColorMap& finalMap, const ColorMap& chainMap, const RegionList& regions,
                     const ArgParser::Section& section, const StepFiles& files) {
  const unsigned minPoints = section.at("chaincodeMinPoints").as<unsigned>();
  const unsigned maxPoints = section.at("chaincodeMaxPoints").as<unsigned>();
  const double maxDeviation = section.at("chaincodeMaxDeviation").as<double>();
  // The circles go on a copy because the statistics still have to find the regions by label in the
  // final map.
  ColorMap drawn(finalMap);
  file.createTable("ChainCodes", 0);
  for (std::size_t i = 0; i < regions.size(); ++i) {
    const std::vector<PixLoc> chain = regions[i]->chainCode(chainMap, minPoints, maxPoints, maxDeviation);
    file.writeColumn(toString(regions[i]->id, 7), chain);
    for (const PixLoc& p : chain) drawn.drawCircle(p, kChainMarkRadius, unsigned(i) + kChainMarkBase);
  }
  files.write(drawn, "chaincodes.fits");
}

}  // namespace

FitsHeader statisticsHeader(EUVImage& image) {
  const FitsHeader& source = image.getHeader();
  FitsHeader h;
  h.set("CHANNEL", image.channel(), "Channel of the intensity image.");
  if (source.has("DATE")) h.set("DATE", source.get("DATE"), "Creation date of the intensity image.");
  h.set("DATE-OBS", image.observationDate(), "Observation Date of the intensity image.");
  h.set("INSTRUME", image.instrument(), "Instrument of the intensity image.");
  if (source.has("LVL_NUM"))
    h.set("LVL_NUM", static_cast<float>(source.get<double>("LVL_NUM")), "Level number of the intensity image.");
  if (source.has("QUALITY")) {
    // Parsed as unsigned 32 bits, so a word with its top bit set, such as 2147483648, is kept as a
    // positive number.
    std::istringstream in(source.get("QUALITY"));
    std::uint32_t quality = 0;
    in >> quality;
    h.set("QUALITY", quality, "Quality level of the intensity image.");
  }
  h.set("WAVELNTH", image.wavelength(), "Wavelength of the intensity image.");
  return h;
}

bool writeHoleMap(std::unique_ptr<ColorMap>& map, console::ReplacedFile& output,
                  std::vector<std::unique_ptr<EUVImage>>& images, const ArgParser::Section& section, bool compressed,
                  const StepFiles& files) {
  // Owns the map that chainMap may refer to, so it has to live until the chains are written. When
  // the regions are aggregated it has been moved into map and is null here.
  std::unique_ptr<ColorMap> cleaned;
  const ColorMap& chainMap = prepareHoleMap(map, cleaned, section, files);

  FitsFile file(output.path(), FitsFile::create);
  // The map's cards and then the cleaning parameters, all before the pixels.
  FitsHeader parameters;
  writeMapParameters(parameters, section);
  file.writeImage(map->data(), map->width(), map->height(), compressed ? FitsFile::compress : 0, "CoronalHoleMap",
                  {&map->getHeader(), &parameters});

  const RegionList regions = extractRegions(*map);
  file.createTable("Regions", 0);
  writeRegionTable(file, regions);

  // With a maximum of 0 neither the table nor chaincodes.fits is produced.
  if (section.at("chaincodeMaxPoints").as<int>() > 0) writeChainCodes(file, *map, chainMap, regions, section, files);

  for (auto& image : images) {
    // computeRegionStats throws on such a mismatch; skipping the image here lets the file be
    // finished with the other tables.
    if (image->width() != map->width() || image->height() != map->height()) {
      std::cerr << "Error : statistics image " << image->channel() << " of " << image->width() << "x"
                << image->height() << " pixels does not match the map, skipped" << std::endl;
      continue;
    }
    RegionStatsList stats = computeRegionStats(*map, *image, regions);
    file.createTable(image->channel() + "_CoronalHoleStats", 0);
    writeRegionStatsTable(file, stats);
    file.writeHeader(statisticsHeader(*image));
  }

  // Every write refuses once one has failed, and the close flushes what is
  // still buffered, so the status after closing tells whether the whole file is there.
  if (!file.close()) {
    const int status = file.status();
    char text[FLEN_STATUS] = {0};
    fits_get_errstatus(status, text);
    std::cerr << "Error : writing region map file " << output.target() << " failed :" << status << " " << text
              << std::endl;
    output.discard();
    return false;
  }
  std::string reason;
  if (output.commit(reason)) return true;
  std::cerr << "Error : writing region map file " << output.target() << " failed : " << reason << std::endl;
  return false;
}

}  // namespace holemask
