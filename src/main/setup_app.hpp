#pragma once
// The set-up hook: states, stored files, folders, threads, the menu, the one
// window with its four section web views, the tray, in one fixed order.
#include <filesystem>
#include <string>

#include "commands/dispatcher.hpp"
#include "core/result.hpp"
#include "main/app_context.hpp"
#include "platform/window/gtk_desktop.hpp"
#include "shell/app.hpp"

namespace corvane::main {

struct SetupEnvironment {
  std::filesystem::path data_folder;     // the application data folder
  std::filesystem::path cache_folder;    // the application cache folder
  std::filesystem::path program_folder;  // the folder of the executable
  std::string icon_png;  // the application icon: window and tray
};

// The application data folder: the identifier under the user's data folder
// ($XDG_DATA_HOME, else ~/.local/share).
std::filesystem::path application_data_folder(const std::string& identifier);
// The application cache folder: the identifier under the user's cache folder
// ($XDG_CACHE_HOME, else ~/.cache), for what can be fetched again.
std::filesystem::path application_cache_folder(const std::string& identifier);
// The folder of the running executable; empty when it cannot be told.
std::filesystem::path program_folder();

Status setup_app(const std::shared_ptr<shell::App>& app, platform::GtkDesktop& desktop, const AppContext& context,
                 commands::Dispatcher& dispatcher, const SetupEnvironment& environment);

}  // namespace corvane::main
