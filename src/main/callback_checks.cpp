#include "main/callback_checks.hpp"

#include <cassert>

#include "platform/main_loop/main_thread.hpp"

namespace corvane::main {

namespace {
// Set while this thread runs work a checked runner handed on.
thread_local bool t_in_handed_work = false;
}  // namespace

mining::CallerCheck checked_caller(mining::CallerCheck check) {
  return [check = std::move(check)] {
    assert(!t_in_handed_work && "the caller is checked before the work is handed on");
    return check();
  };
}

mining::BlockingRunner checked_runner(mining::BlockingRunner run) {
  return [run = std::move(run)](std::function<void()> work) {
    run([work = std::move(work)] {
      assert(!platform::on_main_thread() && "handed-on work runs on a blocking worker");
      const bool outer = t_in_handed_work;
      t_in_handed_work = true;
      struct Restore {
        bool value;
        ~Restore() { t_in_handed_work = value; }
      } restore{outer};
      work();
    });
  };
}

mining::StartMiner checked_miner_start(mining::StartMiner start) {
  return [start = std::move(start)](const std::filesystem::path& program, const std::vector<std::string>& arguments,
                                    process::UniqueFd executable) {
    assert(!platform::on_main_thread() && "the miner is started off the window's thread");
    return start(program, arguments, std::move(executable));
  };
}

}  // namespace corvane::main
