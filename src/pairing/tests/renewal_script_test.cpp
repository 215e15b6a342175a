#include "pairing/renewal_script.hpp"

#include <gtest/gtest.h>

namespace corvane::pairing {
namespace {

TEST(RenewalScriptTest, ConfigurationCannotCloseTheScript) {
  MiningSettings m;
  m.bridge_function = "cv</script>\xE2\x80\xA8";
  auto script = identity_renewal_script("https://corvane.test", m);
  EXPECT_TRUE(script.starts_with("// Identity renewal"));
  EXPECT_EQ(script.find("</script>"), std::string::npos);
  EXPECT_EQ(script.find("\xE2\x80\xA8"), std::string::npos);
  EXPECT_NE(script.find(R"("invoke":"cv<\/script>\u2028")"), std::string::npos);
  EXPECT_NE(script.find(R"("serviceOrigin":"https://corvane.test")"), std::string::npos);
  EXPECT_NE(script.find(R"("timeoutMs":12000)"), std::string::npos);
  EXPECT_TRUE(script.ends_with(");\n"));
}

}  // namespace
}  // namespace corvane::pairing
