#include "platform/webview/process_exits.hpp"

namespace corvane::platform {

ProcessExits::ProcessExits(std::shared_ptr<const Clock> clock, std::chrono::seconds window, std::size_t reloads)
    : clock_(clock ? std::move(clock) : std::make_shared<SystemClock>()), window_(window), reloads_(reloads) {}

AfterEnd ProcessExits::note(ProcessEnd end) {
  // Ours (the view closing, the program ending): nothing crashed.
  if (end == ProcessEnd::ByProgram) return AfterEnd::Nothing;
  if (end == ProcessEnd::Unannounced && reloading_after_ && *reloading_after_ != ProcessEnd::Unannounced) {
    reloading_after_ = ProcessEnd::Unannounced;
    return AfterEnd::Reload;
  }
  const SteadyTime now = clock_->now_steady();
  while (!ends_.empty() && now - ends_.front() >= window_) ends_.pop_front();
  ends_.push_back(now);
  // One past the reloads decides as well as any number more.
  if (ends_.size() > reloads_ + 1) ends_.pop_front();
  const AfterEnd step = ends_.size() <= reloads_ ? AfterEnd::Reload : AfterEnd::ShowStopped;
  if (step == AfterEnd::Reload) reloading_after_ = end;
  else reloading_after_.reset();
  return step;
}

}  // namespace corvane::platform
