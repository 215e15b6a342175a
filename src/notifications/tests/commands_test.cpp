/*
 * Sends the two notification commands through a dispatcher, from payload and caller to the answer
 * caught in an AnswerBox, then checks the shared state and the file on disk. The fixture gives
 * every test its own temporary folder, state and dispatcher, so nothing saved by one test reaches
 * another. Most calls wait for their answer at once. Where a peer holds the folder's lock, the
 * test must send first, release the peer and only then wait, because the answer depends on the
 * write that the peer is blocking.
 */
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "commands/dispatcher.hpp"
#include "commands/testing/test_app.hpp"
#include "core/locked_work.hpp"
#include "core/testing/processes.hpp"
#include "core/testing/temp_dir.hpp"
#include "notifications/commands.hpp"
#include "notifications/state.hpp"

namespace corvane::notifications {

using commands::Answer;
using commands::Call;
using commands::Dispatcher;
using commands::FixedCaller;
namespace {

namespace fs = std::filesystem;
using commands::testing::AnswerBox;
using commands::testing::TestApp;

// The page of the default caller. The commands accept it together with the label "notifications";
// that label on index.html, or this page under the label "pulse", is refused.
constexpr const char* kPage = "corvane://localhost/pulse/notifications.html";

// Root passes every permission check; for the read-only case this thread
// gives up the capabilities that bypass them, and takes them back after.
class WithoutFileOverrides {
 public:
  WithoutFileOverrides() {
    // Version 3 describes 64 capability bits as two 32-bit structs, which is why the saved and
    // reduced sets are arrays of two. The pid 0 means the calling thread.
    header_ = {_LINUX_CAPABILITY_VERSION_3, 0};
    // On failure active_ stays false, so the destructor does not write back a set that was never
    // read.
    if (syscall(SYS_capget, &header_, saved_) != 0) return;
    __user_cap_data_struct reduced[2];
    std::copy(std::begin(saved_), std::end(saved_), reduced);
    // The three capabilities are bits 1, 2 and 3, so the mask is 2 + 4 + 8 = 14 and lies wholly in
    // the first struct. Only the effective set loses them: they stay in the permitted set, and
    // that is what allows the destructor to raise them again.
    reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER));
    active_ = syscall(SYS_capset, &header_, reduced) == 0;
  }
  ~WithoutFileOverrides() {
    if (active_) syscall(SYS_capset, &header_, saved_);
  }

 private:
  __user_cap_header_struct header_{};
  __user_cap_data_struct saved_[2]{};
  bool active_ = false;
};

class NotificationCommands : public ::testing::Test {
 protected:
  // The state starts from an empty Store handed to it, not from a file, so no file exists in the
  // folder until a save writes one. The commands find the state through the app, so it has to be
  // managed before the first call.
  void SetUp() override {
    dir_ = temp_.path();
    state_ = std::make_shared<State>(dir_ / "solar-notifications-v1.json", Store{});
    app_->manage(state_);
    install_notification_commands(dispatcher_);
  }

  // Blocks until the box has an answer. A wait that yields nothing is turned into a failed Answer
  // with the text "no answer", so tests can read ok() and error() without checking an optional
  // first.
  Answer call(const std::string& name, json payload, std::string label = "notifications", std::string url = kPage) {
    AnswerBox box;
    EXPECT_TRUE(dispatcher_.invoke_dispatch(
        app_, Call{name, std::move(payload), std::make_shared<FixedCaller>(label, url), box.responder()}));
    auto a = box.wait();
    return a ? *a : Answer(fail("no answer"));
  }

  // The call without waiting for its answer.
  std::unique_ptr<AnswerBox> send(const std::string& name, json payload) {
    // The box lives on the heap so that it keeps its address while it is handed to the test with
    // the answer still outstanding.
    auto box = std::make_unique<AnswerBox>();
    EXPECT_TRUE(dispatcher_.invoke_dispatch(
        app_, Call{name, std::move(payload), std::make_shared<FixedCaller>("notifications", kPage), box->responder()}));
    return box;
  }

