#pragma once
// One page call as the shell hands it to the dispatcher: the command name,
// the argument payload, the calling web view and the responder.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/result.hpp"
#include "core/strict_json.hpp"

namespace corvane::commands {

// Raw bytes sent instead of a JSON value.
using Bytes = std::vector<std::uint8_t>;
// The shell parses the page's JSON text with parse_strict_json, so a member
// given twice anywhere in the arguments never reaches a command.
using Payload = std::variant<json, Bytes>;

// The calling web view. The URL is read at the time of asking because the
// view may have navigated since the call was made.
class CallerView {
 public:
  virtual ~CallerView() = default;
  virtual std::string label() const = 0;
  // Fails when the shell cannot tell (the view is gone or has no page).
  virtual Result<std::string> current_url() const = 0;
};

// A caller with a fixed label and URL; for tests and for callers the shell
// has already resolved.
class FixedCaller final : public CallerView {
 public:
  FixedCaller(std::string label, std::string url) : label_(std::move(label)), url_(std::move(url)) {}
  // A caller whose URL cannot be read.
  static std::shared_ptr<FixedCaller> without_url(std::string label) {
    auto c = std::make_shared<FixedCaller>(std::move(label), "");
    c->readable_ = false;
    return c;
  }
  std::string label() const override { return label_; }
  Result<std::string> current_url() const override {
    if (!readable_) return fail("web view unavailable");
    return url_;
  }

 private:
  std::string label_;
  std::string url_;
  bool readable_ = true;
};

// The answer of one call: a JSON value resolves the page's call, a failure
// sentence rejects it.
using Answer = Result<json>;

// The rejection of a call whose answer was never given.
inline constexpr std::string_view kCommandFailed = "Command failed";

// Carries the one answer of a call back to the shell. Move-only; the first
// answer is delivered and any later one is dropped. A responder destroyed
// unanswered (a body that threw, a task dropped at exit) rejects the call
// with "Command failed", so a page never waits forever.
class Responder {
 public:
  using Sink = std::function<void(Answer)>;

  Responder() = default;
  explicit Responder(Sink sink) : sink_(std::move(sink)) {}
  Responder(Responder&& other) noexcept : sink_(std::move(other.sink_)) { other.sink_ = nullptr; }
  Responder& operator=(Responder&& other) noexcept;
  Responder(const Responder&) = delete;
  Responder& operator=(const Responder&) = delete;
  ~Responder();

  void answer(Answer answer);
  void resolve(json value) { answer(Answer(std::move(value))); }
  void reject(std::string sentence) { answer(Answer(fail(std::move(sentence)))); }
  // True until the answer has been given; false for a responder with no sink.
  bool pending() const { return static_cast<bool>(sink_); }

 private:
  Sink sink_;
};

struct Call {
  std::string name;
  Payload payload = json::object();
  std::shared_ptr<const CallerView> caller;
  Responder responder;
};

}  // namespace corvane::commands
