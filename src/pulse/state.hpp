#pragma once
// Everything the CV Pulse feature keeps while the program runs, behind the
// one Pulse lock, and the one operation that switches the feature off.
#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "core/clock.hpp"
#include "core/guarded.hpp"
#include "core/settings/pulse.hpp"
#include "core/strict_json.hpp"
#include "system/protection/data_protector.hpp"
#include "pulse/event_ring.hpp"
#include "pulse/memory_store.hpp"
#include "pulse/preferences.hpp"
#include "pulse/relay_command.hpp"
#include "pulse_gate/token.hpp"

namespace corvane::pulse {

inline constexpr std::string_view kDisabledStatus = "Disabled";

struct Fields {
  explicit Fields(std::size_t events_kept = 200) : events(events_kept) {}

  std::optional<std::uint64_t> available_recipients;  // from the relay's last reply
  EventRing events;                                    // relay events not yet handed to the page
  std::string status;                                  // the Pulse page's status line
  std::optional<OpenStore> data;                       // the memory store of the relay's account
  std::optional<Preferences> preferences;              // in force for the running or resuming relay
  std::optional<SteadyTime> last_pulse_toast;
  std::optional<SteadyTime> feed_check_attempt;  // the feed thread's last session check of its own
  pulse_gate::Digest session_digest{};                       // meaningless while session_checked_at is absent
  std::optional<SteadyTime> session_checked_at;
  std::optional<ordered_json> community;  // handed to the page unchanged, member order kept
  std::uint64_t generation = 0;   // advanced by every reset
  std::optional<RelaySender> relay;
  bool activating = false;  // an automatic activation is under way
  std::optional<pulse_gate::Digest> relay_session;  // the token digest the running relay started under
  bool pulse_selected = false;          // "pulse" is the selected section of the window

  // The last session check passed for this digest.
  bool session_checked_for(const pulse_gate::Digest& digest) const {
    return session_checked_at.has_value() && session_digest == digest;
  }
};

// The managed state. Work done without the lock carries the generation it
// started under and writes nothing once it has moved on.
struct State {
  explicit State(const PulseSettings& settings = {}, std::filesystem::path data_folder = {},
                 std::shared_ptr<protection::DataProtector> protection = nullptr)
      : data_folder(std::move(data_folder)),
        protection(std::move(protection)),
        fields(std::in_place, settings.events_kept) {}

  // Fixed at set-up, read without the lock.
  const std::filesystem::path data_folder;  // empty when it could not be found
  const std::shared_ptr<protection::DataProtector> protection;

  Guarded<Fields> fields;  // the Pulse lock
};

// Advances the generation, stops the relay (Stop, then the sender dropped)
// and clears what belonged to it; keeps the session digest, the feed
// thread's attempt, the last toast and the selection. A poisoned lock makes
// it do nothing.
void reset_pulse_state(State& state);

using SharedState = std::shared_ptr<State>;

// The memory store of the account that the access reply names, in the
// application data folder and under the user's key. Blocking; takes no lock.
Result<OpenStore> open_pulse_memories(const State& state, const json& access);

// The state as set-up makes it: the user's key, kept for the stores in
// "<data folder>/pulse-memories".
std::shared_ptr<State> make_pulse_state(const PulseSettings& settings, const std::filesystem::path& data_folder,
                                        const std::string& identifier);

}  // namespace corvane::pulse
