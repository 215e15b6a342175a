#pragma once
// File work that belongs under a file lock another copy of the program may
// hold (a log's append, a store's save), done without making its caller
// wait for that copy. Work runs at once on the caller's thread when its lock
// is free; while another copy holds it, the work waits in a queue that one
// worker thread runs as soon as the lock comes free. The works of one lock
// run one at a time, each once, in the order given.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "core/file_lock.hpp"

namespace corvane {

// Where a work's lock lies: a lock file, or a folder locked as a whole.
struct LockPlace {
  std::filesystem::path path;
  bool folder = false;
};

// The work, told whether it holds the lock. It runs without it when the lock
// cannot be had for another reason than another copy (a missing folder, say),
// or once another copy has held it for the whole give-up time.
using LockedWorkItem = std::function<void(bool locked)>;

class LockedWork {
 public:
  explicit LockedWork(std::chrono::milliseconds give_up_after = kStoreLockWait);
  // Runs what is queued (each work at most its give-up time late), then joins.
  ~LockedWork();
  LockedWork(const LockedWork&) = delete;
  LockedWork& operator=(const LockedWork&) = delete;

  // The program's one queue. It lives until the process ends; what is still
  // queued then runs before the exit, within the give-up time.
  static LockedWork& shared();

  // True when the work ran before this returned, false when it was queued.
  bool run(const LockPlace& place, LockedWorkItem work);

  // Waits at most `wait` until nothing is queued or running; true then.
  bool drain(std::chrono::milliseconds wait);

 private:
  struct Item {
    LockedWorkItem work;
    std::chrono::steady_clock::time_point queued;
  };
  struct Place {
    LockPlace where;
    std::deque<Item> items;
    bool busy = false;  // one of its works is running
  };
  static FileLock take(const LockPlace& place);
  static void run_item(const LockedWorkItem& work, bool locked);
  void worker();
  // One pass over the queues; true when some work ran.
  bool pass(std::unique_lock<std::mutex>& lock);
  bool idle() const;

  const std::chrono::milliseconds give_up_after_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<std::string, Place> places_;  // entries stay: few places, stable nodes
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace corvane
