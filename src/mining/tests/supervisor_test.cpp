// The miner supervisor against a loopback HTTPS release server under the
// release's own host names (test CA, hosts mapped by connect_to).
#include "mining/supervisor.hpp"

#include <gtest/gtest.h>
#include <openssl/sha.h>
#include <zip.h>

#include "core/random_token.hpp"
#include "mining/commands.hpp"
#include "mining/testing/fake_child.hpp"
#include "mining/testing/temp_dir.hpp"
#include "net/testing/scripted_http_server.hpp"
#include "net/testing/test_ca.hpp"
#include "core/testing/manual_clock.hpp"

namespace corvane::mining {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using net::testing_http::ScriptedHttpServer;
using net::testing_http::ScriptedReply;

// The fixture's identity and the binding in ResumeTest both name this wallet, and resuming depends
// on the two being equal.
const std::string kWallet = "0x0071c7656ec7ab88b098defb751b7401b5f6d897";
// The first request of a download must arrive at exactly this path. Tests replace the reply
// registered here to bend the download.
const std::string kReleasePath = "/rigelminer/rigel/releases/download/1.23.2/rigel-1.23.2-win.zip";

std::string sha256_hex(const std::string& bytes) {
  unsigned char md[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), md);
  return to_hex(md, sizeof md);
}

