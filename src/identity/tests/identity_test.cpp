#include "identity/identity.hpp"

#include <gtest/gtest.h>

#include "identity/signature_check.hpp"
#include "identity/testing/test_signer.hpp"

namespace corvane::identity {
namespace {

const char* kObject =
    R"({"purpose":"quai-coinbase-v1","challenge":"c","account":"a","wallet":"w","method":"passkey",)"
    R"("generation":3,"chain":9,"issued":1700000000,"expires":1700000015,"origin":"https://corvane.test",)"
    R"("policy":"corvane-mining-v2"})";
const char* kArray =
    R"(["quai-coinbase-v1","c","a","w","passkey",3,9,1700000000,1700000015,"https://corvane.test","corvane-mining-v2"])";

TEST(ParseIdentityTest, ObjectAndArrayFormsReadAlike) {
  auto a = parse_identity(kObject);
  auto b = parse_identity(kArray);
  ASSERT_TRUE(a);
  ASSERT_TRUE(b);
  EXPECT_EQ(*a, *b);
  EXPECT_EQ(a->generation, 3);
  EXPECT_EQ(a->expires, 1700000015u);
  EXPECT_EQ(a->origin, "https://corvane.test");
}

TEST(ParseIdentityTest, RefusesEveryMalformedRecord) {
  auto with = [](std::string from, std::string to) {
    std::string s = kObject;
    auto at = s.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return s.replace(at, from.size(), to);
  };
  const std::vector<std::pair<const char*, std::string>> bad = {
      {"chain twice", with("\"chain\":9", "\"chain\":9,\"chain\":9")},
      {"generation 256", with("\"generation\":3", "\"generation\":256")},
      {"generation -1", with("\"generation\":3", "\"generation\":-1")},
      {"generation 3.0", with("\"generation\":3", "\"generation\":3.0")},
      {"issued as text", with("\"issued\":1700000000", "\"issued\":\"1700000000\"")},
      {"chain above 2^64", with("\"chain\":9", "\"chain\":18446744073709551616")},
      {"missing policy", with(",\"policy\":\"corvane-mining-v2\"", "")},
      {"wallet null", with("\"wallet\":\"w\"", "\"wallet\":null")},
      {"ten values", R"(["quai-coinbase-v1","c","a","w","passkey",3,9,1700000000,1700000015,"https://corvane.test"])"},
      {"twelve values", R"(["quai-coinbase-v1","c","a","w","passkey",3,9,1700000000,1700000015,"o","p","x"])"},
      {"a text", R"("identity")"},
      {"not JSON", "{"},
      {"trailing bytes", std::string(kObject) + "x"},
  };
  for (const auto& [name, text] : bad) EXPECT_FALSE(parse_identity(text)) << name;
  EXPECT_TRUE(parse_identity(with("\"chain\":9", "\"chain\":9,\"extra\":{\"k\":[1]}"))) << "unknown keys are skipped";
  EXPECT_TRUE(parse_identity(with("\"issued\":1700000000", "\"issued\":18446744073709551615")));
}

TEST(TicketTest, ObjectArrayAndDuplicates) {
  auto obj = parse_ticket(R"({"payload":"cA","signature":"cw","extra":1})");
  auto arr = parse_ticket(R"(["cA","cw"])");
  ASSERT_TRUE(obj);
  ASSERT_TRUE(arr);
  EXPECT_EQ(obj->payload, arr->payload);
  EXPECT_EQ(obj->signature, arr->signature);
  EXPECT_FALSE(parse_ticket(R"({"payload":"cA","payload":"cA","signature":"cw"})"));
  EXPECT_FALSE(parse_ticket(R"({"payload":"cA"})"));
  EXPECT_FALSE(parse_ticket(R"({"payload":1,"signature":"cw"})"));
  EXPECT_FALSE(parse_ticket(R"(["cA"])"));
  EXPECT_FALSE(parse_ticket(R"(["cA","cw","x"])"));
}

TEST(TicketTest, DecoderIsUrlSafeWithoutPadding) {
  EXPECT_EQ(decode_ticket_text("-_8"), std::string("\xfb\xff", 2));
  EXPECT_EQ(decode_ticket_text(""), std::string());
  for (auto bad : {"-_8=", "+_8", "/_8", "-_9", "ab cd", "a"}) EXPECT_FALSE(decode_ticket_text(bad)) << bad;
}

TEST(SignatureCheckTest, KeysAndSignatures) {
  testing::Signer signer;
  auto key = decode_verify_key(signer.key_hex());
  ASSERT_TRUE(key.key);
  std::string upper = signer.key_hex();
  for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_TRUE(decode_verify_key(upper).key);

  EXPECT_TRUE(verify_signature(*key.key, signer.sign_raw("message"), "message"));
  EXPECT_FALSE(verify_signature(*key.key, signer.sign_raw("message"), "messagE"));
  EXPECT_FALSE(verify_signature(*key.key, signer.sign_raw("message").substr(1), "message"));

  EXPECT_EQ(decode_verify_key(signer.key_hex().substr(1)).problem, KeyProblem::NotHex);
  EXPECT_EQ(decode_verify_key("g" + signer.key_hex().substr(1)).problem, KeyProblem::NotHex);
  EXPECT_EQ(decode_verify_key(signer.key_hex().substr(2)).problem, KeyProblem::NotAKey);
  EXPECT_EQ(decode_verify_key(signer.key_hex() + "00").problem, KeyProblem::NotAKey);
  // y = 2 is not on the curve; the identity point (y = 1) is of small order.
  EXPECT_FALSE(decode_verify_key("02" + std::string(62, '0')).key);
  EXPECT_FALSE(decode_verify_key("01" + std::string(62, '0')).key);
}

}  // namespace
}  // namespace corvane::identity
