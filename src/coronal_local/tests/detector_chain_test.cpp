/*
 * Runs whole detection rounds with copies of one fake program in place of the three tools. Chain
 * lays out an engine folder and a detection folder, and a plan file beside each tool tells it
 * which prepared file to copy to its output. A test changes a plan, a prepared file, a folder or
 * the clock, then calls run() and looks at the rows or the error. The argument files the fakes
 * leave behind show which tools started and with what command line.
 */
#include "coronal_local/detector_chain.hpp"

#include <gtest/gtest.h>

#include "core/testing/manual_clock.hpp"
#include "core/testing/temp_dir.hpp"
#include "system/process/verified_file.hpp"

namespace corvane::coronal_local {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The observation times in result_document() are set back from this: AIA by 600 s, HMI by 700 s.
constexpr std::int64_t kNow = 1'740'812'700;

// The descriptor is used unchecked, so the file must exist before its digest is taken.
std::string digest_of(const fs::path& path) {
  auto fd = process::open_for_verification(path);
  return process::sha256_of_descriptor(fd->get()).sha256_hex;
}

// Pads to the 80 bytes of a FITS card. A longer text would wrap the unsigned subtraction.
std::string card(const std::string& text) { return text + std::string(80 - text.size(), ' '); }

// Six cards take 480 bytes, and blanks fill the rest of the 2880-byte FITS block. For i = 1 the
// card reads CLSCTR01= '(1.5,1.5)', a pair of finite, non-negative numbers as the header check
// demands.
std::string segmentation_header() {
  std::string h = card("SIMPLE  =                    T");
  for (int i = 1; i <= 4; ++i) h += card("CLSCTR0" + std::to_string(i) + "= '(" + std::to_string(i) + ".5,1.5)'");
  h += card("END");
  h.resize(2880, ' ');
  return h;
}

// One region and one contour share label 1. The contour is closed: its fourth point repeats the
// first.
json result_document() {
  json points = json::array({{10.0, 20.0}, {11.0, 20.0}, {11.0, 21.0}, {10.0, 20.0}});
  return {{"aiaTime", kNow - 600},
          {"hmiTime", kNow - 700},
          {"aiaQuality", 0},
          {"hmiQuality", 0},
          {"carrington", 200.0},
          {"regions", json::array({{{"label", 1},
                                    {"pixels", 10},
                                    {"usable", 9},
                                    {"limbExcluded", 0},
                                    {"meanLOS", 2.0},
                                    {"fluxImbalanceLOS", 0.5},
                                    {"fluxImbalanceRadialAreaWeighted", 0.5}}})},
          {"contours", json::array({{{"label", 1}, {"areaMm2", 900.0}, {"longitude", 10.5}, {"latitude", 20.5},
                                     {"points", points}}})}};
}

// Three fake tools that write their outputs from prepared files.
struct Chain {
  // Must stay the first member, since the initialisers of engine and detection build their paths
  // from it.
  testing::TempDir root{"corvane-chain"};
  fs::path engine = root / "coronal-engine";
  fs::path detection = root / "coronal-local-v1";
  process::Launcher launcher{ProcessSettings{}};
  ManualClock clock{kNow};  // now_unix of the round
  SystemClock polling;       // the tools' time limit runs in real time
  std::string manifest;
  // The rows of the round before; empty, so a run starts without history.
  json previous = json::array();

