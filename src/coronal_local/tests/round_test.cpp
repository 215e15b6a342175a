/*
 * Runs coronal_local_round against a loopback HTTPS server and checks what is left in the cache,
 * in the detection folder and on the wire. A round takes 193, 211 and hmi in that order: it
 * requests the file, tests it, stores it and records it as an input. With all three in hand it
 * compares the signature of the inputs with that of the last analysis and calls the chain step if
 * they differ. The chain here is a stub, so no tool runs. The cache carries over from one round of
 * a test to the next.
 */
#include "coronal_local/round.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <map>

#include "core/testing/manual_clock.hpp"
#include "core/testing/temp_dir.hpp"
#include "coronal_local/worker.hpp"
#include "net/testing/scripted_http_server.hpp"
#include "net/testing/test_ca.hpp"
#include "synoptic_files.hpp"

namespace corvane::coronal_local {
namespace {

using testing::fits_card;
using testing::fits_header;
using testing::fits_text_card;
using testing::Keywords;
using testing::kNow;
using testing::synoptic_body;
using net::testing_http::RecordedRequest;
using net::testing_http::ScriptedHttpServer;
using net::testing_http::ScriptedReply;

const std::string kHost = "jsoc1.stanford.edu";

// Throws on an unknown key, so a mistyped one fails the test instead of serving an empty path.
std::string path_of(std::string_view key) {
  for (const Source& s : kSources)
    if (s.key == key) return std::string(s.path);
  throw std::logic_error("no source");
}

ScriptedReply fits(std::string body, std::vector<std::pair<std::string, std::string>> headers = {}) {
  ScriptedReply r;
  r.body = std::move(body);
  r.headers = std::move(headers);
  r.headers.emplace_back("Content-Type", "application/fits");
  return r;
}

// Tells a file left alone from one replaced through a new file, which has another inode. Gives 0
// when stat fails.
ino_t inode_of(const std::filesystem::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 ? st.st_ino : 0;
}

// A JSOC on loopback HTTPS under its real name, and a detection folder.
class Jsoc : public ::testing::Test {
 protected:
  // The requests keep the real host name, and connect_to leads them to the local server, whose
  // certificate is issued for that name by the test CA. Each source starts with a valid file 60 s
  // old, which a test replaces by serving the same key again.
  Jsoc() {
    http.ca_file = ca.ca_file();
    http.connect_to = {server.connect_to(kHost)};
    for (const Source& s : kSources) serve(s.key, fits(synoptic_body(s.key, kNow - 60)));
  }

  void serve(std::string_view key, ScriptedReply reply) { server.on(path_of(key), std::move(reply)); }
  void serve(std::string_view key, net::testing_http::ScriptedHandler handler) { server.on(path_of(key), std::move(handler)); }

  Status round() {
    // Built anew for each round, so a chain that a test has replaced takes effect, while cache
    // keeps its state.
    RoundParts parts{settings, make_detection_fetcher(http, settings), &clock, dir.path(), dir / "engine", chain};
    return coronal_local_round(parts, cache);
  }
  // The round's sentence, empty on success.
  std::string sentence() {
    Status s = round();
    return s.ok() ? std::string() : s.error();
  }
  std::vector<RecordedRequest> requests_for(std::string_view key) {
    std::vector<RecordedRequest> out;
    for (auto& r : server.requests())
      if (r.path == path_of(key)) out.push_back(r);
    return out;
  }

