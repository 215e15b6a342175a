// Set-up step of local coronal-hole detection.
#include "coronal_local/detector_chain.hpp"
#include "coronal_local/worker.hpp"
#include "main/program_launcher.hpp"
#include "main/start_program_thread.hpp"
#include "main/subsystems.hpp"

namespace corvane::main {

// The digests of the files the build copied into coronal-engine/, generated
// at build time (cmake/detector_manifest.cmake).
extern const std::string_view kDetectorManifest;

Status start_coronal_local(shell::App& app, const std::filesystem::path& work_folder,
                           const std::filesystem::path& engine_folder) {
  const Settings& settings = app.settings();
  coronal_local::WorkerParts parts;
  parts.settings = settings.coronal;
  parts.http = settings.http;
  parts.clock = app.clock().get();
  parts.solar = app.state<feeds::State>();
  parts.evaluate = solar_evaluator(app);
  parts.detection_dir = work_folder;
  parts.engine_dir = engine_folder;
  parts.chain = coronal_local::detector_chain_step(coronal_local::DetectorRuntime{
      *program_launcher(settings), *app.clock(), kDetectorManifest, settings.coronal.detector_limit,
      settings.coronal.detector_poll});
  // The worker reads its cache and publishes the restored rows on its own thread.
  return start_program_thread_built(app, ProgramThreadId::CoronalLocal, [parts] {
    return as_cycle(std::make_shared<coronal_local::CoronalWorker>(parts));
  });
}

}  // namespace corvane::main
