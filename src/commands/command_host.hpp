#pragma once
// What command bodies need of the running application: the managed states,
// reached by type; the section switch of the shell; the runtime on which
// task commands and blocking work run; and the origins the caller checks use.
// The shell derives its application handle from this; tests use TestApp.
// A task keeps the application alive while it runs, so its runtime must not
// be torn down from one of its own threads (the shell's lives until exit).
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string_view>
#include <typeindex>
#include <unordered_map>

#include "commands/guards.hpp"
#include "core/result.hpp"
#include "core/settings.hpp"

namespace corvane::commands {

class CommandHost : public std::enable_shared_from_this<CommandHost> {
 public:
  // The origins follow the settings (origins_for).
  explicit CommandHost(Settings settings) : CommandHost(settings, origins_for(settings)) {}
  CommandHost(Settings settings, Origins origins) : settings_(std::move(settings)), origins_(std::move(origins)) {}
  virtual ~CommandHost() = default;
  CommandHost(const CommandHost&) = delete;
  CommandHost& operator=(const CommandHost&) = delete;

  const Settings& settings() const { return settings_; }
  const Origins& origins() const { return origins_; }

  // Makes one state of type T reachable; a second state of the same type
  // replaces the first (set-up manages each once).
  template <class T>
  void manage(std::shared_ptr<T> state) {
    std::lock_guard lock(states_mutex_);
    states_[std::type_index(typeid(T))] = std::move(state);
  }
  // nullptr when no state of type T is managed.
  template <class T>
  std::shared_ptr<T> try_state() const {
    std::lock_guard lock(states_mutex_);
    auto it = states_.find(std::type_index(typeid(T)));
    return it == states_.end() ? nullptr : std::static_pointer_cast<T>(it->second);
  }
  template <class T>
  std::shared_ptr<T> state() const {
    auto s = try_state<T>();
    if (!s) throw std::logic_error("state not managed");
    return s;
  }

  // Shows the section web view with this label and hides the others. A
  // failure carries the shell's description of the failed operation.
  virtual Status switch_section(std::string_view label) = 0;
  // Starts a task on the asynchronous runtime; not awaited by anyone.
  virtual void spawn_task(std::function<void()> task) = 0;
  // Hands network or file work of a task to the pool of blocking workers.
  virtual void spawn_blocking(std::function<void()> work) = 0;

 private:
  Settings settings_;
  Origins origins_;
  mutable std::mutex states_mutex_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> states_;
};

}  // namespace corvane::commands
