// The statistics reply checks, the samples, the job feed over a real file,
// the nvidia-smi rows and the pool worker look-up.
#include "mining/miner_stats.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "mining/testing/temp_dir.hpp"
#include "net/testing/scripted_http_server.hpp"

namespace corvane::mining {
namespace {

const std::string kWallet = "0x0071c7656ec7ab88b098defb751b7401b5f6d897";
const std::string kWorker = "cv0123456789ab";

// What a reply must say for the default settings: HeroMiners' host and port, and wallet and worker
// joined by a dot.
StatExpectation hero() { return stat_expectation(Pool::HeroMiners, MiningSettings{}, kWallet, kWorker); }

// Holds only what acceptance looks at. It has no hashrate, solution or device entries, which lets
// MinerSample test the absent values with the same reply.
json good_reply() {
  return json::parse(R"({"name":"Rigel","version":"1.23.2","algorithm":"kawpow",
    "pools":{"kawpow":[{"connection_details":{"hostname":"quai.herominers.com","port":1185,
      "username":"0x0071c7656ec7ab88b098defb751b7401b5f6d897.cv0123456789ab"}}]}})");
}

// The unchanged reply is accepted first. Each case then spoils one property, so a refusal can be
// traced to a single rule.
TEST(MinerStatAcceptance, EachRuleFailsAlone) {
  EXPECT_TRUE(stat_reply_accepted(good_reply(), hero()));
  struct Case {
    const char* what;
    std::function<void(json&)> change;
  };
  // The explicit json& return type matters: with a deduced type the lambda would return a copy,
  // and the changes to the port, host and user would be lost.
  auto details = [](json& r) -> json& { return r["pools"]["kawpow"][0]["connection_details"]; };
  // Three port cases are about type and sign. The JSON library treats 1185.0 as equal to 1185, so
  // comparing values would let it through; the check must also demand an integer. Host and name
  // are compared with their case.
  const std::vector<Case> cases = {
      {"not an object", [](json& r) { r = json::array(); }},
      {"name", [](json& r) { r["name"] = "rigel"; }},
      {"version", [](json& r) { r["version"] = "1.23.1"; }},
      {"algorithm", [](json& r) { r["algorithm"] = "ethash"; }},
      {"empty pools", [](json& r) { r["pools"]["kawpow"] = json::array(); }},
      {"pools not an object", [](json& r) { r["pools"] = json::array(); }},
      {"port 1185.0", [&](json& r) { details(r)["port"] = *parse_strict_json("1185.0"); }},
      {"port \"1185\"", [&](json& r) { details(r)["port"] = "1185"; }},
      {"port -1185", [&](json& r) { details(r)["port"] = -1185; }},
      {"StratumX port", [&](json& r) { details(r)["port"] = 3335; }},
      {"wrong host", [&](json& r) { details(r)["hostname"] = "quai.stratumx.net"; }},
      {"host case", [&](json& r) { details(r)["hostname"] = "QUAI.herominers.com"; }},
      {"user", [&](json& r) { details(r)["username"] = kWallet + ".cv000000000000"; }},
      {"no details", [](json& r) { r["pools"]["kawpow"][0].erase("connection_details"); }},
  };
  for (const auto& c : cases) {
    // A new copy for each case, so that one change does not carry over into the next.
    json r = good_reply();
    c.change(r);
    EXPECT_FALSE(stat_reply_accepted(r, hero())) << c.what;
  }
  // Further pool entries are ignored.
  json r = good_reply();
  // An empty object would fail as the first entry; behind a good one it is not looked at.
  r["pools"]["kawpow"].push_back(json::object());
  EXPECT_TRUE(stat_reply_accepted(r, hero()));
  // StratumX wants its own host and port.
  auto sx = stat_expectation(Pool::StratumX, MiningSettings{}, kWallet, kWorker);
  EXPECT_FALSE(stat_reply_accepted(good_reply(), sx));
  json s = good_reply();
  // Only the host and the port change for the other pool. The user name stays, as it is made from
  // the same wallet and worker.
  s["pools"]["kawpow"][0]["connection_details"]["hostname"] = "quai.stratumx.net";
  s["pools"]["kawpow"][0]["connection_details"]["port"] = 3335;
  EXPECT_TRUE(stat_reply_accepted(s, sx));
}

// A sample has the same keys whatever the reply contains. What is absent or unusable becomes null
// and not zero, so "unknown" stays distinct from "none".
TEST(MinerSample, BuiltFromTheReply) {
  json bare = miner_sample(good_reply(), 1'700'000'000);
  EXPECT_EQ(bare, json::parse(R"({"at":1700000000,"deviceStates":null,"hashrate":null,"accepted":null,
    "rejected":null,"connectionError":false})"));

  struct Case {
    const char* what;
    const char* patch;  // merged into the good reply
    const char* key;
    json expected;
  };
  // Counts and rates follow different rules. A count must be a non-negative integer, so 7 is kept
  // while -1 and 7.0 give null. A rate may be written as an integer but is stored as a float. Of
  // the five devices, one is not selected, one has a number as its state and one is plain text,
  // which leaves "mining" and "cooling".
  const std::vector<Case> cases = {
      {"negative hashrate", R"({"hashrate":{"kawpow":-5}})", "hashrate", nullptr},
      {"negative fraction", R"({"hashrate":{"kawpow":-0.5}})", "hashrate", nullptr},
      {"integer hashrate", R"({"hashrate":{"kawpow":12000000}})", "hashrate", json(12000000.0)},
      {"hashrate text", R"({"hashrate":{"kawpow":"1"}})", "hashrate", nullptr},
      {"accepted", R"({"solution_stat":{"kawpow":{"accepted":7,"rejected":-1}}})", "accepted", json(7)},
      {"negative rejected", R"({"solution_stat":{"kawpow":{"accepted":7,"rejected":-1}}})", "rejected", nullptr},
      {"fractional accepted", R"({"solution_stat":{"kawpow":{"accepted":7.0}}})", "accepted", nullptr},
      {"devices", R"({"devices":[{"selected":true,"state":"mining"},{"selected":false,"state":"idle"},
          {"selected":true,"state":3},"x",{"selected":true,"state":"cooling"}]})",
       "deviceStates", json::array({"mining", "cooling"})},
      {"devices not an array", R"({"devices":{}})", "deviceStates", nullptr},
  };
  for (const auto& c : cases) {
    json r = good_reply();
    // The merge adds the patch's keys and keeps the rest, so each case is still a complete reply.
    r.merge_patch(*parse_strict_json(c.patch));
    json sample = miner_sample(r, 1);
    EXPECT_EQ(sample[c.key], c.expected) << c.what;
    // JSON equality takes 12000000 and 12000000.0 as equal, so the float type needs a check of its
    // own.
    if (c.expected.is_number_float()) {
      EXPECT_TRUE(sample[c.key].is_number_float()) << c.what;
    }
  }

  json with_error = good_reply();
  // The presence of the key decides, not its value: null under "connection_error" still reports an
  // error, while an empty state object does not.
  with_error["pools"]["kawpow"][0]["state"] = json::parse(R"({"connection_error":null})");
  EXPECT_EQ(miner_sample(with_error, 1)["connectionError"], true);
  with_error["pools"]["kawpow"][0]["state"] = json::object();
  EXPECT_EQ(miner_sample(with_error, 1)["connectionError"], false);
}

