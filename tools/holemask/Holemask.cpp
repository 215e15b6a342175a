/*
 * Takes the tool from its command line to an exit code. A version request is answered first;
 * otherwise run parses the options, fixes the output names, loads the map, prepares the statistics
 * images against it, binarises the map and hands everything to writeHoleMap. The map has to be
 * loaded before the images because their paths, their size check and their alignment depend on it.
 * Exceptions that leave run become exit codes in holemaskMain.
 */
#include "Holemask.hpp"

#include <algorithm>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "ArgParser.hpp"
#include "HoleMapWriter.hpp"
#include "HolemaskOptions.hpp"
#include "ImageFactory.hpp"
#include "MapCleaning.hpp"
#include "ReplacedFile.hpp"
#include "Utilities.hpp"
#include "Version.hpp"

namespace holemask {

using namespace solarimage;

namespace {

// The directory receives the statistics images' files, the prefix starts the names of the map's
// intermediate files, and path is the final result. For the directory "out" and the map "seg.fits"
// these are "out", "out/seg." and "out/seg.CHMap.fits".
struct OutputPlan {
  std::string directory;
  std::string prefix;
  std::string path;
};

// An existing directory gets names derived from the map file; any other text is taken as the path
// of the result. Its parent directory must already exist, as it is not created here, and the check
// comes before the map is read.
OutputPlan planOutput(const std::string& output, const std::string& mapFile) {
  OutputPlan plan;
  if (isDir(output)) {
    plan.directory = output;
    plan.prefix = joinPath(output, stripPath(stripSuffix(mapFile))) + ".";
    plan.path = plan.prefix + "CHMap.fits";
    return plan;
  }
  plan.directory = dirName(output);
  if (!isDir(plan.directory)) {
    std::cerr << "Error : " << plan.directory << " is not a directory!" << std::endl;
    throw HolemaskExit{1};
  }
  plan.prefix = stripSuffix(output);
  plan.path = output;
  return plan;
}

// Reads, checks, preprocesses and optionally registers one statistics image;
// null when it is skipped.
std::unique_ptr<EUVImage> statisticsImage(const std::string& path, ColorMap& map, ArgParser& args,
                                          const std::string& directory) {
  const std::string q = map.getHeader().expand(path);
  if (!isFile(q)) {
    std::cerr << "Error : " << q << " is not a regular file!" << std::endl;
    return nullptr;
  }
  std::unique_ptr<EUVImage> image = readInstrumentImage("Unknown", q);
  // Statistics read the image at the map's pixel positions.
  if (image->width() != map.width() || image->height() != map.height()) {
    std::cerr << "Error : " << q << " has " << image->width() << "x" << image->height()
              << " pixels, the map has " << map.width() << "x" << map.height() << " pixels!" << std::endl;
    return nullptr;
  }
  const std::string steps = args["statsPreprocessing"].asString();
  image->applyPreprocessing(steps);
  const std::string stem = stripPath(stripSuffix(q));
  // Written before the alignment and before IPREPROC is set, so this file shows the effect of the
  // preprocessing alone.
  image->writeFitsFile(joinPath(directory, stem + "preprocessed.fits"));
  if (args["registerImages"].asBool()) image->align(map);
  image->getHeader().set("IPREPROC", steps, "Image Preprocessing");
  // Written whether or not registerImages is set; without it the pixels are the preprocessed ones,
  // unaligned.
  image->writeFitsFile(joinPath(directory, stem + "registered.fits"));
  return image;
}

int run(int argc, const char* const argv[]) {
  ArgParser args(holemaskDescription());
  declareHolemaskOptions(args);
  try {
    args.parse(argc, argv, true, true);
  } catch (const std::invalid_argument& e) {
    std::cerr << "Error : " << e.what() << std::endl;
    std::cerr << args.help(argc > 0 && argv[0] ? argv[0] : "holemask") << std::endl;
    return 1;
  }

  const std::string mapFile = args["mapFile"].asString();
  const OutputPlan plan = planOutput(args["output"].asString(), mapFile);

  std::unique_ptr<ColorMap> map = readColorMap(mapFile);
  std::vector<std::unique_ptr<EUVImage>> images;
  for (const std::string& p : args.remainingPositionals()) {
    // A null image has already been reported and is left out, so the run goes on with the others.
    // An exception from reading or preparing one ends the whole run.
    if (auto image = statisticsImage(p, *map, args, plan.directory)) images.push_back(std::move(image));
  }

  const ArgParser::Parameter& color = args["color"];
  // The option is declared without a default, so an unset color means class 1.
  const int classValue = color.isSet() ? stringTo<int>(color.asString()) : 1;
  map->binarize(static_cast<unsigned>(classValue));
  map->writeFitsFile(plan.prefix + "binary.fits");

  const StepFiles files{plan.prefix + "CHmap."};
  const bool compressed = !args["uncompressed"].asBool();
  console::ReplacedFile output;
  std::string reason;
  // The output is opened after the inputs have been read, so an unreadable map or image ends the
  // run before the target is involved.
  if (!output.open(plan.path, reason)) {
    std::cerr << "Error : Error opening file " << plan.path << " : " << reason << std::endl;
    return 1;
  }
  // The chain reads the map only after exit code 0: a failed write must not end with it.
  return writeHoleMap(map, output, images, args.section("mapPreprocessing"), compressed, files) ? 0 : 1;
}

}  // namespace

// The version is answered before any parsing, so it needs no map file. std::min(argc, 1) steps
// over the program name and gives an empty range when argc is 0.
int holemaskMain(int argc, const char* const argv[]) {
  // Values read after parsing, files that cannot be created and missing
  // keywords all end here as one line and exit code 1.
  if (console::answerVersion("holemask", std::vector<std::string>(argv + std::min(argc, 1), argv + argc), std::cout))
    return 0;
  try {
    return run(argc, argv);
  } catch (const HolemaskExit& e) {
    // Nothing is printed here because each place that throws HolemaskExit has already written its
    // own message.
    return e.code;
  } catch (const SolarImageError& e) {
    // The library's message is a whole line of its own.
    std::cerr << e.what() << std::endl;
    return 1;
  } catch (const std::exception& e) {
    std::cerr << "Error : " << e.what() << std::endl;
    return 1;
  }
}

}  // namespace holemask
