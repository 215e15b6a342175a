#include "notifications/store.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "core/testing/temp_dir.hpp"

namespace corvane::notifications {
namespace {

namespace fs = std::filesystem;

const std::string kDefaultFile =
    R"({"settings":{"coronal_holes":true,"cme":true,"geomagnetic_storms":true,"aurora":true,)"
    R"("levels":[true,true,true,true,true],"forecasts":true,"storm_end":true,"global_aurora":true,"regions":[]},)"
    R"("history":[],"seen":{},"baseline":{}})";

// A store in its file form: non-ASCII text written as UTF-8, free JSON in
// byte order of its keys.
const std::string kCanonical =
    R"({"settings":{"coronal_holes":false,"cme":true,"geomagnetic_storms":true,"aurora":true,)"
    R"("levels":[true,false,true,true,true],"forecasts":true,"storm_end":false,"global_aurora":true,"regions":["DE","FR"]},)"
    R"("history":[{"id":"cme:2026-01-01T00:00Z","category":"cme","title":"Koronaler Massenauswurf – Erde ☀",)"
    R"("body":"Ankunft ≈ 12:00 UTC \"bald\"\n","observed_at":1767225600,"target":{"a":{"y":2,"z":1},"id":"X","kind":"cme"},)"
    R"("delivery":"pending"}],"seen":{"Aurora:NO":5,"aurora:NO":1767225600,"cme:1":0},)"
    R"("baseline":{"aurora":{"level":3,"when":"2026"},"storm":null,"ø":[1,"ü"]}})";

std::string read_all(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_all(const fs::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// A save by a copy that read `known` from the file.
Status save(const fs::path& path, Store store, Store known = {}) {
  return save_notifications(std::make_shared<SavedStore>(path, std::move(known)), store);
}

class StoreFile : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = temp_.path();
    path_ = dir_ / "solar-notifications-v1.json";
    bad_ = dir_ / "solar-notifications-v1.json.bad";
  }
  corvane::testing::TempDir temp_{"corvane-store"};
  fs::path dir_, path_, bad_;
};

TEST(StoreEncoding, NewStoreIsItsDefaults) { EXPECT_EQ(encode_notification_store(Store{}).value(), kDefaultFile); }

TEST(StoreEncoding, RoundTripsByteForByte) {
  auto store = parse_notification_store(kCanonical);
  ASSERT_TRUE(store.ok()) << store.error();
  EXPECT_FALSE(store->settings.coronal_holes);
  ASSERT_EQ(store->history.size(), 1u);
  EXPECT_EQ(store->history[0].title, "Koronaler Massenauswurf – Erde ☀");
  EXPECT_EQ(store->history[0].body, "Ankunft ≈ 12:00 UTC \"bald\"\n");
  EXPECT_EQ(store->seen.at("aurora:NO"), 1767225600u);
  EXPECT_EQ(encode_notification_store(*store).value(), kCanonical);
}

TEST(StoreEncoding, FreeJsonIsWrittenInByteOrderWhateverItsBuildOrder) {
  Store store;
  Notice n{"hole:7", "coronal_holes", "Hole", "Body", 7, json::object(), "pending"};
  // Built in reverse order; stored and written sorted.
  n.target = parse_strict_json(R"({"kind":"hole","id":"7","Zeta":true,"alpha":{"b":1,"a":2}})").value();
  append_notice(store, n);
  store.baseline["zz"] = parse_strict_json(R"({"y":1,"x":[{"d":1,"c":2}]})").value();
  store.baseline["aa"] = 1;
  std::string bytes = encode_notification_store(store).value();
  EXPECT_NE(bytes.find(R"("target":{"Zeta":true,"alpha":{"a":2,"b":1},"id":"7","kind":"hole"})"), std::string::npos) << bytes;
  EXPECT_NE(bytes.find(R"("baseline":{"aa":1,"zz":{"x":[{"c":2,"d":1}],"y":1}})"), std::string::npos) << bytes;
  EXPECT_EQ(parse_notification_store(bytes).value(), store);
}

TEST(StoreEncoding, TextThatIsNotUtf8CannotBeEncoded) {
  Store store;
  append_notice(store, Notice{"x", "cme", std::string("bad \xff byte"), "", 0, json(nullptr), "pending"});
  auto bytes = encode_notification_store(store);
  ASSERT_FALSE(bytes.ok());
  EXPECT_EQ(bytes.error(), "Cannot encode notification settings");
}

TEST(StoreEncoding, HistoryKeepsTheNewest200) {
  Store store;
  for (std::uint64_t i = 0; i < 201; ++i) append_notice(store, Notice{std::to_string(i), "cme", "", "", i, json(), "pending"});
  ASSERT_EQ(store.history.size(), 200u);
  EXPECT_EQ(store.history.front().id, "1");
  EXPECT_EQ(store.history.back().id, "200");
}

TEST(StoreParsing, EachRule) {
  struct Row {
    std::string text;
    bool accepted;
  } rows[] = {
      {"{}", true},
      {" \t\r\n{} \n\t\r", true},
      {"{} x", false},
      {"\xEF\xBB\xBF{}", false},
      {"{}{}", false},
      {"[]", false},
      {"", false},
      {R"({"settings":{},"settings":{}})", false},
      {R"({"settings":{"cme":true,"cme":false}})", false},
      {R"({"extra":1,"settings":{"future":2},"history":[{"id":"a","category":"c","title":"t","body":"b","observed_at":1,"target":null,"delivery":"d","more":3}]})", true},
      {R"({"settings":{"levels":[true,true,true,true]}})", false},
      {R"({"settings":{"levels":[true,true,true,true,true,true]}})", false},
      {R"({"settings":{"regions":["not checked here","x"]}})", true},
      {R"({"settings":{"regions":[1]}})", false},
      {R"({"history":[{"id":"a","category":"c","title":"t","body":"b","observed_at":1,"target":{}}]})", false},
      {R"({"history":[{"id":"a","category":"c","title":"t","body":"b","target":{},"delivery":"d"}]})", false},
      {R"({"history":[{"id":"a","category":"c","title":"t","body":"b","observed_at":-1,"target":{},"delivery":"d"}]})", false},
      {R"({"history":[{"id":"a","category":"c","title":"t","body":"b","observed_at":1.0,"target":{},"delivery":"d"}]})", false},
      {R"({"history":[{"id":1,"category":"c","title":"t","body":"b","observed_at":1,"target":{},"delivery":"d"}]})", false},
      {R"({"history":{}})", false},
      {R"({"seen":{"a":18446744073709551615}})", true},
      {R"({"seen":{"a":-1}})", false},
      {R"({"seen":{"a":"1"}})", false},
      {R"({"seen":[]})", false},
      {R"({"baseline":{"a":null,"b":[1,{"c":true}],"d":"x"}})", true},
      {R"({"baseline":[]})", false},
  };
  for (const Row& row : rows) EXPECT_EQ(parse_notification_store(row.text).ok(), row.accepted) << row.text;
}

TEST_F(StoreFile, MissingFileGivesTheDefaultStore) {
  EXPECT_EQ(load_notification_store(path_), Store{});
  EXPECT_FALSE(fs::exists(bad_));
}

// A FIFO at the path must not stall start-up: it is unreadable, so the store
// starts as the default one, and it is no file to keep aside.
TEST_F(StoreFile, FifoIsUnreadableAndLeftInPlace) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  ASSERT_EQ(mkfifo(path_.c_str(), 0600), 0);
  EXPECT_EXIT(
      {
        alarm(20);
        std::exit(load_notification_store(path_) == Store{} ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_TRUE(fs::is_fifo(path_));
  EXPECT_FALSE(fs::exists(bad_));
}

TEST_F(StoreFile, ExactlyTheLimitIsReadAndOneByteMoreIsKeptAside) {
  std::string text = R"({"settings":{"cme":false}})";
  std::string at_limit = text + std::string(1'000'000 - text.size(), ' ');
  write_all(path_, at_limit);
  Store loaded = load_notification_store(path_);
  EXPECT_FALSE(loaded.settings.cme);
  EXPECT_FALSE(fs::exists(bad_));

  std::string over = at_limit + " ";
  write_all(path_, over);
  EXPECT_EQ(load_notification_store(path_), Store{});
  EXPECT_EQ(read_all(bad_), over);
  EXPECT_FALSE(fs::exists(path_));
}

TEST_F(StoreFile, UnusableFilesAreKeptAsBadAndTheStoreStartsEmpty) {
  const std::string bad_files[] = {
      R"({"settings":{"levels":[true,true,true,true]}})",
      R"({"settings":{"levels":[true,true,true,true,true,true]}})",
      R"({"history":[{"id":"a","category":"c","title":"t","body":"b","observed_at":1,"target":{}}]})",
      R"({"settings":{"cme":false},"settings":{"cme":false}})",
      "{\"settings\":{\"cme\":false}}garbage",
      "\xff\xfe not json",
  };
  for (const std::string& bytes : bad_files) {
    write_all(path_, bytes);
    EXPECT_EQ(load_notification_store(path_), Store{}) << bytes;
    EXPECT_EQ(read_all(bad_), bytes) << "the newest unusable file replaces an older .bad";
    EXPECT_FALSE(fs::exists(path_));
  }
  // The next save writes a fresh store and leaves the kept copy alone.
  ASSERT_TRUE(save(path_, Store{}).ok());
  EXPECT_EQ(read_all(path_), kDefaultFile);
  EXPECT_EQ(read_all(bad_), bad_files[std::size(bad_files) - 1]);
}

TEST_F(StoreFile, UnknownKeysLoadAndAreGoneAfterTheNextSave) {
  write_all(path_, R"({"version":2,"settings":{"cme":false,"sound":true},"seen":{},"baseline":{}})");
  Store store = load_notification_store(path_);
  EXPECT_FALSE(store.settings.cme);
  EXPECT_FALSE(fs::exists(bad_));
  ASSERT_TRUE(save(path_, store, store).ok());
  std::string saved = read_all(path_);
  EXPECT_EQ(saved.find("version"), std::string::npos);
  EXPECT_EQ(saved.find("sound"), std::string::npos);
  EXPECT_EQ(parse_notification_store(saved).value(), store);
}

TEST_F(StoreFile, LoaderDoesNotTrimHistory) {
  std::string text = R"({"history":[)";
  for (int i = 0; i < 250; ++i)
    text += std::string(i ? "," : "") + R"({"id":")" + std::to_string(i) +
            R"(","category":"cme","title":"","body":"","observed_at":1,"target":null,"delivery":"pending"})";
  text += "]}";
  write_all(path_, text);
  EXPECT_EQ(load_notification_store(path_).history.size(), 250u);
}

