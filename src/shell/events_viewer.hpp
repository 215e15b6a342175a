#pragma once
// The About box and the mining error log of the window menu.
#include <filesystem>
#include <string>
#include <string_view>

#include "shell/desktop_shell.hpp"

namespace corvane::shell {

enum class ViewerMode { ErrorLog, About };

// The last 15 lines of the log, each "HH:MM:SS UTC   message"; invalid UTF-8 counts as empty.
std::string format_error_log(std::string_view log_text);

std::string about_text(std::string_view version);

// Thread body: shows one box and returns when it is closed.
void desktop_events_viewer(DesktopShell& shell, ViewerMode mode, const std::filesystem::path& mining_folder,
                           const std::string& version);

inline constexpr const char* kEventsLogName = "desktop-events.log";
inline constexpr const char* kNoEventsText = "No mining events recorded.";

}  // namespace corvane::shell
