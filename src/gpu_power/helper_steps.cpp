#include "gpu_power/helper_steps.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "core/descriptor_io.hpp"
#include "system/process/launcher.hpp"
#include "system/process/pidfd.hpp"

namespace corvane::gpu_power {

namespace {

template <class T>
std::optional<T> plain_decimal(const char* text) {
  const std::size_t n = std::strlen(text);
  if (n == 0 || n > 20) return std::nullopt;
  for (std::size_t i = 0; i < n; ++i)
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
  T value{};
  auto [end, ec] = std::from_chars(text, text + n, value);
  if (ec != std::errc() || end != text + n) return std::nullopt;
  return value;
}

}  // namespace

std::optional<MinerArguments> parse_helper_arguments(int argc, const char* const* argv) {
  if (argc != 3) return std::nullopt;
  auto pid = plain_decimal<pid_t>(argv[1]);
  auto start = plain_decimal<std::uint64_t>(argv[2]);
  if (!pid || *pid <= 0 || !start) return std::nullopt;
  return MinerArguments{*pid, *start};
}

bool announce_and_detach() {
  std::fflush(stdout);
  if (!write_all(STDOUT_FILENO, std::string(kReadyLine) + "\n")) return false;
  pid_t child = ::fork();
  if (child < 0) return false;
  if (child > 0) ::_exit(0);
  if (::setsid() < 0) return false;
  int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  if (null < 0) return false;
  for (int fd = 0; fd <= 2; ++fd)
    if (::dup2(null, fd) < 0) return false;
  if (null > 2) ::close(null);
  return true;
}

std::optional<process::UniqueFd> open_miner(const MinerArguments& miner) {
  process::UniqueFd pidfd(process::open_pidfd(miner.pid));
  if (!pidfd) return std::nullopt;
  auto now = process::child_identity(miner.pid);
  if (!now || now->start_time != miner.start_time) return std::nullopt;
  return pidfd;
}

bool PidfdMinerWatch::ended_within(std::chrono::milliseconds wait) {
  const auto deadline = std::chrono::steady_clock::now() + wait;
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd p{pidfd_.get(), POLLIN, 0};
    int r = ::poll(&p, 1, static_cast<int>(std::clamp<long long>(left.count(), 0, 1'000'000)));
    if (r > 0) return true;
    if (r == 0) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      continue;
    }
    if (errno != EINTR) return true;  // a watch that fails counts as the end: restore rather than run blind
  }
}

Result<process::UniqueFd> take_power_lock(const std::filesystem::path& folder, std::chrono::milliseconds wait,
                                          Clock& clock) {
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return fail("Cannot create the lock folder");
  process::UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!dir) return fail("Cannot open the lock folder");
  struct stat st {};
  if (::fstat(dir.get(), &st) != 0 || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0)
    return fail("The lock folder is not this user's alone");
  process::UniqueFd lock(::openat(dir.get(), kLockFileName, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!lock) return fail("Cannot open the lock file");
  if (::fstat(lock.get(), &st) != 0 || !S_ISREG(st.st_mode)) return fail("The lock file is no plain file");
  const auto deadline = clock.now_steady() + wait;
  for (;;) {
    if (::flock(lock.get(), LOCK_EX | LOCK_NB) == 0) return lock;
    if (errno != EWOULDBLOCK && errno != EINTR) return fail("Cannot lock");
    if (clock.now_steady() >= deadline) return fail("Another helper holds the lock");
    clock.sleep_for(std::chrono::milliseconds(50));
  }
}

HelperConfig helper_config(const Settings& settings) {
  HelperConfig config;
  config.nvidia_smi = NvidiaSmiProgram{settings.mining.nvidia_smi, settings.process.child_environment,
                                       settings.mining.nvidia_smi_timeout, settings.mining.nvidia_smi_output_cap};
  config.lock_folder = settings.gpu_power.lock_folder;
  config.lock_wait = settings.gpu_power.lock_wait;
  config.timings = LimiterTimings{settings.gpu_power.sample_interval, settings.gpu_power.cut_gap};
  return config;
}

int run_helper(process::UniqueFd miner, const HelperConfig& config, Clock& clock) {
  auto lock = take_power_lock(config.lock_folder, config.lock_wait, clock);
  if (!lock) return kLockNotObtained;
  PidfdMinerWatch watch(std::move(miner));
  return limit_gpu_power(nvidia_smi_runner(config.nvidia_smi), watch, clock, config.timings);
}

}  // namespace corvane::gpu_power