// A fetch gives a sample only for a successful status, a body within the cap, valid JSON and an
// accepted reply.
TEST(MinerSample, FetchedOverLoopbackWithTheCap) {
  net::testing_http::ScriptedHttpServer server;
  net::HttpClient client(HttpSettings{}, net::HttpClientOptions{});
  std::string body = good_reply().dump();

  server.on("/stat", net::testing_http::ScriptedReply::json(body));
  auto sample = fetch_miner_sample(client, server.url("/stat"), hero(), 5);
  ASSERT_TRUE(sample);
  // The sample's time is the caller's argument, not something taken from the reply.
  EXPECT_EQ((*sample)["at"], 5);

  // Trailing spaces leave the JSON valid, so only the size changes. A body of exactly
  // kMinerStatCap bytes passes and one byte more is refused.
  std::string exact = body + std::string(kMinerStatCap - body.size(), ' ');
  server.on("/stat", net::testing_http::ScriptedReply::json(exact));
  EXPECT_TRUE(fetch_miner_sample(client, server.url("/stat"), hero(), 5));
  server.on("/stat", net::testing_http::ScriptedReply::json(exact + " "));
  EXPECT_FALSE(fetch_miner_sample(client, server.url("/stat"), hero(), 5));

  // The body is the accepted one, so the refusal is due to the status alone.
  server.on("/stat", net::testing_http::ScriptedReply::json(body, 500));
  EXPECT_FALSE(fetch_miner_sample(client, server.url("/stat"), hero(), 5));
  server.on("/stat", net::testing_http::ScriptedReply::json("{\"name\":"));
  EXPECT_FALSE(fetch_miner_sample(client, server.url("/stat"), hero(), 5));
}

