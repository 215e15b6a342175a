#pragma once
// The mining callbacks as set-up binds them, each checking in debug builds
// that it runs where its header says (release builds check nothing): the
// caller before anything is handed on, the handed-on work and the miner's
// start off the window's thread.
#include "mining/blocking.hpp"
#include "mining/caller_check.hpp"
#include "mining/launch.hpp"

namespace corvane::main {

// Never inside work that a checked runner handed on.
mining::CallerCheck checked_caller(mining::CallerCheck check);
// The work never runs on the window's thread.
mining::BlockingRunner checked_runner(mining::BlockingRunner run);
// Never on the window's thread.
mining::StartMiner checked_miner_start(mining::StartMiner start);

}  // namespace corvane::main
