#pragma once
// A command's caller-window check, bound by the dispatcher to the calling web
// view and the mode the command needs. Success, or the guard's sentence.
//
// Where it runs: on the command's own thread, the window's thread for the
// commands the dispatcher runs at once and a task thread for the others,
// first, before the command hands any work on; never inside work given to
// a BlockingRunner. It does not block: the page it reads is the one the
// shell last recorded for the view. Set-up checks this in debug builds.
#include <functional>

#include "core/result.hpp"

namespace corvane::mining {

using CallerCheck = std::function<Status()>;

}  // namespace corvane::mining
