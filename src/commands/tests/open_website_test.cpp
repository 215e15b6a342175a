/*
 * Sends open_website through a real Dispatcher and reads from the TestApp which view was switched
 * to, for an accepted caller, a refused one and a failing switch.
 */
#include <gtest/gtest.h>

#include "commands/dispatcher.hpp"
#include "commands/testing/test_app.hpp"

namespace corvane::commands {
namespace {

using testing::AnswerBox;
using testing::TestApp;

TEST(OpenWebsite, ShowsMainFromTheMiningPage) {
  auto app = std::make_shared<TestApp>();
  Dispatcher dispatcher;
  auto run = [&](std::string label, std::string url) {
    AnswerBox box;
    dispatcher.invoke_dispatch(app, Call{"open_website", json::object(), std::make_shared<FixedCaller>(label, url), box.responder()});
    return *box.wait();
  };
  Answer ok = run("mining", "corvane://localhost/index.html");
  ASSERT_TRUE(ok.ok());
  EXPECT_EQ(*ok, json(nullptr));
  EXPECT_EQ(app->switched(), std::vector<std::string>{"main"});
  EXPECT_EQ(run("pulse", "corvane://localhost/pulse/index.html").error(), "This window cannot perform that action");
  // A failure of the switch itself reaches the caller word for word.
  app->switch_failure = "web view main is gone";
  EXPECT_EQ(run("mining", "corvane://localhost/index.html").error(), "web view main is gone");
  // Still one entry, from the first call: neither the refused call nor the failed switch added to
  // the list.
  EXPECT_EQ(app->switched().size(), 1u);
}

}  // namespace
}  // namespace corvane::commands