  // Members are built in the order declared: the certificate needs the CA, and the server needs
  // the certificate files. chain captures this and uses dir, chain_calls and chain_rows when it is
  // called.
  net::testing_http::TestCa ca;
  net::testing_http::TestCertificate cert = ca.issue({kHost});
  ScriptedHttpServer server{{cert.cert_file, cert.key_file}};
  HttpSettings http;
  CoronalSettings settings;
  ManualClock clock{kNow};
  corvane::testing::TempDir dir{"corvane-coronal"};
  Cache cache;
  int chain_calls = 0;
  json chain_rows = json::array({{{"id", "CV-CH-1"}}});
  ChainStep chain = [this](const ChainInput& in) -> Result<json> {
    ++chain_calls;
    EXPECT_EQ(in.aia193, dir / "193.fits");
    EXPECT_EQ(in.hmi, dir / "hmi.fits");
    EXPECT_TRUE(std::filesystem::is_regular_file(in.aia211));
    return chain_rows;
  };
};

TEST_F(Jsoc, ARoundCachesTheFilesAndHandsThemToTheChain) {
  serve("193", fits(synoptic_body("193", kNow - 60), {{"ETag", "\"a1\""}, {"Last-Modified", "Sat, 01 Mar 2025 07:04:00 GMT"}}));
  ASSERT_EQ(sentence(), "");
  EXPECT_EQ(chain_calls, 1);
  EXPECT_EQ(cache.rows, chain_rows);
  EXPECT_EQ(cache.last_analysis, static_cast<std::uint64_t>(kNow));
  // Three SHA-256 texts of 64 hex digits take 192 characters, which leaves two more: 3 * 64 + 2 =
  // 194.
  EXPECT_EQ(cache.signature.size(), 194u);
  EXPECT_EQ(cache.signature, input_signature(cache.inputs));
  const Input& in = cache.inputs.at("193");
  EXPECT_EQ(in.etag, "\"a1\"");
  EXPECT_EQ(in.modified, "Sat, 01 Mar 2025 07:04:00 GMT");
  EXPECT_EQ(in.t, static_cast<std::uint64_t>(kNow - 60));
  EXPECT_EQ(in.hash, sha256_hex(synoptic_body("193", kNow - 60)));
  EXPECT_EQ(cache.inputs.at("211").etag, std::nullopt);
  EXPECT_EQ(corvane::testing::read_text(dir / "hmi.fits"), synoptic_body("hmi", kNow - 60));
  for (auto& r : server.requests()) {
    EXPECT_EQ(r.method, "GET");
    EXPECT_EQ(r.header("User-Agent"), "CorvaneDesktop/0.6 LocalVorstal");
    // The cache was empty before this round, so there was no validator to send.
    EXPECT_EQ(r.header("If-None-Match"), std::nullopt);
    EXPECT_EQ(r.header("Host"), kHost);
  }
  EXPECT_EQ(server.request_count(), 3u);
}

TEST_F(Jsoc, RealRiceCompressedFilesAreAccepted) {
  for (const Source& s : kSources) serve(s.key, fits(testing::rice_synoptic_file(s.key, kNow - 30, dir / "")));
  ASSERT_EQ(sentence(), "");
  // Bit 30, or 1,073,741,824, is kept as read and does not stop the round; the case table below
  // passes it for each source.
  EXPECT_EQ(cache.inputs.at("hmi").quality, 0x40000000u);
  EXPECT_EQ(cache.inputs.at("211").t, static_cast<std::uint64_t>(kNow - 30));
}

TEST_F(Jsoc, EachCheckFailsWithItsSentence) {
  // Zeros after the default file change its size alone and leave the headers readable.
  auto padded = [](std::string body, std::size_t size) {
    body.resize(size, '\0');
    return body;
  };
  // Builds a first header whose END is the card of the given number and keeps the rest of the
  // default file. The first 2,880 bytes cut off there, one FITS block, are the header being
  // replaced.
  auto with_cards_before_end = [](std::size_t cards) {
    std::vector<std::string> c{fits_card("SIMPLE", "T"), fits_card("NAXIS", "0")};
    while (c.size() < cards - 1) c.push_back(fits_text_card("COMMENT filler"));
    return fits_header(c) + synoptic_body("193", kNow - 60).substr(2880);
  };
  // The second header starts at byte 2,880 and a card takes 80 bytes, so this overwrites its
  // eighth card, at bytes 3,440 to 3,519.
  auto with_card = [](std::string card) {
    std::string body = synoptic_body("193", kNow - 60);
    return body.replace(2880 + 7 * 80, 80, card);
  };
  struct Case {
    const char* name;
    std::string key;
    std::optional<std::string> body;  // none: the default file with the changes
    Keywords changes;
    std::string sentence;
  };
  const std::string ok;
  // Many cases sit in pairs around a limit. The default 193 is 60 s old, so a 211 at kNow - 180 is
  // 120 s away and passes, while at kNow - 181 it is 121 s away and fails. The age cases use hmi;
  // an AIA file that old would also be too far from the other channel. 18446744073709551616 is
  // 2^64, one more than 64 bits can hold. QUALITY 1024 passes for hmi but not for 193. The e-acute
  // is valid UTF-8 outside ASCII, whereas 0xFF never occurs in UTF-8, so the two give different
  // sentences.
  const Case cases[] = {
      {"body of 5,000,000 bytes", "193", padded(synoptic_body("193", kNow - 60), 5'000'000), {}, ok},
      {"body of 5,000,001 bytes", "193", padded(synoptic_body("193", kNow - 60), 5'000'001), {}, "FITS download exceeds limit"},
      {"shorter than 8 bytes", "193", std::string("SIMPLE "), {}, "Invalid FITS file"},
      {"not SIMPLE", "211", std::string("XTENSION= 'IMAGE'") + std::string(3000, ' '), {}, "Invalid FITS file"},
      {"shorter than 80 bytes", "193", std::string("SIMPLE  =                    T"), {}, "Incomplete FITS header"},
      {"END as card 800", "193", with_cards_before_end(800), {}, ok},
      {"END as card 801", "193", with_cards_before_end(801), {}, "Incomplete FITS header"},
      {"no END in the body", "193", synoptic_body("193", kNow - 60).substr(0, 80 * 4), {}, "Incomplete FITS header"},
      {"a card with e-acute", "193", with_card(fits_text_card("COMMENT caf\xc3\xa9")), {}, "Non-ASCII FITS header"},
      {"a card with 0xFF", "193", with_card(fits_text_card("COMMENT \xff")), {}, "Invalid FITS header"},
      {"uncompressed, NAXIS 2", "211", synoptic_body("211", kNow - 60, {}, {{"NAXIS", "2"}}), {}, "Expected compressed synoptic FITS"},
      {"no second header", "193", synoptic_body("193", kNow - 60).substr(0, 2880), {}, "Incomplete FITS header"},
      {"ZNAXIS1 1023", "hmi", std::nullopt, {{"ZNAXIS1", "1023"}}, "Unexpected synoptic image dimensions"},
      {"ZIMAGE F", "193", std::nullopt, {{"ZIMAGE", "F"}}, "Unexpected synoptic image dimensions"},
      {"no DATE-OBS", "211", std::nullopt, {{"DATE-OBS", std::nullopt}}, "Observation time unavailable"},
      {"February 30", "193", std::nullopt, {{"DATE-OBS", "'2024-02-30T00:00:00'"}}, "Invalid observation time"},
      {"120 s ahead", "hmi", std::nullopt, {{"DATE-OBS", "'" + testing::utc_text(kNow + 120) + "'"}}, ok},
      {"121 s ahead", "hmi", std::nullopt, {{"DATE-OBS", "'" + testing::utc_text(kNow + 121) + "'"}}, "Source observation is too old"},
      {"86,400 s old", "hmi", std::nullopt, {{"DATE-OBS", "'" + testing::utc_text(kNow - 86'400) + "'"}}, ok},
      {"86,401 s old", "hmi", std::nullopt, {{"DATE-OBS", "'" + testing::utc_text(kNow - 86'401) + "'"}}, "Source observation is too old"},
      {"QUALITY abc", "211", std::nullopt, {{"QUALITY", "abc"}}, "Image quality unavailable"},
      {"QUALITY -1", "211", std::nullopt, {{"QUALITY", "-1"}}, "Image quality unavailable"},
      {"QUALITY beyond 64 bits", "211", std::nullopt, {{"QUALITY", "18446744073709551616"}}, "Image quality unavailable"},
      {"QUALITY 1024 for 193", "193", std::nullopt, {{"QUALITY", "1024"}}, "Image quality flags prevent reliable processing"},
      {"QUALITY 1024 for hmi", "hmi", std::nullopt, {{"QUALITY", "1024"}}, ok},
      {"QUALITY 1073741824 for 193", "193", std::nullopt, {{"QUALITY", "1073741824"}}, ok},
      {"QUALITY 1073741824 for 211", "211", std::nullopt, {{"QUALITY", "1073741824"}}, ok},
      {"QUALITY 1073741824 for hmi", "hmi", std::nullopt, {{"QUALITY", "1073741824"}}, ok},
      {"QUALITY 2048 for hmi", "hmi", std::nullopt, {{"QUALITY", "2048"}}, "Image quality flags prevent reliable processing"},
      {"BUNIT gauss", "hmi", std::nullopt, {{"BUNIT", "'gauss'"}}, "Magnetogram units unavailable"},
      {"WAVELNTH 193.0", "193", std::nullopt, {{"WAVELNTH", "193.0"}}, "Unexpected AIA channel"},
      {"WAVELNTH of the other channel", "211", std::nullopt, {{"WAVELNTH", "193"}}, "Unexpected AIA channel"},
      {"EXPTIME 0", "193", std::nullopt, {{"EXPTIME", "0"}}, "Invalid AIA exposure"},
      {"EXPTIME 29.9", "193", std::nullopt, {{"EXPTIME", "29.9"}}, ok},
      {"EXPTIME 30", "211", std::nullopt, {{"EXPTIME", "30"}}, "Invalid AIA exposure"},
      {"EXPTIME nan", "211", std::nullopt, {{"EXPTIME", "nan"}}, "Invalid AIA exposure"},
      {"AIA 120 s apart", "211", std::nullopt, {{"DATE-OBS", "'" + testing::utc_text(kNow - 180) + "'"}}, ok},
      {"AIA 121 s apart", "211", std::nullopt, {{"DATE-OBS", "'" + testing::utc_text(kNow - 181) + "'"}}, "AIA channels are not simultaneous enough"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Undoes the reply that the previous case put in place.
    for (const Source& s : kSources) serve(s.key, fits(synoptic_body(s.key, kNow - 60)));
    serve(c.key, fits(c.body ? *c.body : synoptic_body(c.key, kNow - 60, c.changes)));
    // Without entries no validators go out, and without a signature the result of an earlier case
    // cannot spare the chain.
    cache = Cache{};
    EXPECT_EQ(sentence(), c.sentence);
  }
}

TEST_F(Jsoc, TheFirstFailureEndsTheRoundAndKeepsWhatCameBefore) {
  ASSERT_EQ(sentence(), "");
  const Cache before = cache;
  const std::string old_211 = corvane::testing::read_text(dir / "211.fits");

  // A newer 193 is taken, then 211 fails: no request for hmi.
  serve("193", fits(synoptic_body("193", kNow - 20)));
  serve("211", ScriptedReply::text("gone", 404));
  // Counted before the failing round, since the first round has already asked for hmi once.
  const std::size_t hmi_requests = requests_for("hmi").size();
  EXPECT_EQ(sentence(), "211: HTTP 404");
  EXPECT_EQ(requests_for("hmi").size(), hmi_requests);
  EXPECT_EQ(cache.inputs.at("193").t, static_cast<std::uint64_t>(kNow - 20));
  EXPECT_EQ(corvane::testing::read_text(dir / "193.fits"), synoptic_body("193", kNow - 20));
  EXPECT_EQ(cache.inputs.at("211"), before.inputs.at("211"));
  EXPECT_EQ(corvane::testing::read_text(dir / "211.fits"), old_211);
  // Inputs and files advance source by source, but the rows, the signature and the time of
  // analysis belong together and stay as they were when a round fails.
  EXPECT_EQ(cache.rows, before.rows);
  EXPECT_EQ(cache.signature, before.signature);
  EXPECT_EQ(cache.last_analysis, before.last_analysis);

  // A bad body keeps the previous file as well.
  serve("193", fits("SIMPLE  broken"));
  // The 14 bytes begin like a FITS file but do not fill one 80-byte card.
  EXPECT_EQ(sentence(), "Incomplete FITS header");
  EXPECT_EQ(corvane::testing::read_text(dir / "193.fits"), synoptic_body("193", kNow - 20));
}

TEST_F(Jsoc, NoAnswerAndStatusesAreSentences) {
  serve("193", ScriptedReply::text("missing", 404));
  EXPECT_EQ(sentence(), "193: HTTP 404");
  // The round stops at 193, so 211 and hmi are not asked for.
  EXPECT_EQ(server.request_count(), 1u);

  serve("193", fits(synoptic_body("193", kNow - 60)));
  ScriptedReply closed;
  // An empty raw reply gives the client no status line, so there is no HTTP code to report.
  closed.raw = "";
  serve("211", closed);
  EXPECT_EQ(sentence(), "211: source unavailable");

  // A body cut short after the head.
  ScriptedReply cut = fits(synoptic_body("211", kNow - 60));
  // The head has arrived by then, so the failure is told apart from a source that does not answer.
  cut.close_after = 1000;
  serve("211", cut);
  EXPECT_EQ(sentence(), "Incomplete FITS download");

  // Redirects are not followed.
  ScriptedReply moved = ScriptedReply::text("see there", 302);
  moved.headers.emplace_back("Location", "https://" + kHost + path_of("193"));
  serve("211", moved);
  EXPECT_EQ(sentence(), "211: HTTP 302");
  // One request each for the closed, the cut and the redirected reply: a failure is not retried
  // within the round.
  EXPECT_EQ(requests_for("211").size(), 3u);
}

TEST_F(Jsoc, ValidatorsAreSentOnlyForACachedEntryWithItsFile) {
  for (const Source& s : kSources)
    serve(s.key, fits(synoptic_body(s.key, kNow - 60),
                      {{"ETag", "\"" + std::string(s.key) + "\""}, {"Last-Modified", "Sat, 01 Mar 2025 07:04:00 GMT"}}));
  ASSERT_EQ(sentence(), "");
  // The entry is still in the cache, but its file is gone. Validators could now bring a 304, which
  // sends no body and would leave no file to work with.
  std::filesystem::remove(dir / "hmi.fits");
  ASSERT_EQ(sentence(), "");
  auto second_193 = requests_for("193").back();
  EXPECT_EQ(second_193.header("If-None-Match"), "\"193\"");
  EXPECT_EQ(second_193.header("If-Modified-Since"), "Sat, 01 Mar 2025 07:04:00 GMT");
  auto second_hmi = requests_for("hmi").back();
  EXPECT_EQ(second_hmi.header("If-None-Match"), std::nullopt);
  EXPECT_EQ(second_hmi.header("If-Modified-Since"), std::nullopt);
  EXPECT_TRUE(std::filesystem::is_regular_file(dir / "hmi.fits")) << "the file is written again";
}

TEST_F(Jsoc, NotModifiedKeepsTheInputAndAnUnchangedSignatureRunsNoTool) {
  ASSERT_EQ(sentence(), "");
  const Cache before = cache;
  clock.advance(std::chrono::hours(30));  // the age test is not repeated for a 304
  for (const Source& s : kSources) serve(s.key, ScriptedReply::text("", 304));
  EXPECT_EQ(sentence(), "");
  // The whole cache is compared, so last_analysis too must stay put although the clock is 30 hours
  // further on.
  EXPECT_EQ(cache, before);
  EXPECT_EQ(chain_calls, 1);
}

TEST_F(Jsoc, NotModifiedWithoutAnEntryIsAFailure) {
  // There is no earlier input that a 304 could confirm. The inputs taken before hmi stay in the
  // cache.
  serve("hmi", ScriptedReply::text("", 304));
  EXPECT_EQ(sentence(), "hmi: HTTP 304");
  EXPECT_EQ(cache.inputs.count("hmi"), 0u);
  EXPECT_EQ(cache.inputs.count("211"), 1u);
}

TEST_F(Jsoc, AValidatorWithAControlByteCountsAsAbsent) {
  const std::string body = synoptic_body("193", kNow - 60);
  ScriptedReply raw;
  // Written out byte for byte so that the bare carriage return inside the ETag goes out as it is.
  // A tab is allowed in a header value, so Last-Modified is kept.
  raw.raw = "HTTP/1.1 200 OK\r\nETag: \"a\rb\"\r\nLast-Modified: Sat,\t01 Mar 2025\r\nContent-Length: " +
            std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
  serve("193", raw);
  ASSERT_EQ(sentence(), "");
  EXPECT_EQ(cache.inputs.at("193").etag, std::nullopt);
  EXPECT_EQ(cache.inputs.at("193").modified, "Sat,\t01 Mar 2025");
}

TEST_F(Jsoc, TheSameBodyIsNotRewrittenButItsInputIsReplaced) {
  ASSERT_EQ(sentence(), "");
  const ino_t inode = inode_of(dir / "193.fits");
  serve("193", fits(synoptic_body("193", kNow - 60), {{"ETag", "\"v2\""}}));
  ASSERT_EQ(sentence(), "");
  // The same inode shows that the file was not written again, while the input still took the new
  // ETag. The signature does not depend on the ETag, so the chain is not called.
  EXPECT_EQ(inode_of(dir / "193.fits"), inode);
  EXPECT_EQ(cache.inputs.at("193").etag, "\"v2\"");
  EXPECT_EQ(chain_calls, 1) << "same signature, no tool";

  // A changed body is written through a new file.
  serve("193", fits(synoptic_body("193", kNow - 50)));
  ASSERT_EQ(sentence(), "");
  EXPECT_NE(inode_of(dir / "193.fits"), inode);
  EXPECT_EQ(chain_calls, 2);
}

TEST_F(Jsoc, ALinkInPlaceOfACachedFileIsReplacedNotFollowed) {
  ASSERT_EQ(sentence(), "");
  corvane::testing::TempDir elsewhere;
  // The target holds the very bytes that will be served, so a comparison that followed the link
  // would find nothing to write.
  std::filesystem::copy_file(dir / "211.fits", elsewhere / "target");
  std::filesystem::remove(dir / "211.fits");
  std::filesystem::create_symlink(elsewhere / "target", dir / "211.fits");
  ASSERT_EQ(sentence(), "");
  EXPECT_FALSE(std::filesystem::is_symlink(dir / "211.fits"));
  EXPECT_EQ(requests_for("211").back().header("If-None-Match"), std::nullopt);
}

TEST_F(Jsoc, AFailedChainKeepsThePreviousAnalysis) {
  chain = [](const ChainInput&) -> Result<json> { return fail("holemask.exe: processing failed"); };
  EXPECT_EQ(sentence(), "holemask.exe: processing failed");
  // The signature stays empty and so still differs from that of the inputs; the next round can run
  // the chain again without a newer file.
  EXPECT_EQ(cache.signature, "");
  EXPECT_EQ(cache.last_analysis, 0u);
  EXPECT_EQ(cache.inputs.size(), 3u);
}

TEST_F(Jsoc, ACachedFileThatCannotBeWrittenFailsTheRound) {
  // A directory in the file's place makes the write fail, as no file can be opened for writing
  // there or renamed over it.
  std::filesystem::create_directory(dir / "193.fits");
  EXPECT_EQ(sentence(), "Cannot cache FITS");
}

}  // namespace
}  // namespace corvane::coronal_local

namespace corvane::coronal_local {
namespace {

// Header bytes that no real client hands over (a line feed inside a value),
// through a fake network.
TEST(RoundValidators, AValidatorHoldingALineFeedCountsAsAbsent) {
  corvane::testing::TempDir dir{"corvane-coronal"};
  ManualClock clock{kNow};
  RoundParts parts{CoronalSettings{}, {}, &clock, dir.path(), dir / "engine",
                   [](const ChainInput&) -> Result<json> { return json::array(); }};
  parts.fetch = [&](const std::string& url, const std::map<std::string, std::string>&) {
    feeds::FetchAnswer a;
    a.answered = true;
    a.status = 200;
    a.headers = {{"ETag", "\"a\nb\""}, {"Last-Modified", ""}};
    // The channel in the header is checked against the source, so the URL has to decide which body
    // is served.
    a.body = synoptic_body(url.find("HMI") != std::string::npos ? "hmi" : url.find("0211") != std::string::npos ? "211" : "193",
                           kNow - 60);
    return a;
  };
  Cache cache;
  ASSERT_TRUE(coronal_local_round(parts, cache).ok());
  EXPECT_EQ(cache.inputs.at("211").etag, std::nullopt);
  EXPECT_EQ(cache.inputs.at("211").modified, "") << "an empty header is an empty text";
}

}  // namespace
}  // namespace corvane::coronal_local
