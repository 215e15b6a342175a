/*
 * Stamps check time and error whenever the lock is usable, but replaces the rows and their fetch
 * time only when the rows differ.
 */
#include "coronal_local/publish_holes.hpp"

namespace corvane::coronal_local {

void publish_local_holes(feeds::State& solar, const Clock& clock, const feeds::Evaluator& evaluate,
                         const json& rows, const std::optional<std::string>& error) {
  std::uint64_t now = 0;
  bool access = false;
  {
    auto s = solar.fields.lock();
    if (s.poisoned()) return;
    now = static_cast<std::uint64_t>(clock.utc_now_seconds());
    access = s->access_granted;
    feeds::Feed& entry = s->feeds["holesLocal"];
    entry.checked = now;
    entry.error = error;
    // Leaving here also skips the evaluator, so an unchanged list is not evaluated again.
    if (entry.data == rows) return;
    entry.data = rows;
    entry.fetched = now;
  }
  if (access && !error && evaluate) evaluate("holesLocal", rows, false, 0, now);
}

}  // namespace corvane::coronal_local
