#include "coronal_local/worker.hpp"

#include "coronal_local/publish_holes.hpp"
#include "feeds/feed_fetcher.hpp"

namespace corvane::coronal_local {

solar::Fetcher make_detection_fetcher(const HttpSettings& http, const CoronalSettings& settings) {
  return solar::make_http_fetcher(
      http, solar::FetcherLimits{settings.user_agent, settings.connect_timeout, settings.total_timeout,
                                 settings.fits_body_limit});
}

CoronalWorker::CoronalWorker(WorkerParts parts) : p_(std::move(parts)) {
  cache_ = load_coronal_cache(p_.detection_dir, p_.settings.cache_file_limit);
  if (cache_.last_analysis != 0) publish_local_holes(*p_.solar, *p_.clock, p_.evaluate, cache_.rows, std::nullopt);
  if (!p_.fetch) p_.fetch = make_detection_fetcher(p_.http, p_.settings);
  round_ = RoundParts{p_.settings, p_.fetch, p_.clock, p_.detection_dir, p_.engine_dir, p_.chain};
}

bool CoronalWorker::gate_open() {
  auto s = p_.solar->fields.lock();
  if (s.poisoned()) return false;
  return solar::feed_gate_open(*s, static_cast<std::uint64_t>(p_.clock->utc_now_seconds()));
}

Cycle CoronalWorker::cycle() {
  const SteadyTime now = p_.clock->now_steady();
  if (next_round_ && now < *next_round_) return Cycle::Continue;
  if (!gate_open()) return Cycle::Continue;

  next_round_ = now + p_.settings.round_spacing;
  const Status round = coronal_local_round(round_, cache_);
  const json rows = cache_.rows;
  publish_local_holes(*p_.solar, *p_.clock, p_.evaluate, rows,
                      round.ok() ? std::nullopt : std::optional<std::string>(round.error()));
  (void)save_coronal_cache(p_.detection_dir, cache_);
  return Cycle::Continue;
}

}  // namespace corvane::coronal_local