// A log the test writes to through its own descriptor, as the miner does.
class JobFeedTest : public ::testing::Test {
 protected:
  testing::TempDir dir;
  std::filesystem::path path = dir.path() / "rigel.log";
  // Must come before the log member, because this open creates the file that the log then opens.
  // Append mode makes each write go to the current end, even after the reader has cut the file.
  process::UniqueFd writer{::open(path.c_str(), O_CREAT | O_WRONLY | O_APPEND | O_CLOEXEC, 0600)};
  // Opened for writing as well as reading, since the feed cuts the file once it has grown large.
  JobLog log{{}, process::UniqueFd(::open(path.c_str(), O_RDWR | O_CLOEXEC)), 0, {}};

  // A short write would leave a different line from the one the test means, so it ends the write
  // as a failure.
  void write(std::string_view text) {
    ASSERT_EQ(::write(writer.get(), text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }
  std::uintmax_t size() const { return std::filesystem::file_size(path); }
};

const std::string kJob = "[2026-12-18 10:00:00] received a new job #1\n";

// The count is cumulative over reads, and stays absent until the first job line. Text after the
// last newline is kept in pending and joined to the next read.
TEST_F(JobFeedTest, NoJobsIsAbsentAndHalfLinesWait) {
  EXPECT_EQ(read_job_feed(log), std::nullopt);
  write("[t] received a new ");
  EXPECT_EQ(read_job_feed(log), std::nullopt);
  EXPECT_EQ(log.pending, "[t] received a new ");
  // Completes the half line as job 1 and adds job 2. The third line ends in blanks with no
  // newline, so it waits and the count is 2.
  write("job #1\r\n[t] received a new job #2\n[t] received a new job  ");
  EXPECT_EQ(read_job_feed(log), 2u);
  EXPECT_EQ(log.pending, "[t] received a new job  ");
  write("\n[t] received a new job\n");  // no trailing blank: not a job line
  // The bare newline completes the pending line, whose blank after "job" makes it the third job.
  // The next line has no such blank and adds nothing.
  EXPECT_EQ(read_job_feed(log), 3u);
  EXPECT_EQ(log.pending, "");
}

TEST_F(JobFeedTest, InvalidUtf8IsReplaced) {
  // The first line's bad bytes must not stop the pass. The second line ends in a cut-off character
  // but still has "job" and a blank before it, so it counts.
  write("bad \xFF\xC3 byte\n[t] received a new job \xE2\x82\n");
  EXPECT_EQ(read_job_feed(log), 1u);
  // One mark for the stray byte and one for the two bytes of the unfinished character; the
  // complete four-byte character is kept. The literals are split because a following "b" or "c"
  // would be read as part of the hex escape.
  EXPECT_EQ(utf8_with_replacement("a\xFF" "b\xE2\x82" "c\xF0\x9F\x98\x80"), "a\xEF\xBF\xBD" "b\xEF\xBF\xBD" "c\xF0\x9F\x98\x80");
  // No valid character begins with these two bytes, so each of the three bytes gets its own mark.
  EXPECT_EQ(utf8_with_replacement("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");  // a surrogate
}

TEST_F(JobFeedTest, ThermalPass) {
  // The second line has an extra blank after the colon and a blank with a carriage return at its
  // end; both are tolerated.
  write("[t] GPU#1: overheated, waiting to cool down\n[t] GPU#12:  overheated, waiting to cool down \r\n");
  read_job_feed(log);
  EXPECT_EQ(log.overheated, (std::set<std::string>{"1", "12"}));
  // Only the first line takes effect. "A1" and an empty number are not GPU numbers, and "later"
  // after the phrase spoils the match, so GPU 12 stays in the set.
  write("[t] GPU#1: cooled down\n[t] GPU#A1: cooled down\n[t] GPU#: cooled down\n[t] GPU#12: cooled down later\n");
  read_job_feed(log);
  EXPECT_EQ(log.overheated, (std::set<std::string>{"12"}));
  // The same two bad numbers must not enter the set either.
  write("[t] GPU#A1: overheated, waiting to cool down\n[t] GPU#: overheated, waiting to cool down\n");
  read_job_feed(log);
  EXPECT_EQ(log.overheated, (std::set<std::string>{"12"}));
}

// Bounds the memory a line without a newline can take. Exactly the cap is still kept; the next
// byte drops the whole unfinished line, not only its excess.
TEST_F(JobFeedTest, LongUnfinishedLineIsDropped) {
  write(std::string(kJobFeedPendingCap, 'x'));
  read_job_feed(log);
  EXPECT_EQ(log.pending.size(), kJobFeedPendingCap);
  write("y");
  read_job_feed(log);
  EXPECT_EQ(log.pending, "");
}

TEST_F(JobFeedTest, ReadsAtMostOneChunkAndCutsOnlyOnceRead) {
  // 4,194,305 bytes of job lines and padding, read 65,536 bytes a cycle.
  std::string block = kJob + std::string(kJobFeedReadCap - kJob.size() - 1, 'p') + "\n";
  // One job line padded to exactly one read. Each read thus ends on a line boundary and adds
  // exactly one job.
  ASSERT_EQ(block.size(), kJobFeedReadCap);
  // The division drops the remainder: 4,194,305 / 65,536 gives 64, and 64 blocks are 4,194,304
  // bytes. The "z" below supplies the last byte.
  const std::size_t blocks = kJobLogCutSize / kJobFeedReadCap;  // 64
  for (std::size_t i = 0; i < blocks; ++i) write(block);
  write("z");
  ASSERT_EQ(size(), kJobLogCutSize);
  for (std::size_t i = 0; i < blocks; ++i) {
    // The file has the cutting size from the start, but bytes are still unread after each of these
    // 64 reads, so cutting now would lose them.
    EXPECT_EQ(read_job_feed(log), i + 1);
    EXPECT_EQ(size(), kJobLogCutSize) << "cut before the end was read";
  }
  // The 65th read takes the lone "z" and reaches the end. The count stays at 64 and the file is
  // emptied.
  EXPECT_EQ(read_job_feed(log), blocks);
  EXPECT_EQ(size(), 0u);
  // The read position must return to the start with the cut. Left at 4,194,305, it would lie
  // beyond the new content and later lines would go unseen.
  EXPECT_EQ(::lseek(log.file.get(), 0, SEEK_CUR), 0);
  write(kJob);  // the miner goes on writing through its append descriptor
  // The joined line is "z[2026-12-18 ...] received a new job #1", which still counts: text held in
  // pending survives the cut.
  EXPECT_EQ(read_job_feed(log), blocks + 1);  // the carried "z" completes with it
}

// A row is used only if it splits into exactly five parts; four or six drop that row and leave the
// others.
TEST(NvidiaSmiRows, FivePartsOnly) {
  EXPECT_EQ(gpu_text("NVIDIA GeForce RTX 3080, 61, 97 %, 220.50 W, 320.00 W\r\nbroken, 1, 2, 3\n"),
            "NVIDIA GeForce RTX 3080 \xC2\xB7 61 \xC2\xB0" "C \xC2\xB7 97 % \xC2\xB7 220.50 W \xC2\xB7 Power limit: 320.00 W");
  // Rows are joined by a newline with none after the last, and an input without a final newline
  // still gives its last row.
  EXPECT_EQ(gpu_text("a, 1, 2, 3, 4\nb, 5, 6, 7, 8"),
            "a \xC2\xB7 1 \xC2\xB0" "C \xC2\xB7 2 \xC2\xB7 3 \xC2\xB7 Power limit: 4\n"
            "b \xC2\xB7 5 \xC2\xB0" "C \xC2\xB7 6 \xC2\xB7 7 \xC2\xB7 Power limit: 8");
  EXPECT_EQ(gpu_text("No devices were found\n"), "");
  EXPECT_EQ(gpu_text(""), "");
  EXPECT_EQ(gpu_text("a, 1, 2, 3, 4, 5\n"), "");
}

TEST(PoolWorker, MatchRules) {
  // Patches a matching pool entry, so "{}" stands for the unchanged one and each other case
  // differs in one field.
  auto element = [](const char* patch) {
    json e = json::parse(R"({"address":"0x0071c7656ec7ab88b098defb751b7401b5f6d897","workerName":"cv0123456789ab",
      "algorithm":"kawpow","isConnected":true})");
    e.merge_patch(json::parse(patch));
    return e;
  };
  struct Case {
    const char* what;
    const char* patch;
    bool matches;
  };
  // The address is compared without regard to case but at full length; the worker name is compared
  // exactly. "isConnected" must be the boolean true, so the text "true" does not count.
  const std::vector<Case> cases = {
      {"same", "{}", true},
      {"address case", R"({"address":"0x0071C7656EC7AB88B098DEFB751B7401B5F6D897"})", true},
      {"longer address", R"({"address":"0x0071c7656ec7ab88b098defb751b7401b5f6d8970"})", false},
      {"worker case", R"({"workerName":"CV0123456789AB"})", false},
      {"algorithm", R"({"algorithm":"ethash"})", false},
      {"not connected", R"({"isConnected":false})", false},
      {"connected text", R"({"isConnected":"true"})", false},
  };
  for (const auto& c : cases) {
    // The leading "x" is not an object and must be passed over without ending the search.
    json list = json::array({"x", element(c.patch)});
    EXPECT_EQ(find_pool_worker(list, kWallet, kWorker).has_value(), c.matches) << c.what;
  }
  json two = json::array({element("{}"), 1, element("{}")});
  EXPECT_EQ(find_pool_worker(two, kWallet, kWorker), 0u);
  // The last argument is the index at which the search starts. From 1 it skips the number and
  // finds the entry at 2, so a second call can tell whether a match is the only one.
  EXPECT_EQ(find_pool_worker(two, kWallet, kWorker, 1), 2u);
  EXPECT_EQ(find_pool_worker(json::object(), kWallet, kWorker), std::nullopt);
}

TEST(PoolWorker, SampleAndHashrate) {
  // The difficulty is kept although negative, unlike the share counts: -1 invalid shares and 1.0
  // stale shares both become null.
  json e = json::parse(R"({"hashrate":5,"difficulty":-2.5,"sharesValid":3,"sharesInvalid":-1,"sharesStale":1.0})");
  EXPECT_EQ(pool_worker_sample(e, 9), json::parse(R"({"at":9,"hashrate":5.0,"difficulty":-2.5,"accepted":3,
    "rejected":null,"stale":null})"));
  // Needed beside the comparison above, because JSON equality does not tell 5 from 5.0.
  EXPECT_TRUE(pool_worker_sample(e, 9)["hashrate"].is_number_float());
  EXPECT_EQ(pool_hashrate(json::parse(R"({"kawpow":{"hashrate":1200}})")), 1200.0);
  // A negative rate, an absent one and a reply that is not an object all give no value, not zero.
  EXPECT_EQ(pool_hashrate(json::parse(R"({"kawpow":{"hashrate":-1}})")), std::nullopt);
  EXPECT_EQ(pool_hashrate(json::parse(R"({"kawpow":{}})")), std::nullopt);
  EXPECT_EQ(pool_hashrate(json::array()), std::nullopt);
}

}  // namespace
}  // namespace corvane::mining
