/*
 * Checks how a file is opened, hashed with SHA-256 and handed on as a sealed copy when its digest
 * matches. The fixture gives each test a temporary folder to write its files in. The earlier tests
 * cover opening and hashing alone and pin the hash to known digests; the last one runs
 * open_verified_program and uses that same hash to check the copy it returns.
 */
#include "system/process/verified_file.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "core/testing/temp_dir.hpp"

namespace corvane::process {
namespace {

namespace fs = std::filesystem;

class VerifiedFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = temp_.path();
  }

  fs::path write(const std::string& name, const std::string& bytes) {
    fs::path p = root_ / name;
    // The temporary stream closes at the end of this statement, so the bytes are on file and no
    // writer is left when the path is returned. Writing to the same name again replaces the old
    // content.
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
  }

  corvane::testing::TempDir temp_{"verified-file-test"};
  fs::path root_;
};

TEST_F(VerifiedFileTest, OpensOnlyExistingRegularFilesCloseOnExec) {
  auto fd = open_for_verification(write("tool", "x"));
  ASSERT_TRUE(fd);
  EXPECT_TRUE(::fcntl(fd->get(), F_GETFD) & FD_CLOEXEC);
  // O_RDONLY is 0 on Linux and has no bit to test, so the access mode is masked out and compared.
  EXPECT_EQ(::fcntl(fd->get(), F_GETFL) & O_ACCMODE, O_RDONLY);

  EXPECT_FALSE(open_for_verification(root_ / "missing"));
  // A folder can be opened read-only, so a successful open alone does not prove a regular file.
  EXPECT_FALSE(open_for_verification(root_));
  // A FIFO would block a plain open; it must be refused at once.
  ASSERT_EQ(::mkfifo((root_ / "fifo").c_str(), 0600), 0);
  EXPECT_FALSE(open_for_verification(root_ / "fifo"));
}

TEST_F(VerifiedFileTest, DigestsKnownContent) {
  struct Case {
    std::string bytes;
    const char* hex;
  };
  // An empty file has a digest of its own and is no failure. The million bytes take 15 full reads
  // and a last one of 16,960, so the hash must carry over between reads and take a short one.
  const Case cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      // Longer than one 65,536-byte read.
      {std::string(1'000'000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const auto& c : cases) {
    auto fd = open_for_verification(write("f", c.bytes));
    ASSERT_TRUE(fd);
    auto digest = sha256_of_descriptor(fd->get());
    EXPECT_EQ(digest.outcome, FileDigest::Outcome::ok);
    EXPECT_EQ(digest.sha256_hex, c.hex) << c.bytes.size();
  }
}

TEST_F(VerifiedFileTest, CapRefusesOneByteMoreAndLeavesThePositionAlone) {
  auto fd = open_for_verification(write("f", std::string(70'000, 'z')));
  ASSERT_TRUE(fd);
  // An odd starting offset makes a moved position visible: hashing must leave it at 123, whether
  // it succeeds or stops at the cap.
  ASSERT_EQ(::lseek(fd->get(), 123, SEEK_SET), 123);
  EXPECT_EQ(sha256_of_descriptor(fd->get(), 70'000).outcome, FileDigest::Outcome::ok);
  // The cap is inclusive: 70,000 bytes pass a cap of 70,000 and fail one of 69,999.
  EXPECT_EQ(sha256_of_descriptor(fd->get(), 69'999).outcome, FileDigest::Outcome::too_large);
  EXPECT_EQ(::lseek(fd->get(), 0, SEEK_CUR), 123);
}

TEST_F(VerifiedFileTest, UnreadableDescriptorIsAReadFailure) {
  EXPECT_EQ(sha256_of_descriptor(-1).outcome, FileDigest::Outcome::read_failed);
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);  // pread on a pipe fails
  EXPECT_EQ(sha256_of_descriptor(fds[0]).outcome, FileDigest::Outcome::read_failed);
  ::close(fds[0]);
  ::close(fds[1]);
}

TEST_F(VerifiedFileTest, ProgramCheckGivesTheSealedCopyOnlyForTheExpectedDigest) {
  const std::string abc = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
  // It has the full length of a SHA-256 in hex, so the mismatch comes from the value, not the
  // length.
  const std::string zeros(64, '0');
  const fs::path tool = write("tool", "abc");
  using Outcome = VerifiedProgram::Outcome;
  constexpr auto kAllowed = OpenWriters::allowed;
  constexpr auto kRefused = OpenWriters::refused;
  struct Case {
    const char* what;
    fs::path path;
    std::string_view digest;
    std::optional<std::uint64_t> max_bytes;
    OpenWriters writers;
    bool writer;  // another descriptor holds the file open for writing
    Outcome outcome;
  };
  // The tool holds three bytes, so a cap of 3 passes and 2 is too large. An empty digest is a
  // mismatch, not a way to skip the check. An open writer matters only under kRefused, and there
  // the outcome is unavailable, the same as for a missing file.
  const Case cases[] = {
      {"match", tool, abc, std::nullopt, kAllowed, false, Outcome::ok},
      {"at the cap", tool, abc, 3, kAllowed, false, Outcome::ok},
      {"over the cap", tool, abc, 2, kAllowed, false, Outcome::too_large},
      {"other digest", tool, zeros, std::nullopt, kAllowed, false, Outcome::mismatch},
      {"no digest", tool, "", std::nullopt, kAllowed, false, Outcome::mismatch},
      {"missing", root_ / "missing", abc, std::nullopt, kAllowed, false, Outcome::unavailable},
      {"folder", root_, abc, std::nullopt, kAllowed, false, Outcome::unavailable},
      {"written, refused", tool, abc, std::nullopt, kRefused, true, Outcome::unavailable},
      {"written, allowed", tool, abc, std::nullopt, kAllowed, true, Outcome::ok},
      {"not written", tool, abc, std::nullopt, kRefused, false, Outcome::ok},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Stays open across the call below and closes at the end of each round, so no writer is
    // carried into the next case.
    UniqueFd writer(c.writer ? ::open(tool.c_str(), O_WRONLY | O_CLOEXEC) : -1);
    ASSERT_EQ(bool(writer), c.writer);
    auto checked = open_verified_program(c.path, c.digest, c.max_bytes, c.writers);
    EXPECT_EQ(checked.outcome, c.outcome);
    // A copy comes with the outcome ok and with no other.
    ASSERT_EQ(bool(checked.copy), c.outcome == Outcome::ok);
    if (!checked.copy) continue;
    EXPECT_EQ(sha256_of_descriptor(checked.copy.get()).sha256_hex, abc);
    // A seal cannot be taken off again, so the content hashed above can no longer be written to.
    EXPECT_EQ(::fcntl(checked.copy.get(), F_GET_SEALS) & F_SEAL_WRITE, F_SEAL_WRITE);
  }
}

}  // namespace
}  // namespace corvane::process
