#include "gpu_power/power_limiter.hpp"

#include <cmath>
#include <map>
#include <set>

#include "gpu_power/limits.hpp"

namespace corvane::gpu_power {

namespace {

struct Profile {
  double min = 0;
  double step = 1;
  double limit = 0;  // what the GPU should have now
  int hot = 0;
  SteadyTime last{};
};

struct Gpus {
  std::map<std::string, double> saved;
  std::map<std::string, double> applied;  // only GPUs whose limit this run set
  std::map<std::string, Profile> profiles;
};

bool set_limit(const NvidiaSmi& smi, const std::string& uuid, double watts) {
  return smi({"-i", uuid, "-pl", watts_text(watts)}).has_value();
}

bool first_pass(const NvidiaSmi& smi, MinerWatch& miner, const Clock& clock, Gpus& gpus) {
  auto output = smi({kFirstQuery, kCsvFormat});
  if (!output) return false;
  // Rows keyed by UUID: a GPU listed twice is one GPU, and its repeated row
  // shows the limit from before this answer's change.
  std::set<std::string> seen;
  for (const auto& row : output_rows(*output)) {
    auto f = split_row(row);
    if (f.size() != 5 || !is_gpu_uuid(f[0]) || !miner.running()) continue;
    auto current = parse_decimal(f[1]), def = parse_decimal(f[2]), min = parse_decimal(f[3]), max = parse_decimal(f[4]);
    if (!current || !def || !min || !max) continue;
    if (!(*min > 0 && *min <= *def && *def <= *max && *min <= *current && *current <= *max)) continue;
    if (!seen.insert(f[0]).second) continue;
    const std::string& uuid = f[0];
    const double target = first_target(*def, *min);
    gpus.saved[uuid] = *current;
    Profile p{std::ceil(*min), reduction_step(*def), *current, 0, clock.now_steady()};
    if (target < *current) {
      if (!set_limit(smi, uuid, target)) {
        gpus.saved.erase(uuid);
        continue;
      }
      gpus.applied[uuid] = target;
      p.limit = target;
    }
    gpus.profiles[uuid] = p;
  }
  return true;
}

void sample(const NvidiaSmi& smi, MinerWatch& miner, const Clock& clock, const LimiterTimings& timings, Gpus& gpus) {
  auto output = smi({kSampleQuery, kCsvFormat});
  if (!output) return;
  std::set<std::string> seen;
  for (const auto& row : output_rows(*output)) {
    auto f = split_row(row);
    if (f.size() != 3 || !miner.running()) continue;
    auto it = gpus.profiles.find(f[0]);
    if (it == gpus.profiles.end()) continue;
    auto limit = parse_decimal(f[1]), temperature = parse_decimal(f[2]);
    if (!limit || !temperature || !seen.insert(it->first).second) continue;
    Profile& p = it->second;
    if (*limit != p.limit) {
      // Someone else set it: theirs from now on.
      gpus.applied.erase(it->first);
      gpus.profiles.erase(it);
      continue;
    }
    p.hot = *temperature >= kHotCelsius ? p.hot + 1 : 0;
    const auto now = clock.now_steady();
    if (*temperature < kAlwaysCutCelsius && (p.hot < kHotSamplesNeeded || now - p.last < timings.cut_gap)) continue;
    const double next = std::max(p.min, *limit - p.step);
    if (!(next < *limit)) continue;
    if (!set_limit(smi, it->first, next)) {
      gpus.profiles.erase(it);  // its applied limit stays, for the restore
      continue;
    }
    gpus.applied[it->first] = next;
    p.limit = next;
    p.last = now;
    p.hot = 0;
  }
}

void restore(const NvidiaSmi& smi, const Gpus& gpus) {
  for (const auto& [uuid, applied] : gpus.applied) {
    try {
      auto answer = smi({kLimitQuery, kCsvFormat, "-i", uuid});
      if (!answer) continue;
      auto now = parse_decimal(*answer);
      if (!now || *now != applied) continue;
      auto saved = gpus.saved.find(uuid);
      if (saved != gpus.saved.end()) (void)set_limit(smi, uuid, saved->second);
    } catch (...) {
      // Only this GPU is skipped.
    }
  }
}

}  // namespace

int limit_gpu_power(const NvidiaSmi& smi, MinerWatch& miner, const Clock& clock, const LimiterTimings& timings) {
  Gpus gpus;
  int code = kLimiterDone;
  try {
    if (!first_pass(smi, miner, clock, gpus)) {
      code = kFirstQueryFailed;
    } else {
      while (!gpus.profiles.empty() && !miner.ended_within(timings.sample_interval)) {
        sample(smi, miner, clock, timings, gpus);
      }
    }
  } catch (...) {
    code = kLimiterError;
  }
  restore(smi, gpus);
  return code;
}

}  // namespace corvane::gpu_power
