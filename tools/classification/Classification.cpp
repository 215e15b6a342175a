/*
 * Turns the command line into a class map and an exit code. classificationMain answers a version
 * request, then hands over to run, which checks the options before it opens an image, preprocesses
 * both images, aligns the 211 when the geometries differ and calls segment. There the pixels are
 * counted into 2-D bins, fuzzyCMeans clusters the occupied bins instead of the pixels, and each
 * pixel takes the class of its bin. Failures travel up as exceptions or as the error text of
 * Segmentation and end as exit code 1.
 */
#include "Classification.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <iomanip>
#include <iostream>
#include <sstream>
#include <unordered_map>

#include "ArgParser.hpp"
#include "ImageFactory.hpp"
#include "SegmentationWriter.hpp"
#include "Version.hpp"

namespace classification {

using namespace solarimage;
using console::ArgParser;

namespace {

constexpr unsigned kClasses = 4;
// The instruments whose 193 and 211 images the classes are made for.
const std::vector<std::string> kImageTypes = {"EIT", "EUVI", "AIA", "SWAP"};
// Bin indices stay well inside the exact range of a double and of int32 halves.
constexpr double kMaxBinIndex = 1e9;

// The finite test is needed beside the comparison: NaN differs from everything, itself included,
// so a NaN null value would never be matched by != alone.
bool usable(double v, double nullValue) { return std::isfinite(v) && v != nullValue; }

void declareOptions(ArgParser& a) {
  using P = ArgParser::Parameter;
  a["help"] = P::help('h');
  std::string types;
  for (const std::string& t : kImageTypes) types += (types.empty() ? "" : ", ") + t;
  a["imageType"] = P("AIA", 'I', "The type of the images.\nPossible values are : " + types);
  a["type"] = P("HFCM", 'T', "The type of classifier to use.\nPossible values are : HFCM");
  a["imagePreprocessing"] = P("NAR=1.2,DivExpTime,ALC,ThrMaxPer=80,TakeSqrt", 'P',
                              "The steps of preprocessing to apply to the sun images.");
  a["output"] = P("segmentation.fits", 'O', "The name for the output file.");
  a["uncompressed"] = P(false, 'u',
                        "Write the map uncompressed: takes a value, true or false.\n"
                        "The argument after --uncompressed is always read as its value.");
  a["image193"] = P::positional("Path to the 193 image");
  a["image211"] = P::positional("Path to the 211 image");
  a.section("classification")["binSize"] = P("(0.01,0.01)", "The size of the histogram bins, (193,211).");
}

std::string description() {
  return "Classifies the pixels of a 193 and a 211 image by Histogram Fuzzy C-Means.\n"
         "Writes a map of 4 classes, 1 being the darkest in 193 (coronal holes).";
}

int run(int argc, const char* const argv[]) {
  ArgParser args(description());
  declareOptions(args);
  const std::string program = argc > 0 && argv[0] ? argv[0] : "classification";
  BinSize bins;
  // An invalid_argument thrown in this block ends with the message, the help text and exit code 1,
  // before any image is read. The compression flag is converted here and the result dropped, so
  // that a conversion error surfaces now and not after the long computation.
  try {
    args.parse(argc, argv, true, true);
    // Every option here takes a value; an empty one would quietly stand for the default.
    for (const char* name : {"imageType", "type", "imagePreprocessing", "output", "uncompressed"})
      if (args[name].isSet() && args[name].value().empty())
        throw std::invalid_argument(std::string("Empty value for parameter ") + name);
    if (const ArgParser::Parameter& p = args.section("classification")["binSize"]; p.isSet() && p.value().empty())
      throw std::invalid_argument("Empty value for parameter classification.binSize");
    if (args["type"].asString() != "HFCM") throw std::invalid_argument("Unknown classifier type " + args["type"].asString());
    const std::string imageType = args["imageType"].asString();
    if (std::find(kImageTypes.begin(), kImageTypes.end(), imageType) == kImageTypes.end())
      throw std::invalid_argument("Unknown image type " + imageType);
    const std::string binText = args.section("classification")["binSize"].asString();
    if (!parseBinSize(binText, bins)) throw std::invalid_argument("Invalid binSize " + binText);
    (void)args["uncompressed"].asBool();
  } catch (const std::invalid_argument& e) {
    std::cerr << "Error : " << e.what() << std::endl;
    std::cerr << args.help(program) << std::endl;
    return 1;
  }

  const std::string type = args["imageType"].asString();
  const std::string steps = args["imagePreprocessing"].asString();
  const std::string output = args["output"].asString();
  const std::string paths[2] = {args["image193"].asString(), args["image211"].asString()};
  for (const std::string& p : paths) {
    std::error_code ec;
    // With the error code overload a path that cannot be examined yields false instead of
    // throwing, so missing files and folders get the same message.
    if (!std::filesystem::is_regular_file(p, ec)) {
      std::cerr << "Error: Cannot find file " << p << std::endl;
      return 1;
    }
  }
  std::unique_ptr<EUVImage> i193 = readInstrumentImage(type, paths[0]);
  std::unique_ptr<EUVImage> i211 = readInstrumentImage(type, paths[1]);
  // segment reads both images at the same (x, y) and sizes its arrays by the 193, so unequal sizes
  // stop here.
  if (i193->width() != i211->width() || i193->height() != i211->height()) {
    std::cerr << "Error : the images differ in size (" << i193->width() << "x" << i193->height() << " and "
              << i211->width() << "x" << i211->height() << ")" << std::endl;
    return 1;
  }
  i193->applyPreprocessing(steps);
  i211->applyPreprocessing(steps);
  // Compared exactly and after preprocessing: the slightest difference in centre, scale or
  // rotation leads to alignment, and only identical geometry skips it.
  const bool sameGeometry = i193->sunCenter().x == i211->sunCenter().x && i193->sunCenter().y == i211->sunCenter().y &&
                            i193->cdelt2() == i211->cdelt2() && i193->rotationAngle() == i211->rotationAngle();
  if (!sameGeometry) i211->align(*i193);

  Segmentation s = segment(*i193, *i211, bins);
  if (!s.error.empty()) {
    std::cerr << "Error : " << s.error << std::endl;
    return 1;
  }
  // writeSegmentation has already printed its own message when it returns false.
  return writeSegmentation(s.map, s.centres, steps, output, !args["uncompressed"].asBool()) ? 0 : 1;
}

}  // namespace

// Reads five tokens, with blanks allowed between them: "(0.01,0.01)" gives '(', 0.01, ',', 0.01,
// ')'. The output is assigned only after every check, so a refused text leaves it unchanged.
bool parseBinSize(const std::string& text, BinSize& out) {
  std::istringstream in(text);
  char open = 0, comma = 0, close = 0;
  double a = 0, b = 0;
  if (!(in >> open >> a >> comma >> b >> close) || open != '(' || comma != ',' || close != ')') return false;
  in >> std::ws;
  // Trailing blanks are fine, but anything else after the bracket, as in "(1,2)x", refuses the
  // text.
  if (!in.eof()) return false;
  if (!std::isfinite(a) || !std::isfinite(b) || a <= 0 || b <= 0) return false;
  out = {a, b};
  return true;
}

std::string centreCard(const Point2& c) {
  std::ostringstream out;
  out << std::fixed << std::setprecision(6) << "(" << c.a << "," << c.b << ")";
  return out.str();
}

// Works in three passes: fill the bins, cluster them, then paint the map from the bin of each
// pixel. On an error it returns early with map and centres still empty, so callers must test the
// error first.
Segmentation segment(EUVImage& i193, const EUVImage& i211, const BinSize& bins) {
  Segmentation s;
  const unsigned w = i193.width(), h = i193.height();
  const RealPixLoc centre = i193.sunCenter();
  const double radius = i193.sunRadius();

  // Occupied bins keyed by their two indices; each disk pixel remembers its bin.
  std::unordered_map<std::uint64_t, std::uint32_t> binOf;
  std::vector<Point2> points;
  std::vector<double> counts;
  // -1 marks a pixel without a bin, either off the disk or unusable in one of the channels; the
  // last pass turns it into class 0.
  std::vector<std::int64_t> pixelBin(std::size_t(w) * h, -1);
  for (unsigned y = 0; y < h; ++y) {
    for (unsigned x = 0; x < w; ++x) {
      const double dx = x - centre.x, dy = y - centre.y;
      if (dx * dx + dy * dy > radius * radius) continue;
      const double a = i193.pixel(x, y), b = i211.pixel(x, y);
      if (!usable(a, i193.nullvalue()) || !usable(b, i211.nullvalue())) continue;
      // floor, unlike truncation, keeps all bins equally wide across zero: -0.5 bins goes to index
      // -1, not to 0.
      const double ia = std::floor(a / bins.a), ib = std::floor(b / bins.b);
      // Must precede the casts below, since converting a double outside the int32 range is
      // undefined. It also catches a quotient that became infinite through a tiny bin size.
      if (std::fabs(ia) > kMaxBinIndex || std::fabs(ib) > kMaxBinIndex) {
        s.error = "pixel value too large for the histogram bins";
        return s;
      }
      // Each index fills one half of the key. Going through uint32 stops the sign of a negative
      // 211 index from spreading into the 193 half.
      const std::uint64_t key = (std::uint64_t(std::uint32_t(std::int32_t(ia))) << 32) |
                                std::uint32_t(std::int32_t(ib));
      // The candidate value is the position the next point would take, so it is right only if
      // points and counts grow together, once per fresh bin.
      auto [it, fresh] = binOf.try_emplace(key, std::uint32_t(points.size()));
      if (fresh) {
        // A bin is represented by its middle, not by the mean of its pixels: 8.664 with a bin size
        // of 0.01 has index 866 and gives 8.665.
        points.push_back({(ia + 0.5) * bins.a, (ib + 0.5) * bins.b});
        counts.push_back(0);
      }
      counts[it->second] += 1;
      pixelBin[std::size_t(y) * w + x] = it->second;
    }
  }
  if (points.size() < kClasses) {
    s.error = "only " + std::to_string(points.size()) + " occupied histogram bins, fewer than the " +
              std::to_string(kClasses) + " classes";
    return s;
  }
  // Only the class count is set; fuzzifier, precision and round limit keep their defaults.
  FcmResult fcm = fuzzyCMeans(points, counts, FcmSettings{kClasses});
  if (!fcm.error.empty()) {
    s.error = fcm.error;
    return s;
  }
  // Classifying per bin means one distance search for all pixels that share it. The centres arrive
  // in ascending 193 order, so adding 1 makes the darkest class 1 and leaves 0 free for unclassed
  // pixels.
  std::vector<unsigned> classOfBin(points.size());
  for (std::size_t i = 0; i < points.size(); ++i) classOfBin[i] = unsigned(nearestCentre(points[i], fcm.centres)) + 1;

  s.map = ColorMap(w, h);
  s.map.getWCS() = i193.getWCS();
  s.map.getHeader() = i193.getHeader();
  // The flat index follows the y * w + x order in which pixelBin was filled.
  for (std::size_t i = 0; i < pixelBin.size(); ++i) s.map.pixel(i) = pixelBin[i] < 0 ? 0u : classOfBin[pixelBin[i]];
  s.centres = std::move(fcm.centres);
  return s;
}

int classificationMain(int argc, const char* const argv[]) {
  // min(argc, 1) keeps the range valid when argc is 0: it is then empty instead of starting past
  // its end.
  if (console::answerVersion("classification", std::vector<std::string>(argv + std::min(argc, 1), argv + argc),
                             std::cout))
    return 0;
  try {
    return run(argc, argv);
  } catch (const SolarImageError& e) {
    // The library's message is a whole line of its own.
    std::cerr << e.what() << std::endl;
    return 1;
  } catch (const std::exception& e) {
    std::cerr << "Error : " << e.what() << std::endl;
    return 1;
  }
}

}  // namespace classification
