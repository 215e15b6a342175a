/*
 * Checks how parse_url splits and normalises addresses and which texts it turns away.
 */
#include "commands/url.hpp"

#include <gtest/gtest.h>

namespace corvane::commands {
namespace {

TEST(ParseUrl, GivesEffectivePortUserInfoAndPath) {
  auto u = parse_url("HTTPS://User:pw@Corvane.App/a/b?x=1#f");
  ASSERT_TRUE(u.ok());
  EXPECT_EQ(u->scheme, "https");
  EXPECT_EQ(u->host, "corvane.app");
  EXPECT_EQ(u->port, 443);
  // Letter case is folded for the scheme and host but kept for user info, and 443 comes from the
  // scheme because none is written.
  EXPECT_EQ(u->user, "User");
  EXPECT_EQ(u->password, "pw");
  EXPECT_EQ(u->path, "/a/b");
  EXPECT_EQ(u->query, "x=1");
}

TEST(ParseUrl, KeepsTheShellsOwnScheme) {
  auto u = parse_url("corvane://localhost/pulse/notifications.html?from=toast");
  ASSERT_TRUE(u.ok());
  EXPECT_EQ(u->scheme, "corvane");
  EXPECT_EQ(u->host, "localhost");
  EXPECT_FALSE(u->port.has_value());
  EXPECT_EQ(u->path, "/pulse/notifications.html");
  EXPECT_EQ(u->query, "from=toast");
}

TEST(ParseUrl, RefusesWhatIsNotAnAbsoluteUrl) {
  for (const char* text : {"", "corvane.app/x", "/pulse/index.html", "https://host:99999/"})
    EXPECT_FALSE(parse_url(text).ok()) << text;
  // The length is given because a plain literal would end at the NUL, leaving 20 characters that
  // form a valid URL.
  EXPECT_FALSE(parse_url(std::string("https://corvane.app/\0x", 22)).ok());
}

}  // namespace
}  // namespace corvane::commands
