#include "core/locked_work.hpp"

#include <pthread.h>

#include <algorithm>
#include <cstdlib>
#include <new>

namespace corvane {

namespace {
constexpr auto kFirstPause = std::chrono::milliseconds(2);
constexpr auto kLongestPause = std::chrono::milliseconds(20);
}  // namespace

LockedWork::LockedWork(std::chrono::milliseconds give_up_after)
    : give_up_after_(give_up_after), thread_([this] { worker(); }) {}

LockedWork::~LockedWork() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

namespace {
std::mutex shared_mutex;
LockedWork* shared_work = nullptr;  // under shared_mutex
}  // namespace

LockedWork& LockedWork::shared() {
  std::lock_guard lock(shared_mutex);
  if (!shared_work) {
    static const bool hooked = [] {
      // A forked child has no worker thread and must not run its parent's
      // works: it starts a queue of its own (the old one is left as it is).
      ::pthread_atfork(nullptr, nullptr, [] {
        new (&shared_mutex) std::mutex;
        shared_work = nullptr;
      });
      std::atexit([] {
        LockedWork* work = nullptr;
        {
          std::lock_guard lock(shared_mutex);
          work = shared_work;
        }
        if (work) work->drain(kStoreLockWait + std::chrono::milliseconds(500));
      });
      return true;
    }();
    (void)hooked;
    // Never destroyed: threads may still append while the process ends.
    shared_work = new LockedWork();
  }
  return *shared_work;
}

FileLock LockedWork::take(const LockPlace& place) {
  return place.folder ? FileLock::take_folder(place.path, std::chrono::milliseconds(0))
                      : FileLock::take(place.path, std::chrono::milliseconds(0));
}

void LockedWork::run_item(const LockedWorkItem& work, bool locked) {
  try {
    work(locked);
  } catch (...) {
    // File work reports its own failures; one that throws is dropped alone.
  }
}

bool LockedWork::run(const LockPlace& place, LockedWorkItem work) {
  const std::string key = (place.folder ? "folder:" : "file:") + place.path.string();
  std::unique_lock lock(mutex_);
  Place& p = places_[key];
  p.where = place;
  // A work of this process running under the lock at once ends in the time
  // of a write: wait for it rather than queue behind it.
  changed_.wait(lock, [&p] { return !p.busy || !p.items.empty(); });
  if (!p.busy && p.items.empty()) {
    p.busy = true;
    lock.unlock();
    const FileLock held = take(place);
    const bool now = !held.held_elsewhere();
    if (now) run_item(work, held.held());
    lock.lock();
    p.busy = false;
    // Works given meanwhile queued behind this one.
    if (!now) p.items.push_front(Item{std::move(work), std::chrono::steady_clock::now()});
    changed_.notify_all();
    return now;
  }
  p.items.push_back(Item{std::move(work), std::chrono::steady_clock::now()});
  changed_.notify_all();
  return false;
}

bool LockedWork::idle() const {
  for (const auto& [key, p] : places_)
    if (p.busy || !p.items.empty()) return false;
  return true;
}

bool LockedWork::drain(std::chrono::milliseconds wait) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, wait, [this] { return idle(); });
}

bool LockedWork::pass(std::unique_lock<std::mutex>& lock) {
  bool ran = false;
  for (auto& [key, p] : places_) {
    if (p.busy || p.items.empty()) continue;
    p.busy = true;
    Item& item = p.items.front();
    const LockPlace where = p.where;
    lock.unlock();
    const FileLock held = take(where);
    const bool now = !held.held_elsewhere() || std::chrono::steady_clock::now() >= item.queued + give_up_after_;
    if (now) run_item(item.work, held.held());
    lock.lock();
    if (now) p.items.pop_front();
    p.busy = false;
    ran = ran || now;
  }
  if (ran) changed_.notify_all();
  return ran;
}

void LockedWork::worker() {
  std::unique_lock lock(mutex_);
  auto pause = kFirstPause;
  for (;;) {
    if (pass(lock)) {
      pause = kFirstPause;
      continue;
    }
    bool waiting = false;
    for (const auto& [key, p] : places_) waiting = waiting || !p.items.empty();
    if (!waiting) {
      if (stopping_) return;
      changed_.wait(lock, [this] {
        if (stopping_) return true;
        for (const auto& [key, p] : places_)
          if (!p.busy && !p.items.empty()) return true;
        return false;
      });
      continue;
    }
    // Another copy holds a lock: look again soon, then less often.
    changed_.wait_for(lock, pause);
    pause = std::min(pause * 2, kLongestPause);
  }
}

}  // namespace corvane
