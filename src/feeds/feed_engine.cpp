#include "feeds/feed_engine.hpp"

#include <cstdio>
#include <limits>

#include "feeds/feed_cache.hpp"
#include "feeds/feed_merge.hpp"

namespace corvane::feeds {

namespace {

std::uint64_t backoff_interval(std::uint64_t refresh, std::uint32_t failures, std::uint64_t cap) {
  unsigned shift = failures < 6 ? failures : 6;
  if (refresh > (std::numeric_limits<std::uint64_t>::max() >> shift)) return cap;
  std::uint64_t v = refresh << shift;
  return v < cap ? v : cap;
}

}  // namespace

FeedEngine::FeedEngine(FeedEngineParts parts) : p_(std::move(parts)), table_(p_.settings.table()) {}

bool FeedEngine::decide_access() {
  auto cookie = p_.gate->read_passkey_session();
  if (!cookie.ok()) return false;
  const SteadyTime now = p_.clock->now_steady();
  auto standing = p_.session->standing(pulse_gate::token_digest(*cookie), now, last_attempt_);
  if (!standing) return false;
  if (!standing->check_now) return standing->access;
  // A successful check clears the shared attempt time, so the thread keeps
  // its own as well: at most one attempt per spacing, whatever the outcome.
  last_attempt_ = now;
  auto access = p_.gate->require_pulse_session_for_pulse_view();
  if (!access.ok()) return false;
  (void)p_.gate->resume_pulse_relay(*access);
  return true;
}

Cycle FeedEngine::cycle() {
  const std::uint64_t now = static_cast<std::uint64_t>(p_.clock->utc_now_seconds());
  const bool access = decide_access();
  {
    auto s = p_.solar->fields.lock();
    if (!s.poisoned()) s->access_granted = access;
  }

  const FeedRow* row = nullptr;
  Feed entry;
  {
    auto s = p_.solar->fields.lock();
    if (s.poisoned()) return Cycle::Stop;
    if (!feed_gate_open(*s, now)) return Cycle::Continue;
    for (const auto& r : table_) {
      const Feed* held = s->feeds.find(r.key);
      if (!held || held->next <= now) {
        row = &r;
        if (held) entry = *held;
        break;
      }
    }
    if (!row) return Cycle::Continue;
  }
  const std::string& key = row->key;

  std::map<std::string, std::string> headers{{"Accept-Encoding", "gzip"}};
  // A validator with a line break would add a request line of its own.
  if (entry.etag && is_plain_header_value(*entry.etag)) headers["If-None-Match"] = *entry.etag;
  if (entry.modified && is_plain_header_value(*entry.modified)) headers["If-Modified-Since"] = *entry.modified;
  FetchAnswer answer = p_.fetch(feed_request_url(*row, now), headers);
  FeedOutcome outcome = classify_answer(key, answer, now, p_.normalize, p_.settings.decoded_limit);

  const std::uint64_t t = static_cast<std::uint64_t>(p_.clock->utc_now_seconds());
  const std::uint64_t r = p_.random64();
  const json old_data = entry.data;
  if (outcome.kind == FeedOutcome::Kind::Failure) {
    if (entry.failures != std::numeric_limits<std::uint32_t>::max()) ++entry.failures;
    entry.error = outcome.error;
    entry.bytes = 0;
    std::uint64_t interval = row->keeps_rhythm
                                 ? row->refresh_seconds
                                 : backoff_interval(row->refresh_seconds, entry.failures, p_.settings.max_backoff_seconds);
    entry.next = t + interval + r % 30;
  } else {
    if (outcome.kind == FeedOutcome::Kind::Data) {
      entry.data = std::move(outcome.data);
      entry.fetched = t;
      entry.etag = outcome.etag;
      entry.modified = outcome.modified;
      entry.bytes = outcome.body_bytes;
    } else {
      entry.bytes = 0;
    }
    entry.checked = t;
    entry.failures = 0;
    entry.error.reset();
    entry.next = t + row->refresh_seconds + r % 15;

    if (row->merge == FeedMerge::CmeRecords)
      entry.data = merge_cme_records(old_data, std::move(entry.data), p_.settings.cme_analyses_cap);
    if (row->merge == FeedMerge::TimeSeries) {
      entry.data = merge_time_series(old_data, entry.data, static_cast<std::uint64_t>(p_.clock->utc_now_seconds()),
                                     p_.settings.series_window_seconds, p_.settings.series_future_seconds);
    } else if (row->history) {
      apply_history_rules(entry.history, entry.data, static_cast<std::uint64_t>(p_.clock->utc_now_seconds()),
                          row->history->spacing_seconds, row->history->cap, p_.settings.series_window_seconds);
    }

    if (row->notifying && access && p_.evaluate) {
      bool kp_known = false;
      double kp = 0;
      {
        auto s = p_.solar->fields.lock();
        if (!s.poisoned()) {
          const std::uint64_t now2 = static_cast<std::uint64_t>(p_.clock->utc_now_seconds());
          const Feed* kp_feed = s->feeds.find("kp");
          if (kp_feed && !kp_feed->error && kp_feed->data.is_array() && !kp_feed->data.empty()) {
            const json& last = kp_feed->data.back();
            if (last.is_object() && last.contains("t") && is_non_negative_integer(last["t"]) &&
                last.contains("kp") && last["kp"].is_number()) {
              std::uint64_t kt = last["t"].get<std::uint64_t>();
              if (kt <= now2 && now2 - kt <= p_.settings.kp_max_age_seconds) {
                kp_known = true;
                kp = last["kp"].get<double>();
              }
            }
          }
        }
      }
      p_.evaluate(key, entry.data, kp_known, kp, now);
    }
  }

  SharedFeeds shared;
  std::shared_ptr<const Feed> replaced;  // released after the lock
  {
    auto s = p_.solar->fields.lock();
    if (s.poisoned()) return Cycle::Stop;
    s->requests += 1;
    s->bytes += entry.bytes;
    replaced = s->feeds.put(key, std::move(entry));
    shared = s->feeds.share();
  }
  // A consistent copy of the map, serialised without holding the lock.
  save(serialize_feed_map(shared));
  return Cycle::Continue;
}

void FeedEngine::save(const std::string& text) {
  const CacheSave outcome = write_feed_cache(p_.cache_file, text);
  // A lasting problem is told once; a write that works again ends it.
  if (outcome == last_save_) return;
  last_save_ = outcome;
  if (outcome == CacheSave::Written) return;
  const std::string name = p_.cache_file.filename().string();
  const std::string line = outcome == CacheSave::TooLarge
                               ? name + " not written: the feed map exceeds " + std::to_string(kCacheLimit) + " bytes"
                               : name + " could not be written in " + p_.cache_file.parent_path().string();
  if (p_.report) {
    p_.report(line);
  } else {
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
  }
}

}  // namespace corvane::feeds
