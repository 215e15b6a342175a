/*
 * Runs three tools in a fixed order, each working on files the earlier ones left in the detection
 * folder. Classification makes the segmentation from the two AIA images, holemask makes the
 * regions from the segmentation, and holetrace combines the regions with the AIA 193 and HMI
 * images into a JSON result that is parsed into rows. The first step that fails ends the chain
 * with its sentence.
 */
#include "coronal_local/detector_chain.hpp"

#include <system_error>

#include "core/files.hpp"
#include "coronal_local/holetrace_output.hpp"
#include "coronal_local/segmentation_check.hpp"

namespace corvane::coronal_local {

namespace {

constexpr std::size_t kMaxResultBytes = 1'000'000;

// Every tool may end with 0 without writing its file; an output left by an
// earlier round would then pass as this round's and be published as fresh.
Status remove_earlier_outputs(const std::filesystem::path& folder) {
  for (auto name : {kSegmentationName, kRegionsName, kResultName}) {
    std::error_code ec;
    // A file that is not there is no error for this overload, so the first round in an empty
    // folder passes.
    std::filesystem::remove(folder / name, ec);
    if (ec) return fail("Detector results unavailable");
  }
  return {};
}

Result<json> read_result(const std::filesystem::path& path) {
  auto text = read_file_capped(path, kMaxResultBytes);
  if (!text) {
    // Depends on the exact error text of read_file_capped; if that text changes, an oversized
    // result is reported as unavailable.
    return fail(text.error() == "too large" ? "Detector result exceeds limit" : "Detector results unavailable");
  }
  auto document = parse_strict_json(*text);
  if (!document) return fail("Detector returned invalid JSON");
  return std::move(*document);
}

}  // namespace

Result<json> run_detector_chain(const DetectorRuntime& runtime, const ChainInput& input) {
  const auto& folder = input.detection_dir;
  // These five paths are converted before anything is deleted, so an unusable one ends the round
  // with the earlier outputs still in place.
  auto aia193 = detector_path_arg(input.aia193);
  if (!aia193) return fail(aia193.error());
  auto aia211 = detector_path_arg(input.aia211);
  if (!aia211) return fail(aia211.error());
  auto hmi = detector_path_arg(input.hmi);
  if (!hmi) return fail(hmi.error());
  auto segmentation = detector_path_arg(folder / kSegmentationName);
  if (!segmentation) return fail(segmentation.error());
  auto regions = detector_path_arg(folder / kRegionsName);
  if (!regions) return fail(regions.error());

  if (auto cleared = remove_earlier_outputs(folder); !cleared) return fail(cleared.error());

  if (auto run = launch_detector(runtime, input.engine_dir, std::string(kClassificationTool),
                                 {"--imageType", "AIA", "--type", "HFCM", "--imagePreprocessing",
                                  "NAR=1.2,DivExpTime,ALC,ThrMaxPer=80,TakeSqrt", "--classification.binSize",
                                  "(0.01,0.01)", "--output", *segmentation, "--uncompressed", "true", *aia193, *aia211});
      !run) {
    return fail(run.error());
  }
  // Exit code 0 does not prove that the file was written, so it is checked before holemask is
  // started on it.
  if (auto checked = check_segmentation_output(folder / kSegmentationName); !checked) return fail(checked.error());

  auto config = detector_path_arg(input.engine_dir / kRegionsConfigName);
  if (!config) return fail(config.error());
  if (auto run = launch_detector(runtime, input.engine_dir, std::string(kHolemaskTool),
                                 {"--config", *config, "--output", *regions, "--uncompressed", "true", *segmentation});
      !run) {
    return fail(run.error());
  }

  auto result = detector_path_arg(folder / kResultName);
  if (!result) return fail(result.error());
  if (auto run = launch_detector(runtime, input.engine_dir, std::string(kHoletraceTool),
                                 {*aia193, *hmi, *regions, *result});
      !run) {
    return fail(run.error());
  }

  // The earlier result.json was removed above, so a holetrace run that wrote nothing fails here.
  auto document = read_result(folder / kResultName);
  if (!document) return fail(document.error());
  // The time is taken after the tools have ended, so the age test counts their running time too.
  return parse_holetrace_output(*document, input.previous_rows, input.clock.now_unix());
}

ChainStep detector_chain_step(DetectorRuntime runtime) {
  // The runtime is copied, but its manifest is only a view, so the manifest text must outlive the
  // step as well.
  return [runtime](const ChainInput& input) { return run_detector_chain(runtime, input); };
}

}  // namespace corvane::coronal_local
