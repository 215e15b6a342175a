#pragma once
// Test double: records each box and returns at once, as if OK had been pressed.
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/message_box/message_box.hpp"

namespace corvane {

class RecordingMessageBox final : public MessageBoxPresenter {
 public:
  struct Shown {
    std::string caption;
    std::string body;
    bool operator==(const Shown&) const = default;
  };

  void show(const std::string& caption, const std::string& body) override {
    std::lock_guard lock(mutex_);
    shown_.push_back({caption, body});
  }
  std::vector<Shown> shown() const {
    std::lock_guard lock(mutex_);
    return shown_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Shown> shown_;
};

}  // namespace corvane
