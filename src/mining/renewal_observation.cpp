/*
 * Records one reported renewal step: checks the caller, maps the event name to a known kind and
 * appends it to the renewal log. Kinds other than Request and Accepted first go to the desktop
 * event log too, if a child and an events folder are recorded.
 */
#include "mining/renewal_observation.hpp"

#include "mining/events_log.hpp"

namespace corvane::mining {

Status renewal_observation(State& state, const Clock& clock, const CallerCheck& caller, const std::string& event,
                           std::uint64_t elapsed_ms, const std::optional<std::string>& detail) {
  if (auto ok = caller(); !ok) return ok;
  auto kind = renewal_event_from_name(event);
  if (!kind) return fail("Invalid diagnostic event");
  if (*kind != RenewalEvent::Request && *kind != RenewalEvent::Accepted) {
    const auto normalised = normalise_renewal_detail(detail);
    auto s = state.session.lock();
    if (!s.poisoned() && s->child && s->events_folder)
      append_desktop_event(*s->events_folder, renewal_event_message(normalised, elapsed_ms), clock);
  }
  // Runs for each known kind, even when the session lock is poisoned, and after that lock has been
  // released.
  append_renewal_line(state.folder, *kind, elapsed_ms, clock);
  return {};
}

}  // namespace corvane::mining
