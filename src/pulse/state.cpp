#include "pulse/state.hpp"

#include "system/protection/user_protector.hpp"

namespace corvane::pulse {

void reset_pulse_state(State& state) {
  auto f = state.fields.lock();
  if (f.poisoned()) return;
  f->generation += 1;
  f->activating = false;
  if (f->relay) {
    // A full or ended queue refuses Stop; dropping the last sender ends the relay all the same.
    (void)f->relay->try_send(Stop{});
    f->relay.reset();
  }
  f->status = std::string(kDisabledStatus);
  f->events.clear();
  f->data.reset();
  f->preferences.reset();
  f->available_recipients.reset();
  f->community.reset();
  f->relay_session.reset();
  f->session_checked_at.reset();
}

Result<OpenStore> open_pulse_memories(const State& state, const json& access) {
  return open_pulse_memories(state.data_folder, access, state.protection);
}

std::shared_ptr<State> make_pulse_state(const PulseSettings& settings, const std::filesystem::path& data_folder,
                                        const std::string& identifier) {
  const std::filesystem::path stores = data_folder / kMemoryFolder;
  auto protection = protection::make_user_protector(identifier, std::string(kMemoryFolder),
                                                 settings.secret_service_bound, [stores] {
    return memory_stores_exist(stores);
  });
  return std::make_shared<State>(settings, data_folder, std::move(protection));
}

}  // namespace corvane::pulse
