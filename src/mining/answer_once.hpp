#pragma once
// The answer of a command that answers later, from whichever thread ends it.
// It is given exactly once: a second call is a fault (an assertion in debug
// builds; release builds drop it), and a holder that goes unanswered, its
// work refused or dropped unrun by the runner, gives the fallback as it goes.
#include <cassert>
#include <functional>
#include <utility>

namespace corvane::mining {

template <class T>
class AnswerOnce {
 public:
  AnswerOnce(std::function<void(T)> answer, T fallback) : answer_(std::move(answer)), fallback_(std::move(fallback)) {}
  AnswerOnce(const AnswerOnce&) = delete;
  AnswerOnce& operator=(const AnswerOnce&) = delete;
  ~AnswerOnce() {
    if (!answer_) return;
    try {
      answer_(std::move(fallback_));
    } catch (...) {
      // An answer that throws while its work is abandoned has nobody to tell.
    }
  }

  void operator()(T value) {
    auto answer = std::exchange(answer_, nullptr);
    assert(answer && "a command answered twice");
    if (answer) answer(std::move(value));
  }

 private:
  std::function<void(T)> answer_;
  T fallback_;
};

}  // namespace corvane::mining
