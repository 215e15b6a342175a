#pragma once
// Test double: records every URI instead of opening it.
#include <mutex>
#include <string>
#include <vector>

#include "platform/browser/uri_launcher.hpp"

namespace corvane {

class RecordingUriLauncher final : public UriLauncher {
 public:
  explicit RecordingUriLauncher(bool succeed = true) : succeed_(succeed) {}

  bool launch(const std::string& uri) override {
    std::lock_guard lock(mutex_);
    launched_.push_back(uri);
    return succeed_;
  }
  std::vector<std::string> launched() const {
    std::lock_guard lock(mutex_);
    return launched_;
  }

 private:
  bool succeed_;
  mutable std::mutex mutex_;
  std::vector<std::string> launched_;
};

}  // namespace corvane