TEST_F(StoreFile, SaveReplacesTheFileAndLeavesNoTemporaryFile) {
  write_all(path_, "old");
  Store store = parse_notification_store(kCanonical).value();
  ASSERT_TRUE(save(path_, store).ok());
  EXPECT_EQ(read_all(path_), kCanonical);
  std::size_t files = 0;
  for (const auto& e : fs::directory_iterator(dir_)) {
    (void)e;
    ++files;
  }
  EXPECT_EQ(files, 1u);
}

// Temporary files of killed saves go when the store opens; one that a save
// of another copy is writing (that copy holds the folder's lock) stays.
TEST_F(StoreFile, OpeningRemovesWhatKilledSavesLeftButNotARunningSave) {
  const fs::path stale = dir_ / "solar-notifications-v1.json.Ab3dEf.tmp";
  const fs::path other = dir_ / "solar-cache-v2.json.Ab3dEf.tmp";
  write_all(stale, "half");
  write_all(other, "half");
  int running = ::open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(running, 0);
  ASSERT_EQ(::flock(running, LOCK_EX), 0);
  EXPECT_EQ(load_notification_store(path_), Store{});
  EXPECT_TRUE(fs::exists(stale));
  ::close(running);
  EXPECT_EQ(load_notification_store(path_), Store{});
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_TRUE(fs::exists(other));  // another store's
}

TEST_F(StoreFile, SaveIntoAMissingFolderFails) {
  auto st = save(dir_ / "gone" / "solar-notifications-v1.json", Store{});
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error(), "Cannot save notification settings");
}

}  // namespace
}  // namespace corvane::notifications
