#include "main/app_context.hpp"

#include <gtest/gtest.h>

#include "commands/access.hpp"

namespace corvane::main {
namespace {

TEST(AppContext, IdentityAndPolicy) {
  AppContext c = create_app_context(Settings{});
  EXPECT_EQ(c.product_name, "Corvane Desktop");
  EXPECT_EQ(c.version, (SemanticVersion{0, 6, 37, "", ""}));
  EXPECT_EQ(c.version.text(), "0.6.37");
  EXPECT_EQ(c.identifier, "com.corvane.desktop.prototype");
  EXPECT_EQ(c.content_security_policy,
            "default-src 'self'; script-src 'self'; style-src 'self'; "
            "connect-src 'self' ipc://localhost https://corvane.app; img-src 'self' data: https://corvane.app; "
            "object-src 'none'; frame-src 'none'; base-uri 'none'");
  EXPECT_EQ(c.capability_list,
            (std::vector<std::string>{"mining-panel", "site-identity", "pulse-panel", "notifications-panel"}));
}

TEST(AppContext, PolicyAndPatternFollowTheServiceSetting) {
  Settings s;
  s.service.base_url = "https://Service.Example/";
  AppContext c = create_app_context(s);
  EXPECT_NE(c.content_security_policy.find("connect-src 'self' ipc://localhost https://service.example;"), std::string::npos)
      << c.content_security_policy;
  EXPECT_EQ(c.service_host, "service.example");
  const commands::AccessEntry* identity = nullptr;
  for (const commands::AccessEntry& e : c.access)
    if (e.command == "identity_challenge") identity = &e;
  ASSERT_NE(identity, nullptr);
  EXPECT_EQ(identity->remote_pattern, "https://service.example/*");
}

TEST(AppContext, TheAccessListIsTheCommandTables) {
  AppContext c = create_app_context(Settings{});
  const auto expected = commands::access_list(commands::origins_for(Settings{}));
  ASSERT_EQ(c.access.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(c.access[i].command, expected[i].command);
    EXPECT_EQ(c.access[i].webview, expected[i].webview);
    EXPECT_EQ(c.access[i].origin, expected[i].origin);
    EXPECT_EQ(c.access[i].remote_pattern, expected[i].remote_pattern);
  }
}

TEST(SemanticVersion, ParsesAndPrints) {
  auto v = SemanticVersion::parse("1.2.3-dev.4+build.5");
  ASSERT_TRUE(v.ok());
  EXPECT_EQ(v->pre, "dev.4");
  EXPECT_EQ(v->build, "build.5");
  EXPECT_EQ(v->text(), "1.2.3-dev.4+build.5");
  for (const char* bad : {"", "1.2", "1.2.3.4", "01.2.3", "1.2.x", "1.2.3-", "1..3", "-1.2.3"})
    EXPECT_FALSE(SemanticVersion::parse(bad).ok()) << bad;
}

}  // namespace
}  // namespace corvane::main
