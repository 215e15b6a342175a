#pragma once
// Ending the program from the user's side (the tray's quit, the window
// menu's "Quit Corvane", Ctrl+Q): the miner stops, the program's threads end
// their cycle, notices still owed are recorded, then the program exits 0.
#include <string>

#include "shell/app.hpp"

namespace corvane::shell {

void quit_program(App& app, const std::string& stop_reason);

}  // namespace corvane::shell
