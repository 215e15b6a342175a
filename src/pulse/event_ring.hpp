#pragma once
// The relay events waiting for the page: at most a fixed number, the oldest
// dropped first when a new one arrives at a full ring.
#include <cstddef>
#include <deque>
#include <vector>

#include "pulse/relay_event.hpp"

namespace corvane::pulse {

class EventRing {
 public:
  explicit EventRing(std::size_t capacity = 200) : capacity_(capacity) {}

  void push(Event event) {
    while (!events_.empty() && events_.size() >= capacity_) events_.pop_front();
    if (capacity_ > 0) events_.push_back(std::move(event));
  }
  // Every waiting event, oldest first; the ring is empty afterwards.
  std::vector<Event> take_all() {
    std::vector<Event> out(std::make_move_iterator(events_.begin()), std::make_move_iterator(events_.end()));
    events_.clear();
    return out;
  }
  void clear() { events_.clear(); }
  std::size_t size() const { return events_.size(); }
  bool empty() const { return events_.empty(); }
  const std::deque<Event>& events() const { return events_; }

 private:
  std::size_t capacity_;
  std::deque<Event> events_;
};

}  // namespace corvane::pulse
