#pragma once
// The shape the space view's commands share: a process-wide cache of
// replies with one download at a time (FetchState), the session checked
// again before a downloaded reply is kept, and an HTTP client of the
// command's own timeouts. Each command keeps its own request, checks and
// replies (the download of its FetchPlan).
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string_view>
#include <utility>

#include "commands/call.hpp"
#include "commands/failures.hpp"
#include "core/guarded.hpp"
#include "core/result.hpp"
#include "core/settings.hpp"
#include "core/strict_json.hpp"
#include "net/http_client.hpp"
#include "pulse_gate/session_gate.hpp"

namespace corvane::space_view {

struct CachedReply {
  std::int64_t stored_at = 0;  // Unix seconds
  json reply;
};

template <class Key>
using ReplyCache = std::map<Key, CachedReply>;

// One command's, process-wide; never written to disk.
template <class Key>
struct FetchState {
  Guarded<ReplyCache<Key>> cache;
  // Held by the one download in flight; only ever tried.
  struct Slot {};
  Guarded<Slot> download;
};

// A command's sentences for the shared steps.
struct FetchSentences {
  std::string_view cache_unavailable;
  std::string_view busy;  // another download holds the slot
  std::string_view client_unavailable;
  std::string_view session_changed;  // the session is another one before the reply is kept
};

// What a command's download hands back to be kept and answered.
struct Downloaded {
  json reply;
  std::string_view session_changed = {};  // when set, replaces the command's sentence for this reply
};

template <class Key>
struct FetchPlan {
  Key key;
  std::int64_t now = 0;                       // Unix seconds: ages entries, stamps the new one
  std::optional<std::int64_t> fresh_seconds;  // nothing: a kept reply never expires
  std::chrono::milliseconds connect_timeout{};
  std::chrono::milliseconds total_timeout{};
  FetchSentences sentences;
  bool revalidates = false;  // the download is handed the kept reply of the key, however old
  // The command's request and checks on the client built for it; kept is
  // null unless revalidates and a reply is kept.
  std::function<Result<Downloaded>(const net::HttpClient& client, const CachedReply* kept)> download;
  // Puts the entry in and drops what the command's limit says; empty: a plain put.
  std::function<void(ReplyCache<Key>& cache, const Key& key, CachedReply entry)> keep;
};

// A kept reply younger than fresh_seconds (or kept for good); a clock set
// back must not keep an old reply fresh.
bool is_fresh(const CachedReply& entry, std::int64_t now, std::optional<std::int64_t> fresh_seconds);

// The command's client; nothing when it cannot be built.
std::optional<net::HttpClient> fetch_client(const HttpSettings& http, std::chrono::milliseconds connect_timeout,
                                       std::chrono::milliseconds total_timeout);

// Once the command has checked the session (first) and its arguments: the
// kept reply while fresh; else, holding the download slot, the plan's
// download, then the session checked again and the reply kept and answered.
template <class Key>
Result<json> cached_fetch(FetchState<Key>& state, pulse_gate::SessionGate& gate, const commands::CallerView& caller,
                          const pulse_gate::PassedCheck& first, const HttpSettings& http, const FetchPlan<Key>& plan) {
  const FetchSentences& say = plan.sentences;
  {
    auto cache = state.cache.lock();
    if (cache.poisoned()) return commands::value_error_result(say.cache_unavailable);
    auto it = cache->find(plan.key);
    if (it != cache->end() && is_fresh(it->second, plan.now, plan.fresh_seconds)) return it->second.reply;
  }
  auto download = state.download.try_lock();
  if (!download || download->poisoned()) return commands::value_error_result(say.busy);

  std::optional<CachedReply> kept;
  if (plan.revalidates) {
    auto cache = state.cache.lock();
    if (cache.poisoned()) return commands::value_error_result(say.cache_unavailable);
    auto it = cache->find(plan.key);
    if (it != cache->end()) kept = it->second;
  }
  auto client = fetch_client(http, plan.connect_timeout, plan.total_timeout);
  if (!client) return commands::value_error_result(say.client_unavailable);
  auto fetched = plan.download(*client, kept ? &*kept : nullptr);
  if (!fetched.ok()) return commands::value_error_result(fetched.error());

  auto last = gate.require_pulse_session(caller);
  if (!last.ok()) return commands::value_error_result(last.error());
  if (!pulse_gate::same_subject(first, *last))
    return commands::value_error_result(fetched->session_changed.empty() ? say.session_changed : fetched->session_changed);
  auto cache = state.cache.lock();
  if (cache.poisoned()) return commands::value_error_result(say.cache_unavailable);
  CachedReply entry{plan.now, fetched->reply};
  if (plan.keep) {
    plan.keep(*cache, plan.key, std::move(entry));
  } else {
    (*cache)[plan.key] = std::move(entry);
  }
  return std::move(fetched->reply);
}

}  // namespace corvane::space_view
