#include "solar_notifications/evaluator.hpp"

#include "solar_notifications/cme_rule.hpp"
#include "solar_notifications/hole_rule.hpp"
#include "solar_notifications/storm_rules.hpp"
#include "solar_notifications/texts.hpp"

namespace corvane::solar_notifications {

using notifications::Notice;
using notifications::Store;

namespace {

bool has_rule(std::string_view key, const AuroraRule& aurora) {
  if (key == "aurora") return static_cast<bool>(aurora);
  return key == "scales" || key == "forecast" || key == "alerts" || key == "cme" || key == "holesLocal";
}

std::vector<Notice> run_rule(Store& store, std::string_view key, const json& data, KpReading kp, std::uint64_t now,
                             const AuroraRule& aurora) {
  if (key == "scales") return storm_rule(store, data, kp, now);
  if (key == "forecast") return forecast_rule(store, data, now);
  if (key == "alerts") return notify_noaa_warnings(store, data, now);
  if (key == "cme") return cme_rule(store, data, now);
  if (key == "holesLocal") return coronal_hole_rule(store, data, now);
  if (key == "aurora") return aurora(store, data, kp, now);
  return {};
}

std::string body_extension(std::string_view key, const Notice& n, KpReading kp) {
  if (key == "alerts" || key == "forecast") return " Current estimated Kp: " + kp_text(kp.known, kp.value) + ".";
  if (key == "aurora") return " Input observation " + utc_minute_text(n.observed_at) + " UTC.";
  return {};
}

}  // namespace

void evaluate_solar_notifications(notifications::State& state, notifications::ToastSink& sink, std::string_view key,
                                  const json& data, bool kp_known, double kp, std::uint64_t now,
                                  const AuroraRule& aurora) {
  if (!has_rule(key, aurora)) return;
  const KpReading reading{kp_known, kp};
  std::vector<Notice> fresh;
  {
    auto store = state.store().lock();
    if (store.poisoned()) return;
    fresh = run_rule(*store, key, data, reading, now, aurora);
    for (Notice& n : fresh) {
      n.body += body_extension(key, n, reading);
      for (Notice& entry : store->history) {
        if (entry.id != n.id) continue;
        entry.body = n.body;
        break;
      }
    }
    (void)save_notifications(state.file(), *store);  // a failure waits for the next save
  }
  for (const Notice& n : fresh) notifications::deliver_notice(state, sink, n);
}

BoundEvaluator bind_solar_evaluator(std::shared_ptr<notifications::State> state,
                                    std::shared_ptr<notifications::ToastSink> sink, AuroraRule aurora) {
  return [state = std::move(state), sink = std::move(sink), aurora = std::move(aurora)](
             const std::string& key, const json& data, bool kp_known, double kp, std::uint64_t now) {
    evaluate_solar_notifications(*state, *sink, key, data, kp_known, kp, now, aurora);
  };
}

}  // namespace corvane::solar_notifications
