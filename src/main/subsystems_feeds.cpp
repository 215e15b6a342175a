// Set-up step of the space-weather feed engine.
#include "aurora_notifications/aurora_rule.hpp"
#include "core/clock.hpp"
#include "main/start_program_thread.hpp"
#include "main/subsystems.hpp"
#include "notifications/state.hpp"
#include "notifications/toast_sink.hpp"
#include "pulse_gate/session_gate.hpp"
#include "pulse/feed_session.hpp"
#include "feeds/feed_service.hpp"
#include "solar_notifications/evaluator.hpp"

namespace corvane::main {

feeds::Evaluator solar_evaluator(const shell::App& app) {
  auto state = app.try_state<notifications::State>();
  auto sink = app.try_state<notifications::ToastSink>();
  if (!state || !sink) return {};
  return solar_notifications::bind_solar_evaluator(std::move(state), std::move(sink),
                                                   aurora_notifications::aurora_rule());
}

Status manage_solar_state_and_start_feeds(shell::App& app, const std::filesystem::path& cache_file) {
  auto solar = feeds::load_solar_state(cache_file, static_cast<std::uint64_t>(app.clock()->utc_now_seconds()));
  app.manage(solar);
  feeds::FeedServiceParts parts;
  parts.settings = app.settings();
  parts.solar = solar;
  parts.session = pulse::feed_session_of(app.state<pulse::State>(), app.settings().feeds);
  parts.gate = app.state<pulse_gate::SessionGate>();
  parts.evaluate = solar_evaluator(app);
  parts.clock = app.clock();
  parts.cache_file = cache_file;
  return start_program_thread_built(app, ProgramThreadId::SolarPublicFeeds, feeds::feed_engine_builder(std::move(parts)));
}

}  // namespace corvane::main
