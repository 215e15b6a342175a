#include "core/script_value.hpp"

#include <gtest/gtest.h>

namespace corvane {
namespace {

TEST(ScriptValue, ValuesCannotEndOrBreakAScript) {
  EXPECT_EQ(script_value("</script><script>alert(1)</script>"),
            R"("<\/script><script>alert(1)<\/script>")");
  EXPECT_EQ(script_value("a\u2028b\u2029c"), R"("a\u2028b\u2029c")");
  EXPECT_EQ(script_value(json{{"k", "\"q\"\n"}}), R"({"k":"\"q\"\n"})");
  EXPECT_EQ(script_value("\xff"), "\"\xEF\xBF\xBD\"") << "invalid UTF-8 is replaced, not thrown";
}

}  // namespace
}  // namespace corvane
