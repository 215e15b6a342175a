/*
 * Drives a Dispatcher through a TestApp and collects answers in an AnswerBox, checking that a
 * command gets exactly one answer whichever way it ends. A Call carries the command name, its JSON
 * arguments, the caller and a responder; invoke_dispatch then runs the body inline for
 * RunMode::Now or on another thread for RunMode::Task. Bodies put in with install or install_async
 * must come before the call they are meant to serve. Counting follows wait(), or a short pause,
 * where a late second answer has to be ruled out.
 */
#include "commands/dispatcher.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

#include "commands/testing/test_app.hpp"

namespace corvane::commands {
namespace {

using testing::AnswerBox;
using testing::TestApp;

// The same mining page on the shell's own address is the caller here even for commands whose table
// entry names another view, so these tests are about answering and not about window checks.
std::shared_ptr<CallerView> any_caller() { return std::make_shared<FixedCaller>("mining", "corvane://localhost/index.html"); }

TEST(CommandTable, EachCommandWithItsOneViewAndRunModeInTableOrder) {
  struct Row {
    std::string_view name, view;
    RunMode run;
  };
  const RunMode N = RunMode::Now, T = RunMode::Task;
  // Order matters as much as content: the loop compares by index, so moving a command in the table
  // means moving its row here too.
  const Row rows[] = {
      {"desktop_chat", "main", T},        {"identity_challenge", "main", N},  {"submit_identity", "main", N},
      {"clear_identity", "main", N},      {"renewal_observation", "main", N}, {"notifications_state", "notifications", N},
      {"notifications_save", "notifications", N}, {"mining_state", "mining", N}, {"connect_external", "mining", T},
      {"choose_pool", "mining", N},       {"hero_stats", "mining", T},        {"cooler_mining", "mining", T},
      {"start_mining", "mining", N},      {"stop_mining", "mining", N},       {"open_website", "mining", N},
      {"pulse_access", "pulse", T},       {"pulse_login", "pulse", N},        {"pulse_state", "pulse", T},
      {"pulse_enable", "pulse", T},       {"pulse_action", "pulse", T},       {"solar_state", "pulse", T},
      {"solar_ephemeris", "pulse", T},    {"solar_image", "pulse", T},        {"solar_observation", "pulse", T},
  };
  const auto& decls = command_decls();
  // Has to be an ASSERT: the loop indexes rows with the table's size, and a longer table would
  // read past the array.
  ASSERT_EQ(decls.size(), std::size(rows));
  std::set<std::string_view> names;
  for (std::size_t i = 0; i < decls.size(); ++i) {
    const CommandDecl& s = decls[i];
    EXPECT_EQ(s.name, rows[i].name);
    EXPECT_EQ(s.grant.webview, rows[i].view) << s.name;
    EXPECT_EQ(s.run, rows[i].run) << s.name;
    // insert().second is false for a name already seen, which is how a duplicate entry shows up.
    EXPECT_TRUE(names.insert(s.name).second) << s.name;
    // Compares addresses, so the lookup must hand back the table entry itself and not a copy or an
    // equal entry elsewhere.
    EXPECT_EQ(find_command(s.name), &s);
  }
  // Lookup is by exact name: neither a capital letter nor a trailing space is forgiven.
  EXPECT_EQ(find_command("Mining_state"), nullptr);
  EXPECT_EQ(find_command("mining_state "), nullptr);
}

TEST(Dispatcher, AnswersEveryCommandExactlyOnceNowInlineAndTasksLater) {
  auto app = std::make_shared<TestApp>();
  Dispatcher dispatcher;
  // Boxes live on the heap so that their addresses hold while the vector grows and tasks started
  // earlier may still be answering.
  std::vector<std::unique_ptr<AnswerBox>> boxes;
  for (const CommandDecl& s : command_decls()) {
    auto box = std::make_unique<AnswerBox>();
    // Arguments that fit every table entry are not needed: placeholders and
    // argument failures both answer, which is what is counted here.
    EXPECT_TRUE(dispatcher.invoke_dispatch(app, Call{std::string(s.name), json::object(), any_caller(), box->responder()}));
    // Inline commands are checked straight after the call, with no wait(), since waiting would
    // hide an answer that came late from another thread.
    if (s.run == RunMode::Now) {
      EXPECT_EQ(box->count(), 1u) << s.name << " answers before the dispatcher returns";
      EXPECT_EQ(box->thread(), std::this_thread::get_id()) << s.name;
    }
    boxes.push_back(std::move(box));
  }
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    // The wait comes before thread() is read, because the answering thread is known only once an
    // answer has arrived.
    ASSERT_TRUE(boxes[i]->wait().has_value()) << command_decls()[i].name;
    if (command_decls()[i].run == RunMode::Task) {
      EXPECT_NE(boxes[i]->thread(), std::this_thread::get_id()) << command_decls()[i].name;
    }
  }
  // Give any stray second answer time to arrive before counting.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  for (auto& box : boxes) EXPECT_EQ(box->count(), 1u);
}

TEST(Dispatcher, UnbuiltBodiesSayNotAvailableYet) {
  auto app = std::make_shared<TestApp>();
  Dispatcher dispatcher;
  AnswerBox box;
  ASSERT_TRUE(dispatcher.invoke_dispatch(app, Call{"stop_mining", json::object(), any_caller(), box.responder()}));
  auto a = box.wait();
  ASSERT_TRUE(a && !a->ok());
  EXPECT_EQ(a->error(), "Not available yet");
  // A new Dispatcher already has a real body for open_website, while stop_mining still holds the
  // placeholder that gave the error above.
  EXPECT_TRUE(dispatcher.is_placeholder("stop_mining"));
  EXPECT_FALSE(dispatcher.is_placeholder("open_website"));
}

TEST(Dispatcher, UnknownNameIsNotHandledAndRejectedOnce) {
  auto app = std::make_shared<TestApp>();
  Dispatcher dispatcher;
  // Returning false does not leave the caller hanging: the responder is rejected before
  // invoke_dispatch returns, so the count is read without waiting.
  for (const char* name : {"", "Stop_mining", "plugin:window|set_size", "stop_mining\n"}) {
    AnswerBox box;
    EXPECT_FALSE(dispatcher.invoke_dispatch(app, Call{name, json::object(), any_caller(), box.responder()})) << name;
    EXPECT_EQ(box.count(), 1u);
    EXPECT_FALSE(box.wait()->ok());
  }
}

TEST(Dispatcher, InstalledBodyReplacesThePlaceholder) {
  auto app = std::make_shared<TestApp>();
  Dispatcher dispatcher;
  // The body returns the caller's label, which shows that the context it receives carries the
  // caller from the Call.
  dispatcher.install("hero_stats", [](CommandContext& ctx) { return Answer(json{{"caller", ctx.caller->label()}}); });
  AnswerBox box;
  ASSERT_TRUE(dispatcher.invoke_dispatch(app, Call{"hero_stats", json::object(), any_caller(), box.responder()}));
  auto a = box.wait();
  ASSERT_TRUE(a && a->ok());
  // The first star opens the waited result and the second the Answer. The extra parentheses keep
  // the macro from splitting its arguments at the comma inside the braces.
  EXPECT_EQ(**a, (json{{"caller", "mining"}}));
  // Bodies can be installed only under names in the command table, so a misspelt name fails at
  // install time.
  EXPECT_THROW(dispatcher.install("no_such_command", [](CommandContext&) { return Answer(json()); }),
               std::invalid_argument);
}

TEST(Dispatcher, BadArgumentsEndTheCallBeforeTheBody) {
  auto app = std::make_shared<TestApp>();
  Dispatcher dispatcher;
  // Atomic because solar_state is a task, whose body would run on another thread than the final
  // check.
  std::atomic<int> ran{0};
  // Replacing the body keeps the command's declared argument checks, which is what makes the
  // string "yes" for `active` fail below.
  dispatcher.install("solar_state", [&](CommandContext&) {
    ++ran;
    return Answer(json(true));
  });
  AnswerBox box;
  ASSERT_TRUE(dispatcher.invoke_dispatch(app, Call{"solar_state", json{{"active", "yes"}}, any_caller(), box.responder()}));
  auto a = box.wait();
  ASSERT_TRUE(a && !a->ok());
  // rfind(prefix, 0) == 0 is a starts-with test; the reason after the colon is left free to
  // change.
  EXPECT_EQ(a->error().rfind("invalid args `active` for command `solar_state`: ", 0), 0u) << a->error();
  EXPECT_EQ(ran.load(), 0);
}

TEST(Dispatcher, ThrowingBodyStillAnswersOnce) {
  auto app = std::make_shared<TestApp>();
  Dispatcher dispatcher;
  // One inline command and one task, so both paths must catch. The return type is spelled out
  // because a lambda that only throws would deduce void. The text "boom" must not reach the
  // caller, who gets the fixed message.
  dispatcher.install("mining_state", [](CommandContext&) -> Answer { throw std::runtime_error("boom"); });
  dispatcher.install("hero_stats", [](CommandContext&) -> Answer { throw std::runtime_error("boom"); });
  for (const char* name : {"mining_state", "hero_stats"}) {
    AnswerBox box;
    ASSERT_TRUE(dispatcher.invoke_dispatch(app, Call{name, json::object(), any_caller(), box.responder()}));
    auto a = box.wait();
    ASSERT_TRUE(a && !a->ok()) << name;
    EXPECT_EQ(a->error(), "Command failed");
    EXPECT_EQ(box.count(), 1u);
  }
}

TEST(Dispatcher, ThrowingRecordReaderStillAnswersOnce) {
  auto app = std::make_shared<TestApp>();
  Dispatcher dispatcher;
  std::atomic<int> ran{0};
  auto body = [&](CommandContext&) {
    ++ran;
    return Answer(json(nullptr));
  };
  // The reader turns a JSON argument into the std::any meant for the body, so a throw here happens
  // before the body starts and ran stays 0.
  auto reader = [](const json&) -> Result<std::any> { throw std::runtime_error("reader broke"); };
  dispatcher.install("submit_identity", body, reader);  // now
  dispatcher.install("pulse_enable", body, reader);     // task
  // Each command is paired with the argument its reader handles, so that the call gets as far as
  // the reader.
  for (auto [name, arg] : {std::pair{"submit_identity", "ticket"}, std::pair{"pulse_enable", "preferences"}}) {
    AnswerBox box;
    bool handled = false;
    EXPECT_NO_THROW(handled = dispatcher.invoke_dispatch(app, Call{name, json{{arg, json::object()}}, any_caller(), box.responder()}))
        << name;
    EXPECT_TRUE(handled) << name;
    auto a = box.wait();
    ASSERT_TRUE(a && !a->ok()) << name;
    EXPECT_EQ(a->error(), "Command failed");
    EXPECT_EQ(box.count(), 1u);
  }
  EXPECT_EQ(ran.load(), 0);
}

TEST(Dispatcher, AsyncBodyAnswersFromABlockingWorkerAndOnlyOnce) {
  auto app = std::make_shared<TestApp>();
  Dispatcher dispatcher;
  dispatcher.install_async("cooler_mining", [](CommandContext ctx, Responder responder) {
    // The body returns before the worker has answered, and a Responder destroyed unanswered
    // rejects, so ownership moves into the worker's lambda. The shared_ptr keeps that lambda
    // copyable and lets it call non-const members.
    auto held = std::make_shared<Responder>(std::move(responder));
    ctx.app->spawn_blocking([held] {
      held->resolve(json("cool"));
      held->reject("second answer");
    });
  });
  AnswerBox box;
  ASSERT_TRUE(dispatcher.invoke_dispatch(app, Call{"cooler_mining", json::object(), any_caller(), box.responder()}));
  auto a = box.wait();
  ASSERT_TRUE(a && a->ok());
  EXPECT_EQ(**a, json("cool"));
  // wait() can return between resolve and reject on the worker; the pause lets the second answer
  // arrive before counting.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(box.count(), 1u);
}

TEST(Responder, DroppedUnansweredRejectsOnce) {
  AnswerBox box;
  { Responder r = box.responder(); }
  // Leaving the scope destroyed the responder unanswered, and its destructor supplied the
  // rejection.
  EXPECT_EQ(box.count(), 1u);
  EXPECT_EQ(box.wait()->error(), "Command failed");
  // Declared before the responders so that it is destroyed after them, as they may still refer to
  // it.
  AnswerBox moved;
  Responder a = moved.responder();
  Responder b = std::move(a);
  // A moved-from responder has given up its duty to answer; otherwise a and b would both answer
  // the same call.
  EXPECT_FALSE(a.pending());
  b.resolve(json(1));
  b.resolve(json(2));
  EXPECT_EQ(moved.count(), 1u);
}

TEST(FailureBuilders, FillEachKindOfResult) {
  // The builders differ in the result type they fill: no value, a named type, string unless
  // another is named, and JSON. The message passes through unchanged.
  Status s = error_result("Settings unavailable");
  Result<int> r = error_result<int>("State unavailable");
  Result<std::string> t = text_error_result("Pool data unavailable");
  Result<std::filesystem::path> p = text_error_result<std::filesystem::path>("Cannot prepare miner");
  Result<json> v = value_error_result("Window unavailable");
  EXPECT_EQ(s.error(), "Settings unavailable");
  EXPECT_EQ(r.error(), "State unavailable");
  EXPECT_EQ(t.error(), "Pool data unavailable");
  EXPECT_EQ(p.error(), "Cannot prepare miner");
  EXPECT_EQ(v.error(), "Window unavailable");
}

}  // namespace
}  // namespace corvane::commands
