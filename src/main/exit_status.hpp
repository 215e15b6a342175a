#pragma once
// The desktop program's exit statuses, as its manual page lists them.
namespace corvane::main {

// --help or --version answered, or "Quit Corvane" (window menu, Ctrl+Q, tray).
inline constexpr int kExitDone = 0;
// A command line it does not take: an unknown option, an option's wrong
// value, or any argument besides the options (it opens no files).
inline constexpr int kExitUsage = 2;
// It could not start: no display to open, the application context or the
// set-up failed, or the application could not be registered.
inline constexpr int kExitCannotStart = 101;

}  // namespace corvane::main
