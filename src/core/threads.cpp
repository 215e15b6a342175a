/*
 * Runs every plan on its own thread, which builds its cycle there and repeats it, one period
 * apart, until the cycle, an exception or a stop request ends it. The entries are shared under
 * mutex_, and a thread marks its own as ended when it is through. start_built joins and erases the
 * marked ones, stop waits for the marks within its grace, and the destructor joins whatever is
 * left.
 */
#include "core/threads.hpp"

#include <pthread.h>

#include <cstdio>
#include <exception>
#include <system_error>

namespace corvane {

ThreadSet::ThreadSet(std::shared_ptr<Clock> clock, Reporter report)
    : clock_(std::move(clock)), report_(std::move(report)) {}

ThreadSet::~ThreadSet() {
  {
    std::lock_guard l(mutex_);
    for (Entry& e : entries_) e.thread.request_stop();
  }
  // Joined without the lock: each thread takes it once more to mark its end.
  for (Entry& e : entries_)
    if (e.thread.joinable()) e.thread.join();
}

Status ThreadSet::start_built(const ThreadPlan& plan, CycleBuilder build) {
  std::lock_guard l(mutex_);
  // Threads that ended are joined here, so one-shot threads do not pile up.
  for (auto it = entries_.begin(); it != entries_.end();) {
    // The mark is set after the last cycle and run needs no lock after it, so this join is short
    // and cannot deadlock although mutex_ is held.
    if (it->ended) {
      it->thread.join();
      it = entries_.erase(it);
    } else {
      ++it;
    }
  }
  Entry& entry = entries_.emplace_back(plan);
  try {
    // The thread keeps a reference to its entry, which holds because a std::list never moves its
    // elements when others are added or erased.
    entry.thread = std::jthread(
        [this, &entry, build = std::move(build)](std::stop_token stop) { run(entry, build, std::move(stop)); });
  } catch (const std::system_error& e) {
    entries_.pop_back();
    return fail("Cannot start the thread " + plan.name + ": " + e.what());
  }
  return {};
}

void ThreadSet::run(Entry& entry, const CycleBuilder& build, std::stop_token stop) {
  const ThreadPlan& plan = entry.plan;
  // Linux refuses a longer name outright instead of cutting it, so the name is cut here.
  pthread_setname_np(pthread_self(), plan.name.substr(0, 15).c_str());
  try {
    CycleFunction cycle = build();
    bool go = plan.first == FirstCycle::AtStart || clock_->sleep_for(plan.period, stop);
    while (go && !stop.stop_requested()) {
      // A zero period ends the loop after one cycle, even when that cycle returned Continue.
      if (cycle(stop) == Cycle::Stop || plan.period.count() == 0) break;
      go = clock_->sleep_for(plan.period, stop);
    }
  } catch (const std::exception& e) {
    report("The thread " + plan.name + " ended: " + e.what());
  } catch (...) {
    report("The thread " + plan.name + " ended: unknown failure");
  }
  {
    std::lock_guard l(mutex_);
    entry.ended = true;
  }
  ended_.notify_all();
}

void ThreadSet::report(const std::string& line) {
  try {
    if (report_) {
      report_(line);
      return;
    }
  } catch (...) {
  }
  // Reached when there is no reporter or it threw; an exception leaving this method would escape
  // the thread and terminate the process.
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
}

std::vector<std::string> ThreadSet::stop(std::chrono::milliseconds grace) {
  std::unique_lock l(mutex_);
  for (Entry& e : entries_) e.thread.request_stop();
  auto all_ended = [&] {
    for (const Entry& e : entries_)
      if (!e.ended) return false;
    return true;
  };
  // The wait releases mutex_, which the ending threads need to set their marks.
  ended_.wait_until(l, std::chrono::steady_clock::now() + grace, all_ended);
  std::vector<std::string> left;
  for (const Entry& e : entries_)
    if (!e.ended) left.push_back(e.plan.name);
  return left;
}

std::vector<std::string> ThreadSet::running() const {
  std::lock_guard l(mutex_);
  std::vector<std::string> names;
  for (const Entry& e : entries_)
    if (!e.ended) names.push_back(e.plan.name);
  return names;
}

}  // namespace corvane