// A stored (uncompressed) archive, so a test can flip a byte of the entry's data.
std::string make_archive(const std::string& entry_name, const std::string& content) {
  testing::TempDir dir;
  const auto path = dir.path() / "a.zip";
  int error = 0;
  zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  // The last argument 0 leaves ownership of the bytes with the caller. libzip reads them only when
  // the archive is written, so content has to live until zip_close.
  zip_source_t* source = zip_source_buffer(zip, content.data(), content.size(), 0);
  zip_int64_t index = zip_file_add(zip, entry_name.c_str(), source, ZIP_FL_ENC_UTF_8);
  zip_set_file_compression(zip, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
  // Nothing is written to disk before this call, so the file can be read back only after it.
  zip_close(zip);
  return testing::read_text(path);
}

// Wires a Supervisor to a temporary folder, a manual clock, the loopback server and a fake launch.
// A test calls verify to supply an identity, runs cycle as often as it needs, and then reads the
// session, the folder and the counters. Members are initialised in the order they are declared,
// and several feed later ones: ca issues cert, cert goes to server, and miner goes into archive.
class SupervisorTest : public ::testing::Test {
 protected:
  // Event log lines begin with this clock's seconds, so a line written after a 10 s advance starts
  // with 1700000010.
  ManualClock clock{1'700'000'000};
  testing::TempDir dir;
  net::testing_http::TestCa ca;
  // other.test is covered by the certificate and mapped to the server as well, so when that host
  // is refused, neither TLS nor name lookup can be the cause.
  net::testing_http::TestCertificate cert = ca.issue({"release.test", "assets.test", "objects.test", "other.test"});
  ScriptedHttpServer server{{cert.cert_file, cert.key_file}};
  // 300,000 filler bytes and a 9-byte tail make 300,009. The tail occurs once, which gives the CRC
  // test a known place to flip a byte.
  std::string miner = std::string(300'000, 'm') + "the miner";
  std::string archive = make_archive("rigel-1.23.2-win/rigel.exe", miner);
  std::shared_ptr<MinerLaunch> launch = std::make_shared<MinerLaunch>();
  Supervisor sup;
  // Counts clients made, not requests sent, so a test can show that the supervisor did not even
  // build one.
  int clients = 0;
  std::shared_ptr<testing::ChildScript> script = std::make_shared<testing::ChildScript>();
  // Holds the arguments of each launch attempt. A failing attempt is recorded too, because the
  // push comes before the launch_fails check.
  std::vector<std::vector<std::string>> launches;
  bool launch_fails = false;

  // Sizes and digests are taken from the archive just built, so an untouched fixture passes all
  // checks and each test spoils one thing. EveryBadReplyOrArchiveFails calls this again between
  // cases, so whatever a case changes has to be set back here.
  void SetUp() override {
    auto& m = launch->settings;
    m.release_host = "release.test";
    m.release_asset_host = "assets.test";
    m.release_storage_host = "objects.test";
    m.archive_size = archive.size();
    m.archive_digest = sha256_hex(archive);
    m.miner_entry_size = miner.size();
    m.miner_digest = sha256_hex(miner);
    launch->start = [this](const fs::path&, const std::vector<std::string>& args,
                           process::UniqueFd) -> Result<std::unique_ptr<MinerChild>> {
      launches.push_back(args);
      if (launch_fails) return fail("Cannot launch verified miner");
      return std::unique_ptr<MinerChild>(std::make_unique<testing::FakeChild>(script));
    };
    sup.mining = std::make_shared<State>(dir.path() / "miner", new_mining_session(clock.now_steady()));
    // events() reads the log from the miner folder, so the session has to write it there.
    sup.mining->session.lock()->events_folder = sup.mining->folder;
    sup.launch = launch;
    HttpSettings http;
    http.ca_file = ca.ca_file();
    for (auto host : {"release.test", "assets.test", "objects.test", "other.test"}) {
      http.connect_to.push_back(server.connect_to(host));
    }
    // The settings are read through launch at each call, not copied here, so a test may still
    // change them after SetUp.
    sup.http_client = [this, http] {
      ++clients;
      return mining_http_client(http, launch->settings);
    };
    server.on(kReleasePath, ScriptedReply::text(archive));
  }

  // Stands in for a finished sign-in. The lease runs from the manual clock, and the default hour
  // outlasts every advance made in these tests.
  void verify(std::chrono::seconds lease = 3600s) {
    auto s = sup.mining->session.lock();
    Identity id;
    id.wallet = kWallet;
    id.method = "passkey";
    id.account = "a";
    id.purpose = "quai-coinbase-v1";
    s->identity = id;
    s->identity_expires_at = clock.now_steady() + lease;
  }
  bool prepared() { return sup.mining->session.lock()->prepared; }
  fs::path folder() { return sup.mining->folder; }
  std::string events() { return testing::read_text(folder() / "desktop-events.log"); }
  // The body is filler: a redirect's outcome has to come from its status and Location.
  static ScriptedReply redirect(const std::string& location, int status = 302) {
    ScriptedReply r;
    r.status = status;
    r.headers = {{"Location", location}};
    r.body = "moved";
    return r;
  }
};

TEST_F(SupervisorTest, NoIdentityNoDownloadNoRelaunch) {
  cycle(sup, clock);
  EXPECT_EQ(server.request_count(), 0u);
  // With no identity the cycle stops before it makes a client, not merely before it sends.
  EXPECT_EQ(clients, 0);
  EXPECT_FALSE(prepared());
}

TEST_F(SupervisorTest, DownloadsChecksUnpacksAndPlacesTheMiner) {
  verify();
  cycle(sup, clock);
  EXPECT_TRUE(prepared());
  EXPECT_FALSE(sup.mining->session.lock()->preparing);
  EXPECT_EQ(testing::read_text(folder() / "rigel"), miner);
  // The unpacked file lies under this temporary name until it is checked. After success only the
  // final name may remain.
  EXPECT_FALSE(fs::exists(folder() / "rigel.download"));
  EXPECT_EQ(server.request_count(), 1u);
  // The second cycle finds the session prepared, so the count stays at 1.
  cycle(sup, clock);
  EXPECT_EQ(server.request_count(), 1u) << "prepared for the rest of the run";
}

TEST_F(SupervisorTest, AGoodFileInPlaceNeedsNoNetwork) {
  fs::create_directories(folder());
  // The file already has the expected digest, so it is accepted where it lies and no client is
  // made.
  testing::write_text(folder() / "rigel", miner);
  verify();
  cycle(sup, clock);
  EXPECT_TRUE(prepared());
  EXPECT_EQ(clients, 0);
  EXPECT_EQ(server.request_count(), 0u);
}

TEST_F(SupervisorTest, PlaceholderArchiveDigestSendsNothing) {
  launch->settings.archive_digest = std::string(64, '0');
  verify();
  cycle(sup, clock);
  EXPECT_FALSE(prepared());
  EXPECT_EQ(server.request_count(), 0u);
  EXPECT_EQ(events(), "1700000000 Miner preparation failed. Check download, disk and integrity.\n");
  // The clock has not moved since the attempt, so now is still the moment of the failure and the
  // next try is due 60 s after it.
  EXPECT_EQ(sup.mining->session.lock()->next_prepare_at, clock.now_steady() + 60s);
}

// Each case lays a chain of redirects from the release path and puts a good archive at its end. A
// refused case therefore fails because of the hop itself: following the redirect would have
// reached a valid download.
TEST_F(SupervisorTest, RedirectTable) {
  struct Case {
    const char* name;
    std::vector<std::string> chain;  // locations in order; the last hop serves the archive
    bool passes;
  };
  const std::vector<Case> cases = {
      {"four then 200",
       {"https://assets.test/1", "https://objects.test/2", "https://release.test/3", "https://assets.test/4"},
       true},
      {"a fifth",
       {"https://assets.test/1", "https://objects.test/2", "https://release.test/3", "https://assets.test/4",
        "https://objects.test/5"},
       false},
      {"http", {"http://assets.test/1"}, false},
      {"other host", {"https://other.test/1"}, false},
      {"relative", {"/1"}, false},
      {"control byte", {"https://assets.test/1\x01"}, false},
  };
  // The cases share one fixture, so each starts by undoing the last. A success would leave the
  // miner file and the prepared flag behind, and a failure would leave a 60 s wait; any of them
  // would keep the next case from downloading.
  for (const auto& c : cases) {
    std::error_code ec;
    fs::remove_all(folder(), ec);
    {
      // The inner block gives the lock back before verify takes it again.
      auto s = sup.mining->session.lock();
      s->prepared = false;
      s->next_prepare_at = clock.now_steady();
    }
    std::string from = kReleasePath;
    // Hop i is answered at the previous path and leads to "/" plus i + 1. For the four-hop chain
    // the release path leads to /1, then /2, /3 and /4, with statuses 302, 301, 302, 301, so both
    // codes are covered.
    for (std::size_t i = 0; i < c.chain.size(); ++i) {
      server.on(from, redirect(c.chain[i], i % 2 ? 301 : 302));
      from = "/" + std::to_string(i + 1);
    }
    // Replies are registered by path alone, so the archive waits at the last path whichever host
    // the Location names.
    server.on(from, ScriptedReply::text(archive));
    verify();
    cycle(sup, clock);
    EXPECT_EQ(prepared(), c.passes) << c.name;
  }
}

// Each case breaks one stage and keeps the earlier ones valid, so that the failure comes from the
// stage it is named after.
TEST_F(SupervisorTest, EveryBadReplyOrArchiveFails) {
  struct Case {
    const char* name;
    std::function<void()> set_up;
  };
  const std::vector<Case> cases = {
      {"404", [&] { server.on(kReleasePath, ScriptedReply::text(archive, 404)); }},
      {"one byte short", [&] { server.on(kReleasePath, ScriptedReply::text(archive.substr(1))); }},
      {"wrong digest", [&] { launch->settings.archive_digest = sha256_hex("other"); }},
      {"not a zip",
       [&] {
         // Junk of the archive's own size with a matching digest passes both download checks,
         // which leaves opening the zip as the step that fails.
         std::string junk(archive.size(), 'z');
         launch->settings.archive_digest = sha256_hex(junk);
         server.on(kReleasePath, ScriptedReply::text(junk));
       }},
      {"missing entry",
       [&] {
         // The entry name differs from the expected one only in the capital R. Size and digest are
         // updated to match, so the lookup of the entry is what fails, and it has to be
         // case-sensitive.
         auto other = make_archive("rigel-1.23.2-win/Rigel.exe", miner);
         launch->settings.archive_size = other.size();
         launch->settings.archive_digest = sha256_hex(other);
         server.on(kReleasePath, ScriptedReply::text(other));
       }},
      {"miner digest", [&] { launch->settings.miner_digest = sha256_hex("other"); }},
  };
  for (const auto& c : cases) {
    // A fresh State also drops the 60 s wait left by the previous case. The case's own changes
    // must come after this call, or it would overwrite them.
    SetUp();
    std::error_code ec;
    fs::remove_all(folder(), ec);
    c.set_up();
    verify();
    cycle(sup, clock);
    EXPECT_FALSE(prepared()) << c.name;
    EXPECT_FALSE(fs::exists(folder() / "rigel")) << c.name;
  }
}

TEST_F(SupervisorTest, OtherEntrySizeWritesNothing) {
  // The archive is untouched and passes its checks. The entry is one byte smaller than the
  // settings say, which must be noticed before the temporary file is created.
  launch->settings.miner_entry_size = miner.size() + 1;
  verify();
  cycle(sup, clock);
  EXPECT_FALSE(prepared());
  EXPECT_FALSE(fs::exists(folder() / "rigel.download"));
}

TEST_F(SupervisorTest, ABadCrcLeavesNoMiner) {
  // Flip one byte of the stored entry data: size and digest of the archive as served.
  std::string bad = archive;
  auto at = bad.find("the miner");
  ASSERT_NE(at, std::string::npos);
  // The length stays the same and the archive digest is recomputed below, so the download is
  // accepted. The CRC recorded in the zip and the miner digest no longer fit the entry's data.
  bad[at] ^= 1;
  launch->settings.archive_digest = sha256_hex(bad);
  server.on(kReleasePath, ScriptedReply::text(bad));
  verify();
  cycle(sup, clock);
  EXPECT_FALSE(prepared());
  EXPECT_FALSE(fs::exists(folder() / "rigel"));
}

TEST_F(SupervisorTest, AFailedPreparationWaitsSixtySeconds) {
  server.on(kReleasePath, ScriptedReply::text(archive, 404));
  verify();
  cycle(sup, clock);
  EXPECT_EQ(server.request_count(), 1u);
  // A 404 costs one request per attempt, so the request count counts attempts: still 1 at 59 s,
  // and 2 at exactly 60 s.
  clock.advance(59s);
  cycle(sup, clock);
  EXPECT_EQ(server.request_count(), 1u);
  clock.advance(1s);
  cycle(sup, clock);
  EXPECT_EQ(server.request_count(), 2u);
}

// Starts each test from a paused session: the miner is prepared by a real cycle, then the fields
// are set by hand to what a pause leaves behind. A test supplies the identity again and moves the
// clock to the resume time.
class ResumeTest : public SupervisorTest {
 protected:
  void SetUp() override {
    SupervisorTest::SetUp();
    verify();
    cycle(sup, clock);
    ASSERT_TRUE(prepared());
    // Paused after the miner exited: binding kept, identity gone, re-armed 10 s on.
    auto s = sup.mining->session.lock();
    // These four values repeat the method, account, wallet and purpose that verify sets, so a
    // later verify gives an identity that fits the binding.
    s->binding = MiningBinding{"passkey", "a", kWallet, "quai-coinbase-v1"};
    s->adaptive_power = true;
    s->identity.reset();
    s->identity_expires_at.reset();
    s->resume_after = clock.now_steady() + 10s;
  }
};

TEST_F(ResumeTest, RelaunchesInTheFirstCycleTenSecondsAfterThePause) {
  cycle(sup, clock);
  EXPECT_TRUE(launches.empty()) << "no identity yet";
  verify();
  // At 9 s the identity is back but the pause is not over. One more second reaches resume_after
  // exactly, and that moment already counts as due.
  clock.advance(9s);
  cycle(sup, clock);
  EXPECT_TRUE(launches.empty());
  clock.advance(1s);
  cycle(sup, clock);
  ASSERT_EQ(launches.size(), 1u);
  auto s = sup.mining->session.lock();
  EXPECT_TRUE(s->child);
  EXPECT_TRUE(s->binding) << "the pause's binding is kept";
  EXPECT_EQ(events(), "1700000010 Mining resumed for the verified wallet.\n");
}

TEST_F(ResumeTest, AnotherWalletIsNotResumed) {
  verify();
  // Only the wallet changes. The other fields and the 10 s wait are satisfied, so the wallet alone
  // holds the launch back.
  sup.mining->session.lock()->identity->wallet = "0x0012345678901234567890123456789012345678";
  clock.advance(10s);
  cycle(sup, clock);
  EXPECT_TRUE(launches.empty());
}

TEST_F(ResumeTest, AFailedRelaunchRetriesAfterThirtySeconds) {
  launch_fails = true;
  verify();
  clock.advance(10s);
  cycle(sup, clock);
  EXPECT_EQ(launches.size(), 1u);
  EXPECT_EQ(events(), "1700000010 Rigel launch failed. Retry in 30 seconds.\n");
  // The binding has to outlive a failed launch, since the retry needs it to know what to resume.
  EXPECT_TRUE(sup.mining->session.lock()->binding);
  // The failure came at 10 s, so the retry is due at 40 s: none at 39 s, the second attempt at 40
  // s.
  clock.advance(29s);
  cycle(sup, clock);
  EXPECT_EQ(launches.size(), 1u);
  clock.advance(1s);
  cycle(sup, clock);
  EXPECT_EQ(launches.size(), 2u);
}

// Removing the miner while paused resets the session, and the supervisor
// prepares it again for the next identity instead of showing READY for ever.
TEST_F(ResumeTest, AMissingMinerResetsAndIsPreparedAgain) {
  // The session still says prepared at this point. The missing file is noticed only when the
  // relaunch is due.
  fs::remove(folder() / "rigel");
  verify();
  clock.advance(10s);
  cycle(sup, clock);
  {
    auto s = sup.mining->session.lock();
    EXPECT_FALSE(s->identity);
    EXPECT_FALSE(s->binding);
    EXPECT_EQ(s->status, "Miner integrity check failed. Start again after repair.");
    EXPECT_FALSE(s->prepared);
  }
  EXPECT_TRUE(launches.empty());
  verify();
  // The clock has not moved since the reset, so this also shows that the reset leaves no waiting
  // time before the next preparation.
  cycle(sup, clock);
  EXPECT_TRUE(prepared());
  EXPECT_TRUE(fs::exists(folder() / "rigel"));
}

}  // namespace
}  // namespace corvane::mining
