#include "commands/call.hpp"

namespace corvane::commands {

Responder& Responder::operator=(Responder&& other) noexcept {
  if (this != &other) {
    if (sink_) sink_(Answer(fail(std::string(kCommandFailed))));
    sink_ = std::move(other.sink_);
    other.sink_ = nullptr;
  }
  return *this;
}

Responder::~Responder() {
  if (sink_) {
    try {
      sink_(Answer(fail(std::string(kCommandFailed))));
    } catch (...) {
      // A sink that throws while the call is abandoned has nobody to tell.
    }
  }
}

void Responder::answer(Answer answer) {
  if (!sink_) return;
  Sink sink = std::move(sink_);
  sink_ = nullptr;
  sink(std::move(answer));
}

}  // namespace corvane::commands
