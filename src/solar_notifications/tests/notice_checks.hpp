#pragma once
// Shared by the evaluator tests: readable notices in failure messages, the
// expected form of a new notice, and a store file in a scratch folder.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <ostream>
#include <string>

#include "notifications/state.hpp"
#include "notifications/store.hpp"
#include "notifications/testing/notice_printer.hpp"


namespace corvane::solar_notifications::testing {

// 2025-03-01 07:05:00 UTC.
inline constexpr std::uint64_t kT = 1'740'812'700;

inline notifications::Notice pending(std::string id, std::string category, std::string title, std::string body,
                                     std::uint64_t observed_at, json target) {
  notifications::Notice n;
  n.id = std::move(id);
  n.category = std::move(category);
  n.title = std::move(title);
  n.body = std::move(body);
  n.observed_at = observed_at;
  n.target = std::move(target);
  return n;
}

// In memory where the system offers it: the evaluator saves the store
// twice per notice, and the tests raise thousands.
struct ScratchFolder {
  std::filesystem::path path;
  ScratchFolder() {
    std::string pattern = std::filesystem::is_directory("/dev/shm") ? "/dev/shm/corvane-notices-XXXXXX"
                                                                     : "/tmp/corvane-notices-XXXXXX";
    path = mkdtemp(pattern.data());
  }
  ~ScratchFolder() {
    std::error_code ec;
    std::filesystem::permissions(path, std::filesystem::perms::owner_all, ec);
    std::filesystem::remove_all(path, ec);
  }
  std::filesystem::path store_file() const { return path / "solar-notifications-v1.json"; }
};

}  // namespace corvane::solar_notifications::testing
