#include "pairing/issuer.hpp"

#include <gtest/gtest.h>

#include "identity_fixture.hpp"

namespace corvane::pairing {
namespace {

const std::string kKey = "0123456789abcdefABCDEF0123456789abcdef0123456789abcdef0123456789";

Result<KeyReply> reply(std::string body, long status = 200) { return KeyReply{status, std::move(body)}; }

TEST(KeyReplyTest, OnlyAnObjectWith64HexDigits) {
  ASSERT_EQ(kKey.size(), 64u);
  EXPECT_EQ(key_from_reply(reply(R"({"verifyKey":")" + kKey + R"(","other":1})")), kKey);
  std::string upper = kKey;
  for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(key_from_reply(reply(R"({"verifyKey":")" + upper + R"("})")), upper) << "stored as sent";
  EXPECT_EQ(key_from_reply(reply(R"({"verifyKey":")" + kKey + R"("})", 299)), kKey) << "any 2xx";
  const std::vector<std::pair<const char*, Result<KeyReply>>> none = {
      {"63 digits", reply(R"({"verifyKey":")" + kKey.substr(1) + R"("})")},
      {"65 digits", reply(R"({"verifyKey":")" + kKey + R"(0"})")},
      {"a g", reply(R"({"verifyKey":"g)" + kKey.substr(1) + R"("})")},
      {"not a text", reply(R"({"verifyKey":12})")},
      {"array", reply(R"([")" + kKey + R"("])")},
      {"not JSON", reply("verifyKey=" + kKey)},
      {"status 404", reply(R"({"verifyKey":")" + kKey + R"("})", 404)},
      {"status 503", reply(R"({"verifyKey":")" + kKey + R"("})", 503)},
      {"status 302", reply(R"({"verifyKey":")" + kKey + R"("})", 302)},
      {"status 199", reply(R"({"verifyKey":")" + kKey + R"("})", 199)},
      {"status 300", reply(R"({"verifyKey":")" + kKey + R"("})", 300)},
      {"status 600", reply(R"({"verifyKey":")" + kKey + R"("})", 600)},
      {"transport error", Result<KeyReply>(fail("Connection unavailable"))},
  };
  for (const auto& [name, r] : none) EXPECT_FALSE(key_from_reply(r)) << name;
}

class StoreKeyTest : public testing::IdentityFixture {};

TEST_F(StoreKeyTest, FirstAndChangedKeysResetTheSession) {
  issuer.key.lock()->reset();
  auto token = mining.session.lock()->session_token;
  EXPECT_TRUE(store_verify_key(issuer, mining, clock, signer.key_hex()));
  EXPECT_EQ(mining.session.lock()->status, "Identity service changed. Start again.");
  EXPECT_NE(mining.session.lock()->session_token, token);

  auto id = verify();
  EXPECT_FALSE(store_verify_key(issuer, mining, clock, signer.key_hex())) << "same key, no reset";
  EXPECT_EQ(mining.session.lock()->identity, id);

  testing::Signer other;
  EXPECT_TRUE(store_verify_key(issuer, mining, clock, other.key_hex()));
  EXPECT_FALSE(mining.session.lock()->identity);
  EXPECT_EQ(*issuer.key.lock(), other.key_hex());
  // Identities signed with the old key now fail.
  auto old = identity_for(challenge());
  EXPECT_EQ(submit_identity(ctx, main_view, signer.ticket(old)).error(), "Identity signature rejected");
}

TEST_F(StoreKeyTest, PoisonedLocks) {
  mining.session.lock().poison();
  testing::Signer other;
  EXPECT_FALSE(store_verify_key(issuer, mining, clock, other.key_hex()));
  EXPECT_EQ(*issuer.key.lock(), other.key_hex()) << "the key is stored even when the reset is skipped";

  State poisoned;
  poisoned.key.lock().poison();
  EXPECT_FALSE(store_verify_key(poisoned, mining, clock, kKey));
}

}  // namespace
}  // namespace corvane::pairing
