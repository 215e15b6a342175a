/*
 * Declares the tool's command line: the keys, defaults, short letters and help texts. General
 * options go straight onto the parser, while the map-cleaning ones are built as a separate section
 * that is passed on as a whole to the map steps. The code that uses the values looks them up by
 * the same key strings, so a key renamed here must be renamed there too.
 */
#include "HolemaskOptions.hpp"

namespace holemask {


namespace {

using P = ArgParser::Parameter;

// Help text and nothing more: the option's value goes unchanged to applyPreprocessing, so a step
// listed here works only if that method knows it.
const char* kStatsPreprocessing =
    "The steps of preprocessing to apply to the sun images.\n"
    "Can be any combination of the following:\n"
    " NAR=zz.z (Nullify pixels above zz.z*radius)\n"
    " ALC (Annulus Limb Correction)\n"
    " DivMedian (Division by the median)\n"
    " TakeSqrt (Take the square root)\n"
    " TakeLog (Take the log)\n"
    " TakeAbs (Take the absolute value)\n"
    " DivMode (Division by the mode)\n"
    " DivExpTime (Division by the Exposure Time)\n"
    " ThrMin=zz.z (Threshold intensities to minimum zz.z)\n"
    " ThrMax=zz.z (Threshold intensities to maximum zz.z)\n"
    " ThrMinPer=zz.z (Threshold intensities to minimum the zz.z percentile)\n"
    " ThrMaxPer=zz.z (Threshold intensities to maximum the zz.z percentile\n"
    " ThrMinMode (Threshold intensities to minimum the mode)\n"
    " ThrMaxMode (Threshold intensities to maximum the mode)\n"
    " Smooth=zz.z (Binomial smoothing of zz.z arcsec)";

}  // namespace

// The channel count and the two type names are fixed texts, not taken from the types in use, so
// they have to be edited by hand when those change. The default build date is expanded where the
// function is called, so it dates the caller's compilation.
std::string holemaskDescription(const std::string& compiledOn, const std::string& version) {
  return std::string("This Program extract an Coronal Hole map from a segmentation map.") + "\nVersion: " + version +
         "\nCompiled on " + compiledOn + " with options :" + "\nNUMBERCHANNELS: " + std::to_string(2) +
         "\nEUVPixelType: " + "double" + "\nReal: " + "double";
}

ArgParser::Section addMapParameters() {
  ArgParser::Section s;
  s["chaincodeMinPoints"] = P(4u, 'x', "The minimal number of points in a chaincode.");
  s["chaincodeMaxPoints"] = P(0u, 'X', "The maximal number of points in a chaincode.");
  s["chaincodeMaxDeviation"] =
      P(0u, 'd', "The maximal deviation of the chaincode curve between 2 points, in arcsec.");
  s["cleaning"] = P(6u, "Cleaning factor in arcsec.");
  s["aggregation"] = P(32u, "Aggregation factor in arcsec.");
  // The two escapes are the UTF-8 bytes of a superscript two. A hex escape takes in every hex
  // digit that follows it, so the character after it must not be one; the full stop here ends it.
  s["minimalSize"] = P(3000u, "Minal size of regions in arcsec\xC2\xB2. Smaller regions will be discarded");
  // The text is checked by cleaningPlan and not at declaration, so a misspelt projection ends the
  // run only after the map and the images have been read.
  s["projection"] = P("sinusoidal", "Projection used for the aggregation.");
  // When false, pieces that the closing joined keep a common label but stay separate in the final
  // map.
  s["aggregated"] = P(false, "Aggregate regions so that one region correspond to only one connected component");
  s["useRawArea"] = P(false, "When discarding small regions, use raw area instead of real area.");
  return s;
}

void declareHolemaskOptions(ArgParser& a) {
  a["config"] = P::configFile('C', "Program option configuration file.", "");
  a["help"] = P::help('h');
  a["imageType"] = P("Unknown", 'I', "The type of the images.\nPossible values are : EIT, EUVI, AIA, SWAP");
  a["registerImages"] = P(false, 'r', "Set to register/align the images to the map.");
  a["statsPreprocessing"] = P("NAR=0.95", 'P', kStatsPreprocessing);
  // The current directory is a directory, so by default planOutput names the result after the map
  // file.
  a["output"] = P(".", 'O', "The name for the output file or of a directory.");
  a["uncompressed"] = P(false, 'u', "Set this flag if you want results maps to be uncompressed.");
  // There is no default here, which lets run tell an unset option from a given one and fall back
  // to 1.
  a["color"] = P('c', "The value of the pixels in the segmentation map corresponding to Coronal Hole.");
  a["mapFile"] = P::positional("Path to the segmentation map");
  a["fitsFile"] = P::remaining("Path to a fits file for computing stats", 0, -1);
  // The section name must match the one run asks for when it calls writeHoleMap.
  a.section("mapPreprocessing") = addMapParameters();
}

}  // namespace holemask
