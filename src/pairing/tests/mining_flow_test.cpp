// One run with the real parts: a test-signed ticket, the miner prepared from a
// loopback release server, the user's start, the fake miner's exit and pause,
// a fresh ticket and the supervisor's relaunch, and the stop that ends the
// miner with every descendant.
#include <gtest/gtest.h>
#include <openssl/sha.h>
#include <zip.h>

#include <thread>

#include "core/random_token.hpp"
#include "identity_fixture.hpp"
#include "mining/commands.hpp"
#include "mining/supervisor.hpp"
#include "mining/testing/loopback_port.hpp"
#include "mining/watchdog.hpp"
#include "net/testing/scripted_http_server.hpp"
#include "net/testing/test_ca.hpp"
#include "system/process/proc_stat.hpp"

namespace corvane::pairing {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

std::string sha256_hex(const std::string& bytes) {
  unsigned char md[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), md);
  return to_hex(md, sizeof md);
}

std::string zip_of(const fs::path& folder, const std::string& name, const std::string& content) {
  const auto path = folder / "release.zip";
  int error = 0;
  zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  zip_file_add(zip, name.c_str(), zip_source_buffer(zip, content.data(), content.size(), 0), ZIP_FL_ENC_UTF_8);
  zip_close(zip);
  auto bytes = mining::testing::read_text(path);
  fs::remove(path);
  return bytes;
}

template <class F>
bool eventually(F condition) {
  for (int i = 0; i < 1000; ++i) {
    if (condition()) return true;
    std::this_thread::sleep_for(10ms);
  }
  return condition();
}

bool process_gone(pid_t pid) {
  auto stat = process::ProcStat::read(pid);
  return !stat || stat->field(3) == "Z";
}

class MiningFlowTest : public testing::IdentityFixture {
 protected:
  net::testing_http::TestCa ca;
  net::testing_http::TestCertificate cert = ca.issue({"release.test"});
  net::testing_http::ScriptedHttpServer server{{cert.cert_file, cert.key_file}};
  std::shared_ptr<mining::MinerLaunch> launch = std::make_shared<mining::MinerLaunch>();
  mining::Supervisor supervisor;
  mining::CallerCheck mining_view = [] { return Status{}; };

  void SetUp() override {
    IdentityFixture::SetUp();
    const std::string miner = mining::testing::read_text(FAKE_RIGEL);
    const std::string archive = zip_of(dir.path(), "rigel-1.23.2-win/rigel.exe", miner);
    auto& m = launch->settings;
    m.release_host = "release.test";
    m.archive_size = archive.size();
    m.archive_digest = sha256_hex(archive);
    m.miner_entry_size = miner.size();
    m.miner_digest = sha256_hex(miner);
    use_miner_api_port(m, mining::testing::free_loopback_port());
    launch->start = mining::job_miner_starter(std::make_shared<process::Launcher>(ProcessSettings{}));
    server.on(m.release_path, net::testing_http::ScriptedReply::text(archive));
    HttpSettings http;
    http.ca_file = ca.ca_file();
    http.connect_to = {server.connect_to("release.test")};
    supervisor.mining = std::shared_ptr<mining::State>(&mining, [](mining::State*) {});
    supervisor.launch = launch;
    supervisor.http_client = [http, m] { return mining::mining_http_client(http, m); };
  }
  void script_miner(const std::string& text) {
    mining::testing::write_text(dir.path() / "fake-miner.json", text);
    fs::remove(dir.path() / "fake-miner-started.json");
  }
  json started() {
    const auto path = dir.path() / "fake-miner-started.json";
    if (!eventually([&] { return fs::exists(path); })) return nullptr;
    return json::parse(mining::testing::read_text(path));
  }
  std::string events() { return mining::testing::read_text(dir.path() / "desktop-events.log"); }
};

TEST_F(MiningFlowTest, StartExitPauseFreshTicketRelaunchAndStop) {
  auto id = verify();
  mining::cycle(supervisor, clock);
  ASSERT_TRUE(mining.session.lock()->prepared) << "prepared from the release server";
  EXPECT_EQ(server.request_count(), 1u);

  script_miner(R"({"exit": {"code": 1, "after_ms": 200}})");
  auto status = mining::start_mining(mining, clock, *launch, mining_view,
                                     {true, mining::Pool::HeroMiners, id.method, id.account, id.wallet});
  ASSERT_TRUE(status) << status.error();
  ASSERT_TRUE(started().is_object());

  // The watchdog sees the exit and pauses, keeping the approval; a later
  // cycle sees the job's end.
  const std::string exited = "Rigel exited (exit code Some(1)). Waiting to resume.";
  ASSERT_TRUE(eventually([&] {
    mining::Watchdog{mining, clock}.cycle();
    auto s = mining.session.lock();
    return s->status == exited && !s->child;
  }));
  {
    auto s = mining.session.lock();
    EXPECT_TRUE(s->binding);
    EXPECT_FALSE(s->child);
    EXPECT_FALSE(s->identity);
  }

  // A fresh ticket for the same wallet: relaunched in the first cycle 10 s on.
  script_miner(R"({"grandchild": true})");
  verify();
  clock.advance(9s);
  mining::cycle(supervisor, clock);
  EXPECT_FALSE(mining.session.lock()->child);
  clock.advance(1s);
  mining::cycle(supervisor, clock);
  ASSERT_TRUE(mining.session.lock()->child);
  EXPECT_NE(events().find("Mining resumed for the verified wallet.\n"), std::string::npos);
  json second = started();
  ASSERT_TRUE(second.is_object());
  const pid_t grandchild = second["grandchild"].get<pid_t>();
  ASSERT_GT(grandchild, 0);
  ASSERT_TRUE(eventually([&] { return !process_gone(grandchild); }));

  auto stopped = mining::stop_mining(mining, clock, mining_view);
  ASSERT_TRUE(stopped) << stopped.error();
  EXPECT_TRUE(eventually([&] {
    mining::Watchdog{mining, clock}.cycle();
    return !mining.session.lock()->child;
  })) << "the watchdog sees the job's end";
  EXPECT_TRUE(process_gone(grandchild)) << "the grandchild left the group but not the job";
  if (!process_gone(grandchild)) ::kill(grandchild, SIGKILL);
}

}  // namespace
}  // namespace corvane::pairing