  // A missing file reads as an empty string, so a comparison with expected content fails instead
  // of throwing.
  std::string stored_file() {
    std::ifstream in(dir_ / "solar-notifications-v1.json", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // Declared before the state and the app, and therefore destroyed after this fixture's references
  // to them are gone.
  corvane::testing::TempDir temp_{"corvane-notif"};
  fs::path dir_;
  std::shared_ptr<TestApp> app_ = std::make_shared<TestApp>();
  std::shared_ptr<State> state_;
  Dispatcher dispatcher_;
};

TEST_F(NotificationCommands, InstallReplacesTheDispatcherPlaceholders) {
  // A dispatcher without the installation is the control: it shows that the names start as
  // placeholders and that the installation in SetUp is what replaced them.
  Dispatcher bare;
  EXPECT_TRUE(bare.is_placeholder("notifications_state"));
  EXPECT_TRUE(bare.is_placeholder("notifications_save"));
  EXPECT_FALSE(dispatcher_.is_placeholder("notifications_state"));
  EXPECT_FALSE(dispatcher_.is_placeholder("notifications_save"));
}

TEST_F(NotificationCommands, StateOfANewStoreShowsTheDefaults) {
  Answer a = call("notifications_state", json::object());
  ASSERT_TRUE(a.ok()) << a.error();
  // The answer has its keys in byte order at both levels, "history" before "settings" and "aurora"
  // before "cme". The saved file keeps the declared order instead, so the two texts can't be
  // compared with each other.
  EXPECT_EQ(a->dump(),
            R"({"history":[],"settings":{"aurora":true,"cme":true,"coronal_holes":true,"forecasts":true,)"
            R"("geomagnetic_storms":true,"global_aurora":true,"levels":[true,true,true,true,true],"regions":[],"storm_end":true}})");
}

TEST_F(NotificationCommands, StateListsHistoryOldestFirst) {
  {
    // The inner block releases the store before the call below, whose handler needs the same lock.
    auto store = state_->store().lock();
    store->history.push_back({"a", "cme", "T1", "B1", 1, json{{"kind", "cme"}, {"id", "x"}}, "pending"});
    store->history.push_back({"b", "aurora", "T2", "B2", 2, json{{"kind", "aurora"}}, "Submitted to the desktop"});
  }
  Answer a = call("notifications_state", json::object());
  ASSERT_TRUE(a.ok());
  ASSERT_EQ((*a)["history"].size(), 2u);
  EXPECT_EQ((*a)["history"][0]["id"], "a");
  EXPECT_EQ((*a)["history"][1]["delivery"], "Submitted to the desktop");
  EXPECT_EQ((*a)["history"][0]["target"], (json{{"kind", "cme"}, {"id", "x"}}));
}

TEST_F(NotificationCommands, SaveRegionChecks) {
  json many = json::array();
  // 251 entries are one too many and 250 are the most accepted. Both lists repeat a single code,
  // so it is entries that count, not distinct regions.
  for (int i = 0; i < 251; ++i) many.push_back("DE");
  json exactly = json::array();
  for (int i = 0; i < 250; ++i) exactly.push_back("FR");
  struct Row {
    json regions;
    bool accepted;
  } rows[] = {
      {json::array({"DE", "FR"}), true}, {json::array({"DE", "DE"}), true}, {exactly, true},
      {json::array({"de"}), false},      {json::array({"DEU"}), false},     {json::array({"D"}), false},
      {json::array({"D1"}), false},      {json::array({"ÄB"}), false},      {many, false},
  };
  for (const Row& row : rows) {
    // Taken anew for each row, because an accepted row changes what the next refused row must
    // leave alone. After the row with 250 entries, for example, the snapshot holds those 250.
    auto before = state_->store().lock()->settings;
    Answer a = call("notifications_save", json{{"settings", json{{"regions", row.regions}, {"cme", false}}}});
    if (row.accepted) {
      ASSERT_TRUE(a.ok()) << row.regions.dump() << ": " << a.error();
      EXPECT_EQ(*a, json(nullptr));
      EXPECT_EQ(state_->store().lock()->settings.regions, row.regions.get<std::vector<std::string>>());
    } else {
      ASSERT_FALSE(a.ok()) << row.regions.dump();
      EXPECT_EQ(a.error(), "Invalid region selection");
      EXPECT_EQ(state_->store().lock()->settings, before) << "unchanged";
    }
  }
}

TEST_F(NotificationCommands, SaveOfEmptyObjectStoresDefaultsAndWritesTheFile) {
  // Moves the store away from the defaults first. The save must bring cme back to true, which
  // shows that absent fields take their default and not the value currently stored.
  state_->store().lock()->settings.cme = false;
  Answer a = call("notifications_save", json{{"settings", json::object()}});
  ASSERT_TRUE(a.ok()) << a.error();
  EXPECT_EQ(state_->store().lock()->settings, Settings{});
  EXPECT_EQ(stored_file(),
            R"({"settings":{"coronal_holes":true,"cme":true,"geomagnetic_storms":true,"aurora":true,)"
            R"("levels":[true,true,true,true,true],"forecasts":true,"storm_end":true,"global_aurora":true,"regions":[]},)"
            R"("history":[],"seen":{},"baseline":{}})");
}

TEST_F(NotificationCommands, SaveTakesTheArrayFormAndDefaultsMissingFields) {
  // Three elements fill coronal_holes, cme and geomagnetic_storms in that order; the remaining
  // fields, storm_end among them, take their defaults.
  Answer a = call("notifications_save", json{{"settings", json::array({false, true, false})}});
  ASSERT_TRUE(a.ok()) << a.error();
  auto s = state_->store().lock()->settings;
  EXPECT_FALSE(s.coronal_holes);
  EXPECT_FALSE(s.geomagnetic_storms);
  EXPECT_TRUE(s.storm_end);
  Answer b = call("notifications_save", json{{"settings", json{{"cme", false}, {"unknown", 5}}}});
  ASSERT_TRUE(b.ok());
  EXPECT_TRUE(state_->store().lock()->settings.storm_end);
}

TEST_F(NotificationCommands, SaveRefusesBadSettingsWithTheInvalidArgsText) {
  // In order: four levels instead of five, text for a boolean, text for a list, ten elements where
  // the array form has nine, and a bare number.
  const json bad[] = {
      json{{"levels", json::array({true, true, true, true})}},
      json{{"cme", "yes"}},
      json{{"regions", "DE"}},
      json::array({true, true, true, true, json::array({true, true, true, true, true}), true, true, true, json::array(), true}),
      json(5),
  };
  for (const json& settings : bad) {
    Answer a = call("notifications_save", json{{"settings", settings}});
    ASSERT_FALSE(a.ok()) << settings.dump();
    // rfind with position 0 can match only at the start, so this is a prefix test; the detail
    // after the colon may differ from case to case.
    EXPECT_EQ(a.error().rfind("invalid args `settings` for command `notifications_save`: ", 0), 0u) << a.error();
  }
  Answer missing = call("notifications_save", json::object());
  EXPECT_EQ(missing.error(),
            "invalid args `settings` for command `notifications_save`: command notifications_save missing required key settings");
}

TEST_F(NotificationCommands, CallerChecksComeAfterArgumentsAndBeforeAnyChange) {
  // The label is right and only the page is wrong. Besides the refusal, the test needs the store
  // unchanged and no file written, since an answer alone would not show that the check ran first.
  Answer other_page = call("notifications_save", json{{"settings", json{{"cme", false}}}}, "notifications",
                           "corvane://localhost/pulse/index.html");
  EXPECT_EQ(other_page.error(), "Window not authorized");
  EXPECT_TRUE(state_->store().lock()->settings.cme);
  EXPECT_FALSE(fs::exists(dir_ / "solar-notifications-v1.json"));
  // A bad argument is reported even though the window would be refused too.
  Answer both = call("notifications_save", json{{"settings", 1}}, "pulse", "corvane://localhost/pulse/index.html");
  EXPECT_EQ(both.error().rfind("invalid args `settings`", 0), 0u) << both.error();
  EXPECT_EQ(call("notifications_state", json::object(), "pulse", kPage).error(), "Window not authorized");
  AnswerBox box;
  // A caller that has no address at all gets a different text from one whose address is not
  // accepted.
  dispatcher_.invoke_dispatch(app_, Call{"notifications_state", json::object(), FixedCaller::without_url("notifications"), box.responder()});
  EXPECT_EQ(box.wait()->error(), "Window unavailable");
}

TEST_F(NotificationCommands, PoisonedStoreSaysSettingsUnavailable) {
  try {
    // The guard has to live inside the try block: it is destroyed while the exception unwinds, and
    // that marks the store as poisoned for later users.
    auto lock = state_->store().lock();
    throw std::runtime_error("evaluator failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(call("notifications_state", json::object()).error(), "Settings unavailable");
  EXPECT_EQ(call("notifications_save", json{{"settings", json::object()}}).error(), "Settings unavailable");
}

TEST_F(NotificationCommands, ReadOnlyFolderFailsTheSaveButKeepsTheNewSettings) {
  fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec);
  // Created after the permissions change and destroyed at the end of the test body, so the
  // capabilities are back before the fixture is torn down.
  WithoutFileOverrides restricted;
  {
    // Creating a file is the direct test of whether the folder refuses writes here. If it does
    // not, the save below would succeed and the test could say nothing.
    std::ofstream probe(dir_ / "probe");
    if (probe) GTEST_SKIP() << "this process can write into a read-only folder";
  }
  Answer a = call("notifications_save", json{{"settings", json{{"regions", json::array({"NO"})}}}});
  ASSERT_FALSE(a.ok());
  EXPECT_EQ(a.error(), "Cannot save notification settings");
  Answer s = call("notifications_state", json::object());
  ASSERT_TRUE(s.ok());
  // The new settings went into the store before the write was tried and are not rolled back when
  // it fails.
  EXPECT_EQ(s->at("settings").at("regions"), json::array({"NO"}));
}

// A stopped copy of the program holding the folder's lock does not hold the
// window's thread: the calls return at once, unanswered, and the saves go in
// once it goes on, in order, each answered when its write is over.
TEST_F(NotificationCommands, AStoppedCopyHoldingTheFolderDoesNotHoldTheSave) {
  corvane::testing::StoppedLockHolder peer(dir_, true);
  ASSERT_TRUE(peer.held());
  const auto begin = std::chrono::steady_clock::now();
  auto first = send("notifications_save", json{{"settings", json{{"regions", json::array({"NO"})}}}});
  auto second = send("notifications_save", json{{"settings", json{{"regions", json::array({"SE"})}}}});
  // The bound covers both sends together, so neither of them may wait for the stopped peer.
  EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(1));
  EXPECT_EQ(first->count(), 0u) << "answered before the write";
  EXPECT_EQ(second->count(), 0u) << "answered before the write";
  EXPECT_FALSE(fs::exists(dir_ / "solar-notifications-v1.json"));
  peer.release();
  auto a = first->wait(), b = second->wait();
  ASSERT_TRUE(a && b);
  EXPECT_TRUE(a->ok()) << a->error();
  EXPECT_TRUE(b->ok()) << b->error();
  // The answer arrives from another thread, since the write was left to the queue and not run
  // inside the call.
  EXPECT_NE(first->thread(), std::this_thread::get_id());
  // The saves ran in the order they were sent, so the file ends with SE and not with NO.
  EXPECT_NE(stored_file().find(R"("regions":["SE"])"), std::string::npos) << stored_file();
}

// A write that waited for the other copy and then failed rejects the call
// with the store's own sentence, where it answered success before.
TEST_F(NotificationCommands, AQueuedSaveThatFailsRejectsTheCall) {
  corvane::testing::StoppedLockHolder peer(dir_, true);
  ASSERT_TRUE(peer.held());
  // The save is queued behind the peer, which leaves time to put the obstacle in place before the
  // write is tried. A file can't be renamed over a directory.
  auto box = send("notifications_save", json{{"settings", json{{"regions", json::array({"NO"})}}}});
  // A folder in the file's place: the rename over it fails, whoever runs it.
  fs::create_directories(dir_ / "solar-notifications-v1.json" / "in-the-way");
  peer.release();
  auto a = box->wait();
  ASSERT_TRUE(a);
  ASSERT_FALSE(a->ok());
  EXPECT_EQ(a->error(), "Cannot save notification settings");
  // Lets the shared queue finish before the fixture removes the folder, as the queue outlives this
  // test.
  ASSERT_TRUE(LockedWork::shared().drain(std::chrono::seconds(3)));
}

// An app that manages no State gives the same text as a poisoned store, so a caller can't tell the
// two apart.
TEST_F(NotificationCommands, MissingStateSaysSettingsUnavailable) {
  auto bare = std::make_shared<TestApp>();
  AnswerBox box;
  dispatcher_.invoke_dispatch(bare, Call{"notifications_state", json::object(), std::make_shared<FixedCaller>("notifications", kPage), box.responder()});
  EXPECT_EQ(box.wait()->error(), "Settings unavailable");
}

}  // namespace
}  // namespace corvane::notifications
