#include "mining/verified_binary.hpp"

#include <fcntl.h>
#include <openssl/sha.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "core/random_token.hpp"
#include "mining/testing/temp_dir.hpp"

namespace corvane::mining {
namespace {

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
    std::string s(200'003, '\0');
    for (std::size_t i = 0; i < s.size(); ++i) s[i] = static_cast<char>(i * 131 + 7);
    return s;
  }();
  void SetUp() override { testing::write_text(miner, content); }
};

TEST_F(VerifiedBinaryTest, KnownVectorMatches) {
  testing::write_text(miner, "abc");
  auto f = open_verified_miner(miner, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  ASSERT_TRUE(f) << f.error();
}

TEST_F(VerifiedBinaryTest, MatchingFileStaysOpenAndItsPositionIsKept) {
  auto f = open_verified_miner(miner, sha256_hex(content));
  ASSERT_TRUE(f) << f.error();
  ASSERT_EQ(::lseek(f->get(), 1234, SEEK_SET), 1234);
  ASSERT_TRUE(verify_miner_binary(f->get(), sha256_hex(content)));
  EXPECT_EQ(::lseek(f->get(), 0, SEEK_CUR), 1234);
}

TEST_F(VerifiedBinaryTest, OneChangedByteFailsTheIntegrityCheck) {
  const auto digest = sha256_hex(content);
  content[150'000] ^= 1;
  testing::write_text(miner, content);
  auto f = open_verified_miner(miner, digest);
  ASSERT_FALSE(f);
  EXPECT_EQ(f.error(), "Miner integrity check failed");
}

TEST_F(VerifiedBinaryTest, UnopenableFilesAreUnavailable) {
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
  EXPECT_TRUE(open_verified_miner(miner, sha256_hex(content)));
}

TEST_F(VerifiedBinaryTest, UnreadableDescriptorCannotBeVerified) {
  int wo = ::open(miner.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(wo, 0);
  auto r = verify_miner_binary(wo, sha256_hex(content));
  ::close(wo);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Cannot verify miner");
}

}  // namespace
}  // namespace corvane::mining
