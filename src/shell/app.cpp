#include "shell/app.hpp"

#include "commands/guards.hpp"
#include "shell/local_origin.hpp"
#include "shell/sections.hpp"

namespace corvane::shell {

namespace {
commands::Origins origins_for(const Settings& settings) {
  commands::Origins o;
  o.local_scheme = std::string(kLocalScheme);
  o.local_host = std::string(kLocalHost);
  o.service_host = commands::service_host_of(settings.service.base_url);
  return o;
}
}  // namespace

App::App(Settings settings, AppIdentity identity, DesktopShell& shell, std::size_t workers,
         std::shared_ptr<Clock> clock)
    : commands::CommandHost(settings, origins_for(settings)),
      identity_(std::move(identity)),
      shell_(shell),
      tasks_(workers),
      blocking_(workers),
      threads_(clock ? std::move(clock) : std::make_shared<SystemClock>()) {}

Status App::switch_section(std::string_view label) { return shell::switch_section(*this, label); }

void App::spawn_task(std::function<void()> task) { tasks_.post(std::move(task)); }

void App::spawn_blocking(std::function<void()> work) { blocking_.post(std::move(work)); }

}  // namespace corvane::shell
