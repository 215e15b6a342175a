// Sealing, the key's single fetch, and the order of the key's places with a
// scripted Secret Service.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "system/protection/aes_gcm.hpp"
#include "system/protection/keyed_protector.hpp"
#include "system/protection/user_key.hpp"

namespace corvane::protection {
namespace {

namespace fs = std::filesystem;

ProtectionKey filled(unsigned char v) {
  ProtectionKey k;
  k.fill(v);
  return k;
}

TEST(AesGcm, SealsAsNonceCiphertextTagAndOpensOnlyUnchanged) {
  const ProtectionKey key = filled(1);
  const std::string sealed = aes_gcm_seal(key, "memories", "entropy");
  ASSERT_EQ(sealed.size(), 12u + 8u + 16u);
  EXPECT_NE(aes_gcm_seal(key, "memories", "entropy").substr(0, 12), sealed.substr(0, 12));  // a fresh nonce
  EXPECT_EQ(aes_gcm_open(key, sealed, "entropy"), "memories");
  EXPECT_FALSE(aes_gcm_open(key, sealed, "entropY").has_value());
  EXPECT_FALSE(aes_gcm_open(filled(2), sealed, "entropy").has_value());
  for (std::size_t i = 0; i < sealed.size(); ++i) {
    std::string changed = sealed;
    changed[i] = static_cast<char>(changed[i] ^ 0x80);
    EXPECT_FALSE(aes_gcm_open(key, changed, "entropy").has_value()) << i;
  }
  EXPECT_FALSE(aes_gcm_open(key, sealed.substr(0, 27), "entropy").has_value());
  EXPECT_EQ(aes_gcm_open(key, aes_gcm_seal(key, "", "a"), "a"), "");
}

TEST(KeyedProtector, FetchesOnceAndNeverWhileProtecting) {
  int fetches = 0;
  bool available = false;
  KeyedProtector p([&]() -> Result<ProtectionKey> {
    ++fetches;
    if (!available) return fail("no key");
    return filled(3);
  });
  EXPECT_FALSE(p.protect("x", "e").ok());
  EXPECT_EQ(fetches, 0);
  EXPECT_FALSE(p.prepare().ok());
  EXPECT_FALSE(p.unprotect("x", "e").ok());
  EXPECT_EQ(fetches, 2);  // a failure is not kept
  available = true;
  ASSERT_TRUE(p.prepare().ok());
  auto sealed = p.protect("x", "e");
  ASSERT_TRUE(sealed.ok());
  EXPECT_EQ(*p.unprotect(*sealed, "e"), "x");
  EXPECT_FALSE(p.unprotect(*sealed, "f").ok());
  EXPECT_EQ(fetches, 3);
}

struct ScriptedSecrets : SecretKeyStore {
  Lookup answer = Lookup::Missing;
  bool accepts = true;
  std::optional<ProtectionKey> held;
  int stores = 0;
  Lookup lookup(ProtectionKey& key) override {
    if (answer == Lookup::Missing && held) {
      key = *held;
      return Lookup::Found;
    }
    if (answer == Lookup::Found) key = filled(9);
    return answer;
  }
  bool store(const ProtectionKey& key) override {
    ++stores;
    if (accepts) held = key;
    return accepts;
  }
};

class UserKey : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string t = (fs::temp_directory_path() / "corvane-key-XXXXXX").string();
    root_ = ::mkdtemp(t.data());
    source_.key_file = root_ / "config" / "pulse-memories.key";
    source_.secrets = &secrets_;
    source_.protected_files_exist = [this] { return stores_exist_; };
  }
  void TearDown() override { fs::remove_all(root_); }
  void write_key_file(const std::string& bytes, mode_t mode) {
    fs::create_directories(source_.key_file.parent_path());
    std::ofstream(source_.key_file, std::ios::binary) << bytes;
    ::chmod(source_.key_file.c_str(), mode);
  }
  std::string file_bytes() {
    std::ifstream in(source_.key_file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

  fs::path root_;
  ScriptedSecrets secrets_;
  bool stores_exist_ = false;
  UserKeySource source_;
};

TEST_F(UserKey, AKeyFileComesFirst) {
  write_key_file(std::string(32, 'k'), 0600);
  secrets_.answer = SecretKeyStore::Lookup::Found;
  auto key = fetch_user_key(source_);
  ASSERT_TRUE(key.ok());
  EXPECT_EQ(*key, filled('k'));
}

TEST_F(UserKey, AKeyFileOfAnotherShapeIsRefusedAndLeftAlone) {
  struct Case {
    std::string bytes;
    mode_t mode;
  };
  for (const Case& c : {Case{std::string(31, 'k'), 0600}, Case{std::string(33, 'k'), 0600},
                        Case{std::string(32, 'k'), 0644}, Case{std::string(32, 'k'), 0400}}) {
    write_key_file(c.bytes, c.mode);
    secrets_.answer = SecretKeyStore::Lookup::Found;
    EXPECT_FALSE(fetch_user_key(source_).ok()) << c.bytes.size() << " " << c.mode;
    EXPECT_EQ(file_bytes(), c.bytes);
    struct stat st {};
    ::stat(source_.key_file.c_str(), &st);
    EXPECT_EQ(st.st_mode & 07777, c.mode);
    fs::remove(source_.key_file);
  }
}

TEST_F(UserKey, ALinkOrAFifoIsNoKeyFile) {
  fs::create_directories(source_.key_file.parent_path());
  std::ofstream(root_ / "real", std::ios::binary) << std::string(32, 'k');
  ::chmod((root_ / "real").c_str(), 0600);
  fs::create_symlink(root_ / "real", source_.key_file);
  EXPECT_FALSE(fetch_user_key(source_).ok());
  fs::remove(source_.key_file);
  ASSERT_EQ(::mkfifo(source_.key_file.c_str(), 0600), 0);
  EXPECT_FALSE(fetch_user_key(source_).ok());  // without waiting for a writer
}

TEST_F(UserKey, TheSecretServiceItemOrANewOneThere) {
  secrets_.answer = SecretKeyStore::Lookup::Found;
  EXPECT_EQ(*fetch_user_key(source_), filled(9));
  secrets_.answer = SecretKeyStore::Lookup::Missing;
  auto made = fetch_user_key(source_);
  ASSERT_TRUE(made.ok());
  EXPECT_EQ(secrets_.stores, 1);
  EXPECT_EQ(*fetch_user_key(source_), *made);
  EXPECT_EQ(secrets_.stores, 1);
  EXPECT_FALSE(fs::exists(source_.key_file));
}

TEST_F(UserKey, WithoutASecretServiceANewKeyFileOnlyWhileNoStoreExists) {
  secrets_.answer = SecretKeyStore::Lookup::Unreachable;
  stores_exist_ = true;
  EXPECT_FALSE(fetch_user_key(source_).ok());
  EXPECT_FALSE(fs::exists(source_.key_file));
  stores_exist_ = false;
  auto made = fetch_user_key(source_);
  ASSERT_TRUE(made.ok());
  struct stat st {};
  ASSERT_EQ(::stat(source_.key_file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(st.st_size, 32);
  stores_exist_ = true;  // the file now comes first
  EXPECT_EQ(*fetch_user_key(source_), *made);
  EXPECT_EQ(fs::directory_iterator(source_.key_file.parent_path())->path(), source_.key_file);  // no temporary left
}

TEST_F(UserKey, AServiceThatRefusesToStoreCountsAsNone) {
  secrets_.accepts = false;
  auto made = fetch_user_key(source_);
  ASSERT_TRUE(made.ok());
  EXPECT_TRUE(fs::exists(source_.key_file));
  source_.secrets = nullptr;
  EXPECT_EQ(*fetch_user_key(source_), *made);
}

}  // namespace
}  // namespace corvane::protection
