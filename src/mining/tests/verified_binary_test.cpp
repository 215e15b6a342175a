/*
 * Tests the check of the miner binary and the launch of what was checked. The fixture writes a
 * known file before each test, and its tests look at the verdict, the error text and the state of
 * the descriptor. The last two tests turn to the checked copy: one overwrites the file from a
 * forked process before launching a real program, the other reads the copy's seals.
 */
#include "mining/verified_binary.hpp"

#include <fcntl.h>
#include <openssl/sha.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "core/random_token.hpp"
#include "mining/testing/temp_dir.hpp"
#include "system/process/launcher.hpp"
#include "system/process/verified_file.hpp"

namespace corvane::mining {
namespace {

// Hashes with OpenSSL directly, so the expected digest does not come from the code under test.
std::string sha256_hex(const std::string& bytes) {
  unsigned char md[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), md);
  return to_hex(md, sizeof md);
}

class VerifiedBinaryTest : public ::testing::Test {
 protected:
  testing::TempDir dir;
  std::filesystem::path miner = dir.path() / "rigel";
  // Spans several 64 KiB reads and ends inside one.
  std::string content = [] {
    // Three full reads of 65,536 bytes cover 196,608, so the fourth gets the remaining 3,395.
    std::string s(200'003, '\0');
    // The values run 7, 138, 13 and so on modulo 256, so bytes lost or shifted within a read
    // change the digest.
    for (std::size_t i = 0; i < s.size(); ++i) s[i] = static_cast<char>(i * 131 + 7);
    return s;
  }();
  void SetUp() override { testing::write_text(miner, content); }
};

TEST_F(VerifiedBinaryTest, KnownVectorMatches) {
  testing::write_text(miner, "abc");
  // A fixed digest ties the result to SHA-256 itself. One from sha256_hex would show only that two
  // calculations agree.
  auto f = open_verified_miner(miner, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  ASSERT_TRUE(f) << f.error();
}

TEST_F(VerifiedBinaryTest, MatchingFileStaysOpenAndItsPositionIsKept) {
  auto f = open_verified_miner(miner, sha256_hex(content));
  ASSERT_TRUE(f) << f.error();
  // Hashing from the current position would miss the first 1,234 bytes and fail. Reading with
  // plain read would leave the position at the end.
  ASSERT_EQ(::lseek(f->get(), 1234, SEEK_SET), 1234);
  ASSERT_TRUE(verify_miner_binary(f->get(), sha256_hex(content)));
  EXPECT_EQ(::lseek(f->get(), 0, SEEK_CUR), 1234);
}

TEST_F(VerifiedBinaryTest, OneChangedByteFailsTheIntegrityCheck) {
  const auto digest = sha256_hex(content);
  // The digest is taken before this flip, or it would match the new content. Offset 150,000 lies
  // in the third 64 KiB piece, so a check of the first piece alone would not notice.
  content[150'000] ^= 1;
  testing::write_text(miner, content);
  auto f = open_verified_miner(miner, digest);
  ASSERT_FALSE(f);
  EXPECT_EQ(f.error(), "Miner integrity check failed");
}

TEST_F(VerifiedBinaryTest, UnopenableFilesAreUnavailable) {
  // A directory can be opened read-only, so it is refused only because it is not a regular file.
  for (const auto& p : {dir.path() / "missing", dir.path()}) {
    auto f = open_verified_miner(p, sha256_hex(content));
    ASSERT_FALSE(f);
    EXPECT_EQ(f.error(), "Miner binary unavailable") << p;
  }
}

TEST_F(VerifiedBinaryTest, FileOpenForWritingIsUnavailable) {
  int writer = ::open(miner.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  auto f = open_verified_miner(miner, sha256_hex(content));
  ::close(writer);
  ASSERT_FALSE(f);
  EXPECT_EQ(f.error(), "Miner binary unavailable");
  // The same file passes once the writer is closed, which shows that the open writer was the only
  // obstacle.
  EXPECT_TRUE(open_verified_miner(miner, sha256_hex(content)));
}

TEST_F(VerifiedBinaryTest, UnreadableDescriptorCannotBeVerified) {
  // Reading from a write-only descriptor fails, and that must be reported as a failed check, not
  // as a wrong digest.
  int wo = ::open(miner.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(wo, 0);
  auto r = verify_miner_binary(wo, sha256_hex(content));
  ::close(wo);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Cannot verify miner");
}

// Another process of the user opens the checked file for writing after the
// check and rewrites it in place; what runs is still what was checked.
TEST(RewrittenMinerTest, ChildRunsTheCheckedBytesAfterAnInPlaceRewrite) {
  testing::TempDir dir;
  const auto miner = dir.path() / "rigel";
  const auto report = dir.path() / "started.txt";
  std::filesystem::copy_file(JOB_TEST_CHILD, miner);
  std::filesystem::permissions(miner, std::filesystem::perms::owner_all);
  // The test program's digest is not known beforehand, so it is computed from the copy before
  // anything changes it.
  auto original = process::open_for_verification(miner);
  ASSERT_TRUE(original);
  const auto digest = process::sha256_of_descriptor(original->get()).sha256_hex;
  original->reset();

  auto checked = open_verified_miner(miner, digest);
  ASSERT_TRUE(checked) << checked.error();

  pid_t writer = ::fork();
  ASSERT_GE(writer, 0);
  // The child leaves through _exit, so it never returns into the test run and does not flush or
  // clean up what belongs to the parent.
  if (writer == 0) {
    // Without O_TRUNC or a rename the file stays the same one, and only its first 4,096 bytes are
    // overwritten.
    int w = ::open(miner.c_str(), O_WRONLY | O_CLOEXEC);
    static const char zeros[4096] = {};
    ::_exit(w >= 0 && ::pwrite(w, zeros, sizeof zeros, 0) == static_cast<ssize_t>(sizeof zeros) ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(writer, &status, 0), writer);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the rewrite itself failed";
  auto now = process::open_for_verification(miner);
  // If the file on disk had not changed, the rest of the test would prove nothing.
  ASSERT_NE(process::sha256_of_descriptor(now->get()).sha256_hex, digest);

  process::Launcher launcher{ProcessSettings{}};
  // The path now names the overwritten file, so a report can come only from the descriptor handed
  // over here.
  auto child = launcher.launch_in_job(miner, {"--report", report.string()}, std::move(*checked));
  ASSERT_TRUE(child) << child.error();
  bool started = false;
  // Waits at most about 10 s, 1,000 rounds of 10 ms, and stops as soon as the report exists.
  for (int i = 0; i < 1000 && !started; ++i) {
    started = std::filesystem::exists(report);
    if (!started) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(started) << "the original program writes its report";
  EXPECT_EQ(process::sha256_of_descriptor(child->executable_fd()).sha256_hex, digest);
}

TEST(RewrittenMinerTest, TheCheckedCopyIsSealed) {
  testing::TempDir dir;
  const auto miner = dir.path() / "rigel";
  testing::write_text(miner, "abc");
  auto f = open_verified_miner(miner, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  ASSERT_TRUE(f) << f.error();
  // The comparison is exact, so all four seals must be set. F_SEAL_SEAL also fixes the set itself,
  // so no further seal can be added.
  EXPECT_EQ(::fcntl(f->get(), F_GET_SEALS), F_SEAL_WRITE | F_SEAL_GROW | F_SEAL_SHRINK | F_SEAL_SEAL);
  EXPECT_LT(::pwrite(f->get(), "x", 1, 0), 0);
  EXPECT_NE(::fcntl(f->get(), F_GETFD) & FD_CLOEXEC, 0);
}

}  // namespace
}  // namespace corvane::mining
