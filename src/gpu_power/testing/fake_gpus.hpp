#pragma once
// GPUs behind an in-process nvidia-smi, for the limiter on a manual clock:
// each GPU's limits and a temperature script, failures on demand, and every
// limit set recorded with the time it was set at.
#include <chrono>
#include <functional>
#include <map>
#include <ostream>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/testing/manual_clock.hpp"
#include "gpu_power/limits.hpp"
#include "gpu_power/power_limiter.hpp"

namespace corvane::gpu_power::testing {

struct FakeGpu {
  double limit = 300, default_limit = 300, min = 100, max = 350;
  // Temperature at a time since the start.
  std::function<double(std::chrono::milliseconds)> temperature = [](auto) { return 60.0; };
};

struct LimitSet {
  std::chrono::milliseconds at;
  std::string uuid;
  double watts;
  bool operator==(const LimitSet&) const = default;
  friend void PrintTo(const LimitSet& s, std::ostream* os) {
    *os << "{" << s.at.count() << " ms, " << s.uuid.substr(4, 8) << ", " << s.watts << " W}";
  }
};

class FakeGpus {
 public:
  explicit FakeGpus(ManualClock& clock) : clock_(clock), start_(clock.now_steady()) {}

  std::map<std::string, FakeGpu> gpus;
  std::vector<std::string> extra_rows;  // printed after the GPUs by the first query
  bool first_query_fails = false;
  bool sample_throws = false;
  std::set<std::string> refuse_limit;  // "-pl" exits 1 for these
  std::set<std::string> listed_twice;  // each query prints these GPUs' row twice, as a driver may
  std::vector<LimitSet> sets;
  std::vector<std::vector<std::string>> calls;
  // Called with every command line before it is answered: other tools' changes.
  std::function<void(const std::vector<std::string>&)> before_call = [](const auto&) {};

  std::chrono::milliseconds elapsed() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(clock_.now_steady() - start_);
  }

  NvidiaSmi smi() {
    return [this](const std::vector<std::string>& a) { return run(a); };
  }

 private:
  std::optional<std::string> run(const std::vector<std::string>& a) {
    calls.push_back(a);
    before_call(a);
    if (a.size() == 2 && a[0] == kFirstQuery && a[1] == kCsvFormat) {
      if (first_query_fails) return std::nullopt;
      std::string out;
      for (const auto& [uuid, g] : gpus)
        for (int copy = 0; copy < copies(uuid); ++copy)
          out += uuid + ", " + watts_text(g.limit) + ", " + watts_text(g.default_limit) + ", " + watts_text(g.min) +
                 ", " + watts_text(g.max) + "\n";
      for (const auto& row : extra_rows) out += row + "\n";
      return out;
    }
    if (a.size() == 2 && a[0] == kSampleQuery && a[1] == kCsvFormat) {
      if (sample_throws) throw std::runtime_error("driver gone");
      std::string out;
      for (const auto& [uuid, g] : gpus)
        for (int copy = 0; copy < copies(uuid); ++copy)
          out += uuid + ", " + watts_text(g.limit) + ", " + watts_text(g.temperature(elapsed())) + "\r\n";
      return out;
    }
    if (a.size() == 4 && a[0] == kLimitQuery && a[1] == kCsvFormat && a[2] == "-i") {
      auto it = gpus.find(a[3]);
      if (it == gpus.end()) return std::nullopt;
      return watts_text(it->second.limit) + ".00\n";
    }
    if (a.size() == 4 && a[0] == "-i" && a[2] == "-pl") {
      auto it = gpus.find(a[1]);
      auto watts = parse_decimal(a[3]);
      if (it == gpus.end() || !watts || refuse_limit.count(a[1])) return std::nullopt;
      it->second.limit = *watts;
      sets.push_back({elapsed(), a[1], *watts});
      return "Power limit set.\n";
    }
    return std::nullopt;
  }

  int copies(const std::string& uuid) const { return listed_twice.count(uuid) ? 2 : 1; }

  ManualClock& clock_;
  SteadyTime start_;
};

// A miner that ends at a time since the start; waiting moves the clock.
class FakeMiner final : public MinerWatch {
 public:
  FakeMiner(ManualClock& clock, std::chrono::milliseconds ends_after)
      : clock_(clock), ends_at_(clock.now_steady() + ends_after) {}
  bool running() override { return clock_.now_steady() < ends_at_; }
  bool ended_within(std::chrono::milliseconds wait) override {
    const auto now = clock_.now_steady();
    if (now + wait >= ends_at_) {
      clock_.advance(std::chrono::duration_cast<std::chrono::milliseconds>(ends_at_ - now));
      return true;
    }
    clock_.advance(wait);
    return false;
  }

 private:
  ManualClock& clock_;
  SteadyTime ends_at_;
};

}  // namespace corvane::gpu_power::testing
