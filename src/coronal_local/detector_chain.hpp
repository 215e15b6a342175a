#pragma once
// The tool chain of a detection round: classification, holemask and
// holetrace on the accepted inputs, the segmentation header checked between
// the first two, then "result.json" read into hole rows.
#include <filesystem>

#include "coronal_local/chain_step.hpp"
#include "coronal_local/detector_launch.hpp"

namespace corvane::coronal_local {

inline constexpr std::string_view kSegmentationName = "segmentation.fits";
inline constexpr std::string_view kRegionsName = "regions.fits";
inline constexpr std::string_view kResultName = "result.json";

// The three tool names in the engine folder (no ".exe" here).
inline constexpr std::string_view kClassificationTool = "classification";
inline constexpr std::string_view kHolemaskTool = "holemask";
inline constexpr std::string_view kHoletraceTool = "holetrace";

// Runs the chain once; the new rows or the sentence that ends the round.
Result<json> run_detector_chain(const DetectorRuntime& runtime, const ChainInput& input);

// The chain as the round's step. The runtime's launcher and clock must outlive it.
ChainStep detector_chain_step(DetectorRuntime runtime);

}  // namespace corvane::coronal_local
