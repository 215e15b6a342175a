// The memory store with a fixed key in place of the user's: file layout,
// limits, refusals that leave file and open store as they were, and saves
// that meet a running or killed save.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

#include "core/testing/processes.hpp"
#include "system/protection/keyed_protector.hpp"
#include "pulse/memory_store.hpp"

namespace corvane::pulse {
namespace {

namespace fs = std::filesystem;

// Drives the store through real files in a temporary folder made anew for each test, sealed with a
// key of one repeated byte. A test either goes through the public calls (load, change, load again)
// or seals hand-written text as the store file, which lets it present content that a save would
// refuse to write. Results are judged twice: by the open store in memory and by the bytes or data
// read back from disk. Later tests fork processes or hold several open stores on one file to check
// the lock, the clean-up of temporary files and the merging of stale views.
const std::string kId = std::string(32, 'a') + std::string(32, '1');
// Has the shape a member needs, 64 hex digits, and differs from kId so that a mix-up of account
// and member would show.
const std::string kMember = std::string(64, 'b');

// Two protectors with the same fill open each other's files and two with different fills do not:
// key_of(7) seals for the fixture and key_of(8) plays the stranger. The key is captured by value,
// as the supplier outlives this call.
std::shared_ptr<protection::DataProtector> key_of(unsigned char fill) {
  protection::ProtectionKey key;
  key.fill(fill);
  return std::make_shared<protection::KeyedProtector>([key]() -> Result<protection::ProtectionKey> { return key; });
}

std::string read_bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Replaces the whole content; the stream is closed on return, so the bytes are in the file before
// the caller reads or loads it.
void write_bytes(const fs::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// Pads with zeros to 64 lower-case digits, so different numbers give different valid members: 10
// becomes 63 zeros and an "a". The buffer's 65th byte is for the terminator.
std::string hex64(int n) {
  char buf[65];
  std::snprintf(buf, sizeof buf, "%064x", n);
  return buf;
}

class MemoryStore : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the six X characters in place, so it needs a writable
    // string rather than a path or a literal.
    std::string t = (fs::temp_directory_path() / "corvane-pulse-XXXXXX").string();
    root_ = ::mkdtemp(t.data());
    // Only the path is set. The folder stays absent until a test or a save makes it, which the
    // tests on creation depend on.
    folder_ = root_ / "pulse-memories";
  }
  void TearDown() override {
    // With an error_code these calls report a failure instead of throwing out of the clean-up.
    std::error_code ec;
    fs::permissions(root_, fs::perms::owner_all, ec);
    fs::remove_all(root_, ec);
  }
  fs::path file() const { return folder_ / (kId + ".dpapi"); }
  // Records a failure without ending the test, since a fatal assertion cannot be used in a
  // function that returns a value; the caller then gets an empty store.
  OpenStore load_ok() {
    auto s = load_pulse_memories(folder_, kId, key_);
    EXPECT_TRUE(s.ok()) << (s.ok() ? "" : s.error());
    return s.ok() ? std::move(*s) : OpenStore{};
  }
  // Folds success into the word "opened", so that a table can hold both outcomes in one column. A
  // null key stands for the fixture's own.
  std::string load_error(const std::shared_ptr<protection::DataProtector>& key = nullptr,
                         const std::string& id = kId) {
    auto s = load_pulse_memories(folder_, id, key ? key : key_);
    return s.ok() ? "opened" : s.error();
  }
  // Seals any text as the store file of kId.
  void write_sealed(const std::string& text) {
    fs::create_directories(folder_);
    // Nothing has been loaded or saved yet when this runs, so the key is prepared here. A failed
    // assertion leaves only this helper; the calling test goes on.
    ASSERT_TRUE(key_->prepare().ok());
    auto blob = protect_pulse_memories(*key_, text, kId, Protection::Protect);
    ASSERT_TRUE(blob.ok()) << blob.error();
    write_bytes(file(), *blob);
  }
  // An unsealing error comes back as text with a prefix, so a failed comparison shows the reason
  // instead of an empty string.
  std::string unsealed_file() {
    auto plain = protect_pulse_memories(*key_, read_bytes(file()), kId, Protection::Unprotect);
    return plain.ok() ? *plain : "unsealed: " + plain.error();
  }
  // Version and data go in as raw JSON, without quotes, so a case can pass "-1" or a damaged
  // record; only the subject is quoted.
  std::string envelope(const std::string& data, const std::string& version = "1", const std::string& subject = kId) {
    return R"({"version":)" + version + R"(,"subject":")" + subject + R"(","data":)" + data + "}";
  }
  static std::string memories(int n) {
    std::string out = "[";
    for (int i = 0; i < n; ++i) out += (i ? "," : "") + std::string(R"({"id":"m)") + std::to_string(i) + R"(","at":1,"incoming":true})";
    return out + "]";
  }
  // The extra member comes on top of n: blocked(1, x) lists hex64(0) and x, while blocked(0, x)
  // lists x alone.
  static std::string blocked(int n, const std::string& extra = "") {
    std::string out = "[";
    for (int i = 0; i < n; ++i) out += (i ? ",\"" : "\"") + hex64(i) + "\"";
    if (!extra.empty()) out += std::string(n ? "," : "") + "\"" + extra + "\"";
    return out + "]";
  }

  fs::path root_, folder_;
  std::shared_ptr<protection::DataProtector> key_ = key_of(7);
};

TEST_F(MemoryStore, NoFileOpensEmptyAndCreatesNothing) {
  OpenStore s = load_ok();
  EXPECT_EQ(s.file, file());
  EXPECT_TRUE(s.data.memories.empty());
  EXPECT_TRUE(s.data.blocked.empty());
  EXPECT_FALSE(s.data.preferences.has_value());
  // Opening is read-only: an account that has saved nothing leaves no trace on disk.
  EXPECT_FALSE(fs::exists(folder_));
}

TEST_F(MemoryStore, TheFirstBlockCreatesFolderAndFile) {
  OpenStore s = load_ok();
  ASSERT_TRUE(block_pulse_peer(s, kMember).ok());
  EXPECT_TRUE(fs::is_regular_file(file()));
  EXPECT_EQ(s.data.blocked, std::set<std::string>{kMember});
  // A save also brings the open store up to date, so what is in memory and what a new load reads
  // must agree.
  EXPECT_EQ(load_ok().data, s.data);
  // Compares the exact text, which pins the order of the keys and the written null for preferences
  // that were not set.
  EXPECT_EQ(unsealed_file(),
            envelope(R"({"memories":[],"blocked":[")" + kMember + R"("],"preferences":null})"));
}

TEST_F(MemoryStore, LoadRefusals) {
  struct Case {
    std::string name;
    std::string text;
    std::string error;
  };
  // For text that can be read as a store but breaks a rule: version 2, another subject, 201
  // memories, 1001 members, or a member of 63 digits.
  const std::string limits = "Invalid Pulse memory account or limits";
  // For text that cannot be read as a store at all. Versions 256 and -1 land here and not beside
  // version 2, so the number's range is checked while reading, before its meaning.
  const std::string invalid = "Invalid Pulse memories";
  // Leaves out preferences, which a store may do; leaving out the block list is refused.
  const std::string empty_data = R"({"memories":[],"blocked":[]})";
  // Only the 32 letters change, the digits stay. The subject is compared character by character,
  // so the same hex value in capitals is another account.
  std::string upper = kId;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // In the array form each record is a list in member order: version, subject, then data as
  // memories, blocked and preferences. The memory in it reads as id "x", at 5, not incoming, no
  // country, mood "peace", no reaction.
  const std::vector<Case> cases = {
      {"version 1", envelope(empty_data), "opened"},
      {"version 2", envelope(empty_data, "2"), limits},
      {"version 256", envelope(empty_data, "256"), invalid},
      {"version -1", envelope(empty_data, "-1"), invalid},
      {"subject upper case", envelope(empty_data, "1", upper), limits},
      {"200 memories", envelope(R"({"memories":)" + memories(200) + R"(,"blocked":[]})"), "opened"},
      {"201 memories", envelope(R"({"memories":)" + memories(201) + R"(,"blocked":[]})"), limits},
      {"1000 blocked", envelope(R"({"memories":[],"blocked":)" + blocked(1000) + "}"), "opened"},
      {"1001 blocked", envelope(R"({"memories":[],"blocked":)" + blocked(1001) + "}"), limits},
      {"63 digits", envelope(R"({"memories":[],"blocked":)" + blocked(1, std::string(63, 'c')) + "}"), limits},
      {"upper-case member", envelope(R"({"memories":[],"blocked":)" + blocked(0, std::string(64, 'C')) + "}"),
       "opened"},
      {"not json", "{", invalid},
      {"repeated key", R"({"version":1,"version":1,"subject":")" + kId + R"(","data":)" + empty_data + "}", invalid},
      {"array form", R"([1,")" + kId + R"(",[[["x",5,false,null,"peace",null]],[],null]])", "opened"},
      {"missing blocked", envelope(R"({"memories":[]})"), invalid},
      {"bad preferences", envelope(R"({"memories":[],"blocked":[],"preferences":{"enabled":true}})"), invalid},
      {"mood as index", envelope(R"({"memories":[{"id":"x","at":1,"incoming":true,"mood":3}],"blocked":[]})"),
       invalid},
  };
  for (const Case& c : cases) {
    // Overwrites the file of the row before, so each result depends on its own text alone.
    write_sealed(c.text);
    EXPECT_EQ(load_error(), c.error) << c.name;
  }
}

TEST_F(MemoryStore, SizeLimits) {
  fs::create_directories(folder_);
  // An empty file is not the same as no file: a missing one opens as an empty store, one of zero
  // bytes is refused.
  write_bytes(file(), "");
  EXPECT_EQ(load_error(), "Pulse memory size invalid");
  // One byte over the limit of 524,288. These bytes were not sealed either, yet the size sentence
  // comes back and not the unlock sentence, so the size is judged before unsealing.
  write_bytes(file(), std::string(524'289, 'x'));
  EXPECT_EQ(load_error(), "Pulse memory size invalid");
  ASSERT_TRUE(key_->prepare().ok());
  EXPECT_EQ(protect_pulse_memories(*key_, std::string(524'289, 'x'), kId, Protection::Protect).error(),
            "Pulse memory size invalid");
  // Sealing adds 28 bytes, which may carry the file over the limit.
  EXPECT_EQ(protect_pulse_memories(*key_, std::string(524'288, 'x'), kId, Protection::Protect).error(),
            "Pulse memory size invalid");
}

TEST_F(MemoryStore, RefusedStoreIdsAndAccounts) {
  // First a digit too few, then the right length with a "g", which is no hex digit.
  EXPECT_EQ(load_error(nullptr, kId.substr(1)), "Invalid memory account");
  EXPECT_EQ(load_error(nullptr, std::string(63, 'a') + "g"), "Invalid memory account");
  EXPECT_EQ(open_pulse_memories(root_, json::object(), key_).error(), "Invalid account");
  EXPECT_EQ(open_pulse_memories(root_, json{{"subject", 5}}, key_).error(), "Invalid account");
  // An empty data folder means that none could be found; it must be refused, or the store would
  // land relative to the working directory.
  EXPECT_EQ(open_pulse_memories("", json{{"subject", "abc"}}, key_).error(), "Pulse storage unavailable");
  auto s = open_pulse_memories(root_, json{{"subject", "abc"}}, key_);
  ASSERT_TRUE(s.ok());
  // The subject itself need not be hex; the store id is derived from it. The value is written out
  // because a changed derivation would look for existing accounts' stores under other names.
  EXPECT_EQ(s->store_id, "0f96b1f90816ede351ab7bdd9a4cf932c55dc3f816d3bbc44604e8e117079842");
  EXPECT_EQ(s->file, folder_ / "0f96b1f90816ede351ab7bdd9a4cf932c55dc3f816d3bbc44604e8e117079842.dpapi");
}

TEST_F(MemoryStore, AnUpperCaseIdNamesItsOwnFile) {
  std::string upper(64, 'A');
  auto s = load_pulse_memories(folder_, upper, key_);
  ASSERT_TRUE(s.ok());
  ASSERT_TRUE(block_pulse_peer(*s, kMember).ok());
  EXPECT_TRUE(fs::exists(folder_ / (upper + ".dpapi")));
  // The id goes into the file name as given, without lowering its case. This check needs a file
  // system that tells upper from lower case.
  EXPECT_FALSE(fs::exists(folder_ / (std::string(64, 'a') + ".dpapi")));
}

TEST_F(MemoryStore, AFullBlockListTakesOnlyItsOwnMembers) {
  write_sealed(envelope(R"({"memories":[],"blocked":)" + blocked(1000) + "}"));
  OpenStore s = load_ok();
  const std::string before = read_bytes(file());
  // hex64(5) is among the members 0 to 999 already listed, so the list does not grow and the limit
  // is not met; hex64(1000) below would be number 1001.
  ASSERT_TRUE(block_pulse_peer(s, hex64(5)).ok());
  EXPECT_NE(read_bytes(file()), before);  // rewritten all the same
  EXPECT_EQ(s.data.blocked.size(), 1000u);
  EXPECT_EQ(block_pulse_peer(s, hex64(1000)).error(), "Block list is full");
  // The list is still full here, yet the complaint is about the member, so its form is checked
  // before the room.
  EXPECT_EQ(block_pulse_peer(s, std::string(63, 'a')).error(), "Invalid member");
  EXPECT_EQ(block_pulse_peer(s, std::string(63, 'a') + "z").error(), "Invalid member");
}

TEST_F(MemoryStore, OneSubjectInTwoCasesIsTwoMembers) {
  OpenStore s = load_ok();
  ASSERT_TRUE(block_pulse_peer(s, std::string(64, 'e')).ok());
  ASSERT_TRUE(block_pulse_peer(s, std::string(64, 'E')).ok());
  EXPECT_EQ(load_ok().data.blocked, (std::set<std::string>{std::string(64, 'E'), std::string(64, 'e')}));
}

TEST_F(MemoryStore, AbsentValuesAreWrittenBackAsNull) {
  // Keys in another order and an unknown key are accepted on reading; country, mood and reaction
  // are missing and read as no value.
  write_sealed(envelope(R"({"memories":[{"extra":1,"incoming":false,"at":9,"id":"p"}],"blocked":[]})"));
  OpenStore s = load_ok();
  ASSERT_EQ(s.data.memories.size(), 1u);
  EXPECT_FALSE(s.data.memories[0].mood.has_value());
  ASSERT_TRUE(clear_pulse_history(s).ok());
  Data d = s.data;
  d.memories.push_back(Memory{"p", 9, false, std::nullopt, std::nullopt, std::nullopt});
  ASSERT_TRUE(save_pulse_memories(s, d).ok());
  // The written form has a fixed key order and spells out each missing value as null, whatever the
  // file looked like before.
  EXPECT_EQ(unsealed_file(),
            envelope(R"({"memories":[{"id":"p","at":9,"incoming":false,"country":null,"mood":null,"reaction":null}],)"
                     R"("blocked":[],"preferences":null})"));
}

TEST_F(MemoryStore, PreferencesAndHistory) {
  OpenStore s = load_ok();
  Data d;
  d.memories.push_back(Memory{"a", 1, true, "DE", Mood::NewYear, Reaction::ThankYou});
  d.blocked.insert(kMember);
  ASSERT_TRUE(save_pulse_memories(s, d).ok());
  Preferences p = default_preferences();
  p.mood = Mood::Peace;
  ASSERT_TRUE(store_pulse_preferences(s, p).ok());
  ASSERT_TRUE(clear_pulse_history(s).ok());
  // Reads from disk, to show that storing preferences and clearing the history each changed their
  // own part and left the block list alone.
  OpenStore again = load_ok();
  EXPECT_TRUE(again.data.memories.empty());
  EXPECT_EQ(again.data.blocked, d.blocked);
  EXPECT_EQ(again.data.preferences, p);
}

TEST_F(MemoryStore, AnotherKeyIdOrChangedByteIsTheUnlockSentenceAndChangesNothing) {
  OpenStore s = load_ok();
  ASSERT_TRUE(block_pulse_peer(s, kMember).ok());
  const std::string sealed = read_bytes(file());
  const std::string unlock = "The system could not unlock Pulse memories";

  EXPECT_EQ(load_error(key_of(8)), unlock);
  const std::string other_id = std::string(64, 'd');
  fs::copy_file(file(), folder_ / (other_id + ".dpapi"));
  // The bytes are intact and the key is right, but the store id takes part in the sealing, so one
  // account's file cannot be opened under another's name.
  EXPECT_EQ(load_error(nullptr, other_id), unlock);
  // Flips one bit in the first byte, in byte 20 and in the last byte; a change at each of these
  // places must be noticed.
  for (std::size_t at : {std::size_t{0}, std::size_t{20}, sealed.size() - 1}) {
    std::string changed = sealed;
    changed[at] = static_cast<char>(changed[at] ^ 0x01);
    write_bytes(file(), changed);
    EXPECT_EQ(load_error(), unlock) << at;
    // A load that fails must not replace or remove the file: putting the old bytes back, as below,
    // makes the store open again.
    EXPECT_EQ(read_bytes(file()), changed);
  }
  write_bytes(file(), sealed);
  EXPECT_EQ(load_ok().data, s.data);
}

TEST_F(MemoryStore, ANameThatIsNotUtf8CannotBeSaved) {
  OpenStore s = load_ok();
  Data d;
  // The byte 0xff cannot occur in UTF-8, so the record has no JSON form and the save fails before
  // it creates a file.
  d.memories.push_back(Memory{"\xff", 1, true, {}, {}, {}});
  EXPECT_EQ(save_pulse_memories(s, d).error(), "Cannot save Pulse memories");
  EXPECT_TRUE(s.data.memories.empty());
  EXPECT_FALSE(fs::exists(file()));
}

TEST_F(MemoryStore, AStorePathWithoutFolderOrAFolderThatCannotBeMade) {
  OpenStore s = load_ok();
  // A bare file name has no parent folder in which the save could put its files.
  s.file = kId + ".dpapi";
  EXPECT_EQ(block_pulse_peer(s, kMember).error(), "Invalid memory path");
  write_bytes(root_ / "plain-file", "x");
  // A folder cannot be made beneath a regular file, not even by root, so this fails whoever runs
  // the test.
  s.file = root_ / "plain-file" / "inner" / (kId + ".dpapi");
  EXPECT_EQ(block_pulse_peer(s, kMember).error(), "Cannot create memory directory");
  EXPECT_TRUE(s.data.blocked.empty());
}

// Runs f in a child process that cannot write where the user cannot;
// gives the child's exit code.
template <class F>
int in_child(F f) {
  pid_t pid = ::fork();
  if (pid == 0) {
    // Root is not held back by permission bits, so the child gives up root first. The group goes
    // before the user, because without root it could no longer be changed.
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(99);
    ::_exit(f());
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  // 98 means that the child did not exit by itself and 99 that it could not give up root; f must
  // keep to other codes.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 98;
}

TEST_F(MemoryStore, AReadOnlyFolderKeepsFileAndOpenStore) {
  OpenStore s = load_ok();
  ASSERT_TRUE(block_pulse_peer(s, kMember).ok());
  const std::string sealed = read_bytes(file());
  // mkdtemp makes a folder that only its owner may enter; a child running as another user needs
  // the search bit to reach the store.
  fs::permissions(root_, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  fs::permissions(folder_, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                               fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
  ::chmod(file().c_str(), 0644);
  // The child works on its own copy of the memory, so the parent's s shows nothing of the attempt.
  // The exit code carries the finding: 1 saved after all, 2 wrong sentence, 3 open store changed.
  int code = in_child([&] {
    Status saved = block_pulse_peer(s, std::string(64, 'c'));
    if (saved.ok()) return 1;
    if (saved.error() != "Cannot write Pulse memories") return 2;
    return s.data.blocked.size() == 1 ? 0 : 3;
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(read_bytes(file()), sealed);
}

TEST_F(MemoryStore, ASaveThatMeetsARunningSaveFailsAndLeavesItsFileAlone) {
  OpenStore s = load_ok();
  ASSERT_TRUE(block_pulse_peer(s, kMember).ok());
  const fs::path running = folder_ / (kId + ".dpapi.Ab3dEf.tmp");
  // The first pipe tells the parent that the lock is held, the second keeps the child alive, and
  // the lock with it, until the parent has checked everything.
  int ready[2];
  int release[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(release), 0);
  pid_t pid = ::fork();
  if (pid == 0) {  // another process, in the middle of its save
    // Opened after the fork, because a flock belongs to the open file: a descriptor shared with
    // the parent would share the lock too.
    int fd = ::open((file().string() + ".lock").c_str(), O_RDWR | O_CREAT, 0600);
    if (fd < 0 || ::flock(fd, LOCK_EX) != 0) ::_exit(1);
    write_bytes(running, "half");
    char c = 'r';
    (void)!::write(ready[1], &c, 1);
    (void)!::read(release[0], &c, 1);
    ::_exit(0);
  }
  char c;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  Status saved = block_pulse_peer(s, std::string(64, 'c'));
  EXPECT_EQ(saved.ok() ? "saved" : saved.error(), "Cannot write Pulse memories");
  // Temporary files are cleared only under the lock; without that rule this save would delete a
  // file that another process is still writing.
  EXPECT_EQ(read_bytes(running), "half");
  EXPECT_EQ(s.data.blocked.size(), 1u);
  // Loading works while another process holds the lock.
  EXPECT_EQ(load_ok().data, s.data);
  (void)!::write(release[1], &c, 1);
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // The next save takes the lock and clears what the other save left.
  ASSERT_TRUE(block_pulse_peer(s, std::string(64, 'c')).ok());
  EXPECT_FALSE(fs::exists(running));
}

TEST_F(MemoryStore, LeftoversOfKilledSavesDoNotStopASave) {
  OpenStore s = load_ok();
  fs::create_directories(folder_);
  const fs::path fixed = folder_ / (kId + ".dpapi.tmp");
  const fs::path unique = folder_ / (kId + ".dpapi.x1Y2z3.tmp");
  // Same ending but another store id in front; the clean-up has to match the whole id and not just
  // the ".tmp".
  const fs::path other = folder_ / (std::string(64, 'f') + ".dpapi.x1Y2z3.tmp");
  write_bytes(fixed, "old");
  write_bytes(unique, "old");
  write_bytes(other, "old");
  ASSERT_TRUE(block_pulse_peer(s, kMember).ok());
  EXPECT_FALSE(fs::exists(fixed));
  EXPECT_FALSE(fs::exists(unique));
  EXPECT_TRUE(fs::exists(other));  // another account's save
  EXPECT_EQ(load_ok().data.blocked.size(), 1u);
}

Memory memory(const std::string& id, std::uint64_t at) { return Memory{id, at, true, {}, {}, {}}; }

std::vector<std::string> ids_of(const Data& d) {
  std::vector<std::string> out;
  for (const Memory& m : d.memories) out.push_back(m.id);
  return out;
}

// Two copies of the program open the same store; the other one saves first,
// then this one saves what it changed on its own, stale view.
TEST_F(MemoryStore, ASaveKeepsWhatAnotherCopySavedSinceItRead) {
  Preferences mood_on = default_preferences();
  mood_on.mood = Mood::Peace;
  Preferences mood_off = default_preferences();
  mood_off.share_mood = false;
  Data two;
  two.memories = {memory("m1", 1), memory("m2", 2)};
  // Exactly at the limit of 200, with times 1 to 200, so that one more memory pushes out the
  // oldest.
  Data full;
  for (int i = 1; i <= 200; ++i) full.memories.push_back(memory("m" + std::to_string(i), i));
  // One place is left. The other copy's hex64(5000) takes it, so this copy's hex64(5001) fits its
  // own stale view of 999 but makes 1001 in the union and is refused.
  Data nearly_full_block;
  for (int i = 0; i < 999; ++i) nearly_full_block.blocked.insert(hex64(i));
  auto add = [](std::string id, std::uint64_t at) {
    return [id, at](OpenStore& s) {
      Data d = s.data;
      // Does what a receiver does at the limit: drops the first memory, the oldest, before it
      // appends the new one.
      if (d.memories.size() >= kMaxMemories) d.memories.erase(d.memories.begin());
      d.memories.push_back(memory(id, at));
      return save_pulse_memories(s, d);
    };
  };
  auto react = [](OpenStore& s) {
    Data d = s.data;
    d.memories.front().reaction = Reaction::ThankYou;
    return save_pulse_memories(s, d);
  };
  auto block = [](int n) { return [n](OpenStore& s) { return block_pulse_peer(s, hex64(n)); }; };
  auto prefer = [](Preferences p) { return [p](OpenStore& s) { return store_pulse_preferences(s, p); }; };
  auto clear = [](OpenStore& s) { return clear_pulse_history(s); };

  struct Case {
    const char* name;
    Data start;
    std::function<Status(OpenStore&)> other, own;
    std::string own_result;
    std::function<void(const Data&)> check;
  };
  // In the first row both start from m1 and m2; the other copy stores "o" at time 5, then this one
  // adds "x" at time 4. The merged list is ordered by time, so "x" comes before "o" although it
  // was saved later.
  const std::vector<Case> cases = {
      {"both receive", two, add("o", 5), add("x", 4), "ok",
       [](const Data& d) { EXPECT_EQ(ids_of(d), (std::vector<std::string>{"m1", "m2", "x", "o"})); }},
      {"one reacts, one receives", two, add("o", 5), react, "ok",
       [](const Data& d) {
         EXPECT_EQ(ids_of(d), (std::vector<std::string>{"m1", "m2", "o"}));
         EXPECT_EQ(d.memories.front().reaction, Reaction::ThankYou);
       }},
      {"the other's reaction stays", two, react, add("x", 4), "ok",
       [](const Data& d) {
         EXPECT_EQ(ids_of(d), (std::vector<std::string>{"m1", "m2", "x"}));
         EXPECT_EQ(d.memories.front().reaction, Reaction::ThankYou);
       }},
      {"the cap keeps the newest after the merge", full, add("o", 300), add("x", 250), "ok",
       [](const Data& d) {
         // Both copies dropped m1 from their full view. The union of m2 to m200, "x" and "o" has
         // 201 entries, so m2 goes as well; m3 to m200 fill places 0 to 197.
         ASSERT_EQ(d.memories.size(), 200u);
         EXPECT_EQ(d.memories.front().id, "m3");
         EXPECT_EQ(d.memories[198].id, "x");
         EXPECT_EQ(d.memories[199].id, "o");
       }},
      {"a clear keeps what it never saw", two, add("o", 5), clear, "ok",
       [](const Data& d) { EXPECT_EQ(ids_of(d), std::vector<std::string>{"o"}); }},
      {"block lists are united", Data{}, block(1), block(2), "ok",
       [](const Data& d) { EXPECT_EQ(d.blocked, (std::set<std::string>{hex64(1), hex64(2)})); }},
      {"united block list over the limit", nearly_full_block, block(5000), block(5001), "Block list is full",
       [](const Data& d) { EXPECT_TRUE(d.blocked.contains(hex64(5000))); }},
      {"the other's preferences stay", two, prefer(mood_on), add("x", 4), "ok",
       [&](const Data& d) {
         // This copy did not touch the preferences it had read, so its save must not put its older
         // view over the other's change.
         EXPECT_EQ(d.preferences, mood_on);
         EXPECT_EQ(ids_of(d).back(), "x");
       }},
      {"changed preferences win", two, prefer(mood_on), prefer(mood_off), "ok",
       [&](const Data& d) { EXPECT_EQ(d.preferences, mood_off); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::error_code ec;
    fs::remove_all(folder_, ec);
    OpenStore seed = load_ok();
    ASSERT_TRUE(c.start == Data{} || save_pulse_memories(seed, c.start).ok());
    // Both stores are opened before either saves; this is what makes the second save work from a
    // stale view.
    OpenStore other = load_ok();
    OpenStore own = load_ok();
    ASSERT_TRUE(c.other(other).ok());
    Status saved = c.own(own);
    EXPECT_EQ(saved.ok() ? "ok" : saved.error(), c.own_result);
    const Data stored = load_ok().data;
    c.check(stored);
    if (saved.ok()) {
      EXPECT_EQ(own.data, stored);  // this copy now holds the other's changes too
    }
  }
}

// Two processes receive Pulses into one account's store at the same time.
TEST_F(MemoryStore, TwoProcessesSavingAtOnceLoseNoMemory) {
  // Two times 80 is 160, below the limit of 200, so a missing memory can only be one that a save
  // lost.
  constexpr int kEach = 80;
  ASSERT_TRUE(corvane::testing::run_in_processes(2, [&](int copy) {
    auto s = load_pulse_memories(folder_, kId, key_);
    if (!s) return 2;
    for (int i = 0; i < kEach; ++i) {
      Data d = s->data;
      d.memories.push_back(memory("copy" + std::to_string(copy) + "-" + std::to_string(i), i));
      // Each save has to succeed although the other process keeps taking the lock, so a save must
      // outlast a brief hold.
      if (!save_pulse_memories(*s, d).ok()) return 3;
    }
    return 0;
  }));
  std::vector<std::string> ids = ids_of(load_ok().data);
  EXPECT_EQ(ids.size(), 2u * kEach);
  // std::unique compares neighbours only, so the ids are sorted first; it returns the end when
  // none occurs twice.
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(std::unique(ids.begin(), ids.end()), ids.end());
}

// Whatever sits at "<store>.lock" in place of the lock file costs at most
// one save; a link is never followed.
TEST_F(MemoryStore, AnEntryPlantedAtTheLockFileCostsAtMostOneSave) {
  const fs::path lock = file().string() + ".lock";
  const fs::path elsewhere = root_ / "elsewhere";
  struct Case {
    const char* name;
    std::function<void()> plant;
  };
  const std::vector<Case> cases = {
      {"link to a file", [&] { write_bytes(elsewhere, "keep"); fs::create_symlink(elsewhere, lock); }},
      {"dangling link", [&] { fs::create_symlink(root_ / "nowhere", lock); }},
      {"empty folder", [&] { fs::create_directory(lock); }},
      {"folder with a file", [&] { fs::create_directories(lock / "inner"); write_bytes(lock / "inner" / "f", "x"); }},
      {"fifo", [&] { ASSERT_EQ(::mkfifo(lock.c_str(), 0600), 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::error_code ec;
    fs::remove_all(folder_, ec);
    // This file lies outside the store folder and would otherwise outlast the row that made it.
    fs::remove(elsewhere, ec);
    fs::create_directories(folder_);
    c.plant();
    OpenStore s = load_ok();
    int failed = 0;
    for (int n = 0; n < 3; ++n) failed += block_pulse_peer(s, hex64(n)).ok() ? 0 : 1;
    EXPECT_LE(failed, 1);
    // One of the three saves above may be spent on removing the entry; from here on the store must
    // work normally.
    ASSERT_TRUE(block_pulse_peer(s, hex64(9)).ok());
    EXPECT_TRUE(load_ok().data.blocked.contains(hex64(9)));
    // symlink_status looks at the entry itself, so a link to a regular file would not pass for the
    // lock file.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(lock)));
    if (fs::exists(elsewhere)) {
      EXPECT_EQ(read_bytes(elsewhere), "keep");
    }
  }
}

// A missing folder counts as holding no stores, and so does a folder with only unrelated files.
TEST_F(MemoryStore, StoresAreFoundByTheirExtension) {
  EXPECT_FALSE(memory_stores_exist(folder_));
  fs::create_directories(folder_);
  write_bytes(folder_ / "notes.txt", "x");
  EXPECT_FALSE(memory_stores_exist(folder_));
  OpenStore s = load_ok();
  ASSERT_TRUE(block_pulse_peer(s, kMember).ok());
  EXPECT_TRUE(memory_stores_exist(folder_));
}

}  // namespace
}  // namespace corvane::pulse
