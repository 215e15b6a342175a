/*
 * Sets the signal's action to ignore for the whole process.
 */
#include "FileSizeSignal.hpp"

#include <csignal>

namespace console {

void ignoreFileSizeSignal() { std::signal(SIGXFSZ, SIG_IGN); }

}  // namespace console
