#pragma once
// The CMEs of the last 24 hours in a normalised "cme" array, as (start, id)
// pairs in array order, read lazily by the notification evaluator.
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>

#include "core/strict_json.hpp"

namespace corvane::feeds {

struct EventStart {
  std::uint64_t start = 0;
  std::string_view id;  // points into the array handed to parse_event_window
  bool operator==(const EventStart&) const = default;
};

// An id of 1 to 160 bytes of UTF-8 whose code points are all printable.
bool is_event_id(std::string_view id);

class EventWindow {
 public:
  class iterator {
   public:
    using iterator_category = std::input_iterator_tag;
    using value_type = EventStart;
    using difference_type = std::ptrdiff_t;
    using pointer = const EventStart*;
    using reference = const EventStart&;

    iterator() = default;
    const EventStart& operator*() const { return current_; }
    const EventStart* operator->() const { return &current_; }
    iterator& operator++() {
      ++index_;
      settle();
      return *this;
    }
    void operator++(int) { ++*this; }
    bool operator==(const iterator& o) const { return index_ == o.index_; }

   private:
    friend class EventWindow;
    iterator(const json* records, std::size_t index, std::size_t size, std::uint64_t now)
        : records_(records), index_(index), size_(size), now_(now) {
      settle();
    }
    void settle();

    const json* records_ = nullptr;
    std::size_t index_ = 0;
    std::size_t size_ = 0;
    std::uint64_t now_ = 0;
    EventStart current_;
  };

  EventWindow(const json& records, std::uint64_t now) : records_(&records), now_(now) {}
  iterator begin() const { return iterator(records_, 0, size(), now_); }
  iterator end() const { return iterator(records_, size(), size(), now_); }

 private:
  std::size_t size() const { return records_->is_array() ? records_->size() : 0; }
  const json* records_;
  std::uint64_t now_;
};

// `records` must outlive the sequence, so a temporary is refused.
// A value that is not an array yields nothing.
inline EventWindow parse_event_window(const json& records, std::uint64_t now) { return EventWindow(records, now); }
EventWindow parse_event_window(const json&& records, std::uint64_t now) = delete;

}  // namespace corvane::feeds
