#pragma once
// A command's caller-window check, bound by the dispatcher to the calling web
// view and the mode the command needs. Success, or the guard's sentence.
#include <functional>

#include "core/result.hpp"

namespace corvane::mining {

using CallerCheck = std::function<Status()>;

}  // namespace corvane::mining