  Chain() { prepare(); }
  // May be called again after a test has changed detection: it then creates the new folder with
  // its inputs and rewrites the rest.
  void prepare() {
    fs::create_directories(engine);
    fs::create_directories(detection);
    testing::write_text(engine / "regions.config", "global:\ncolor = 1\n");
    // Digests are taken from the files just written, so an unchanged Chain passes the integrity
    // checks.
    json m{{"regions.config", digest_of(engine / "regions.config")}};
    for (auto tool : {kClassificationTool, kHolemaskTool, kHoletraceTool}) {
      // Without overwrite_existing a second prepare() would throw on the tools already there.
      fs::copy_file(FAKE_DETECTOR, engine / tool, fs::copy_options::overwrite_existing);
      m[std::string(tool)] = digest_of(engine / tool);
    }
    manifest = m.dump();
    for (auto name : {"193.fits", "211.fits", "hmi.fits"}) testing::write_text(detection / name, "input");
    testing::write_text(root / "segmentation.src", segmentation_header());
    testing::write_text(root / "regions.src", "regions");
    testing::write_text(root / "result.src", result_document().dump() + "\n");
    plan(kClassificationTool, "copy=" + (root / "segmentation.src").string() + "\ncopy_to=after:--output\n");
    plan(kHolemaskTool, "copy=" + (root / "regions.src").string() + "\ncopy_to=after:--output\n");
    // holetrace has no --output option; its result path is the fourth positional argument.
    plan(kHoletraceTool, "copy=" + (root / "result.src").string() + "\ncopy_to=4\n");
  }
  // Replaces the tool's whole plan, so plan(tool, "exit=0\n") also takes away the copy step and
  // the tool writes no output. The given lines must end with a newline, or the args entry would
  // run into the last value.
  void plan(std::string_view tool, const std::string& lines) {
    testing::write_text(engine / (std::string(tool) + ".fake"),
                        lines + "args=" + (root / (std::string(tool) + ".args")).string() + "\n");
  }
  std::vector<std::string> arguments(std::string_view tool) {
    std::vector<std::string> lines;
    std::istringstream in(testing::read_text(root / (std::string(tool) + ".args")));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  // The fake writes its arguments before it does anything else, so the file exists even when the
  // tool then fails.
  bool ran(std::string_view tool) { return fs::exists(root / (std::string(tool) + ".args")); }
  Result<json> run() {
    // Two clocks are at work: polling measures the tools' 60 s limit in real time, while the
    // manual clock in ChainInput dates the round.
    DetectorRuntime runtime{launcher, polling, manifest, 60'000ms, 50ms};
    ChainInput input{detection, engine, detection / "193.fits", detection / "211.fits", detection / "hmi.fits",
                     previous, clock};
    return detector_chain_step(runtime)(input);
  }
};

TEST(DetectorChain, RunsTheThreeToolsWithTheirCommandLinesAndReadsTheResult) {
  Chain c;
  auto rows = c.run();
  ASSERT_TRUE(rows) << rows.error();
  ASSERT_EQ(rows->size(), 1u);
  // The id carries the AIA time of the result: 1740812700 - 600 gives "CV-CH-1740812100-0".
  EXPECT_EQ((*rows)[0]["id"], "CV-CH-" + std::to_string(kNow - 600) + "-0");
  EXPECT_EQ((*rows)[0]["confidence"], "Magnetically supported");

  const std::string d = c.detection.string() + "/";
  // The exact order matters. Each output path returns as an input of a later tool:
  // segmentation.fits for holemask, regions.fits for holetrace.
  EXPECT_EQ(c.arguments(kClassificationTool),
            (std::vector<std::string>{"--imageType", "AIA", "--type", "HFCM", "--imagePreprocessing",
                                      "NAR=1.2,DivExpTime,ALC,ThrMaxPer=80,TakeSqrt", "--classification.binSize",
                                      "(0.01,0.01)", "--output", d + "segmentation.fits", "--uncompressed", "true",
                                      d + "193.fits", d + "211.fits"}));
  EXPECT_EQ(c.arguments(kHolemaskTool),
            (std::vector<std::string>{"--config", (c.engine / "regions.config").string(), "--output",
                                      d + "regions.fits", "--uncompressed", "true", d + "segmentation.fits"}));
  EXPECT_EQ(c.arguments(kHoletraceTool), (std::vector<std::string>{d + "193.fits", d + "hmi.fits", d + "regions.fits",
                                                                   d + "result.json"}));
}

TEST(DetectorChain, AFailedToolEndsTheChain) {
  Chain c;
  c.plan(kClassificationTool, "exit=1\n");
  auto rows = c.run();
  ASSERT_FALSE(rows);
  EXPECT_EQ(rows.error(), "classification: processing failed");
  EXPECT_FALSE(c.ran(kHolemaskTool));
  EXPECT_FALSE(c.ran(kHoletraceTool));

  Chain bad_header;
  // The fake copies this file only when it runs, so changing it after construction still takes
  // effect. The tool itself ends with 0; the 12 bytes, less than one card, are what stops the
  // chain.
  testing::write_text(bad_header.root / "segmentation.src", "SIMPLE  =  T");
  auto refused = bad_header.run();
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Incomplete Vorstal solution; previous contours retained");
  EXPECT_FALSE(bad_header.ran(kHolemaskTool));
}

TEST(DetectorChain, AnOutputOfAnEarlierRoundNeverPassesAsThisRounds) {
  // Each tool ends with 0 but writes nothing, while last round's file lies there.
  const std::vector<std::tuple<std::string_view, std::string, const char*>> cases = {
      {kClassificationTool, "segmentation.fits", "Segmentation output missing"},
      {kHoletraceTool, "result.json", "Detector results unavailable"},
  };
  for (const auto& [tool, output, error] : cases) {
    Chain c;
    // The leftovers are well formed, so a chain that accepted them would succeed and not give the
    // expected error.
    testing::write_text(c.detection / "segmentation.fits", segmentation_header());
    testing::write_text(c.detection / "regions.fits", "old regions");
    testing::write_text(c.detection / "result.json", result_document().dump());
    c.plan(tool, "exit=0\n");
    auto rows = c.run();
    ASSERT_FALSE(rows) << tool;
    EXPECT_EQ(rows.error(), error) << tool;
  }
  // holemask's old map is gone before holetrace would read it.
  Chain c;
  testing::write_text(c.detection / "regions.fits", "old regions");
  c.plan(kHolemaskTool, "exit=0\n");
  (void)c.run();
  // The fake holetrace never opens the map, so the check is on the file itself and not on the
  // outcome of the round.
  EXPECT_FALSE(fs::exists(c.detection / "regions.fits"));
}

TEST(DetectorChain, ReadsAResultOfAtMostAMillionBytes) {
  // Trailing blanks keep the JSON valid, so the first two cases differ only in size: 1,000,000
  // bytes pass and one more is refused. The other two are small but broken, one by a lost closing
  // brace, one by a second document.
  const std::string text = result_document().dump();
  const std::vector<std::tuple<std::string, const char*>> cases = {
      {text + std::string(1'000'000 - text.size(), ' '), nullptr},
      {text + std::string(1'000'001 - text.size(), ' '), "Detector result exceeds limit"},
      {text.substr(0, text.size() - 1), "Detector returned invalid JSON"},
      {text + text, "Detector returned invalid JSON"},
  };
  for (const auto& [bytes, error] : cases) {
    Chain c;
    testing::write_text(c.root / "result.src", bytes);
    auto rows = c.run();
    if (error) {
      ASSERT_FALSE(rows) << bytes.size();
      EXPECT_EQ(rows.error(), error);
    } else {
      EXPECT_TRUE(rows) << rows.error();
    }
  }
}

TEST(DetectorChain, ADoubleQuoteInTheFolderRunsNoTool) {
  Chain c;
  c.detection = c.root / "coronal\"local";
  // Writes the inputs into the renamed folder, so that missing files cannot be the reason for the
  // failure.
  c.prepare();
  auto rows = c.run();
  ASSERT_FALSE(rows);
  EXPECT_EQ(rows.error(), "Detector path unavailable");
  EXPECT_FALSE(c.ran(kClassificationTool));
}

TEST(DetectorChain, AParseFailureEndsTheRoundWithItsSentence) {
  Chain c;
  // The AIA observation is now 600 + 7,000 = 7,600 s old, while at 600 s the same document is
  // accepted.
  c.clock.set_unix(kNow + 7'000);
  auto rows = c.run();
  ASSERT_FALSE(rows);
  EXPECT_EQ(rows.error(), "AIA observation is not current enough for new detection");
}

}  // namespace
}  // namespace corvane::coronal_local
