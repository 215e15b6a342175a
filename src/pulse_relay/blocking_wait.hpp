#pragma once
// Runs work on the application's pool of blocking workers and waits for it:
// nothing when the work threw or was dropped unrun (the pool ended).
#include <functional>
#include <future>
#include <memory>
#include <optional>

#include "commands/command_host.hpp"

namespace corvane::pulse_relay {

template <class T>
std::optional<T> wait_blocking(commands::CommandHost& app, std::function<T()> work) {
  auto promise = std::make_shared<std::promise<T>>();
  std::future<T> future = promise->get_future();
  app.spawn_blocking([promise, work = std::move(work)] {
    try {
      promise->set_value(work());
    } catch (...) {
      promise->set_exception(std::current_exception());
    }
  });
  try {
    return future.get();
  } catch (...) {
    return std::nullopt;  // threw, or the promise went unset (broken)
  }
}

}  // namespace corvane::pulse_relay
