#pragma once
// A task command's blocking work, answered from the pool: work that throws,
// or that the pool drops unrun, could not be joined and answers with the
// command's own sentence for that.
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "commands/command_host.hpp"
#include "commands/call.hpp"

namespace corvane::commands {

inline void answer_from_blocking(CommandHost& app, Responder responder, std::string unjoined, std::function<Answer()> work) {
  struct Pending {
    Pending(Responder r, std::string s) : responder(std::move(r)), unjoined(std::move(s)) {}
    Pending(const Pending&) = delete;
    Pending& operator=(const Pending&) = delete;
    ~Pending() {
      if (responder.pending()) responder.reject(unjoined);
    }
    Responder responder;
    std::string unjoined;
  };
  auto pending = std::make_shared<Pending>(std::move(responder), std::move(unjoined));
  app.spawn_blocking([pending, work = std::move(work)] {
    Answer answer = fail(pending->unjoined);
    try {
      answer = work();
    } catch (...) {
      return pending->responder.reject(pending->unjoined);
    }
    pending->responder.answer(std::move(answer));
  });
}

}  // namespace corvane::commands
