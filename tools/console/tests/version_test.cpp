// Every console tool answers --version with the project's version and does no other work.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace {

struct Answer {
  int code = -1;
  std::string out;
};

Answer run(const std::string& command) {
  Answer a;
  FILE* p = ::popen(command.c_str(), "r");
  if (!p) return a;
  char buffer[256];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) a.out.append(buffer, n);
  const int status = ::pclose(p);
  a.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return a;
}

TEST(ToolVersion, EachToolPrintsItsNameAndTheProjectVersion) {
  const struct {
    const char* name;
    const char* binary;
  } tools[] = {{"classification", CLASSIFICATION_BIN}, {"holemask", HOLEMASK_BIN}, {"holetrace", HOLETRACE_BIN}};
  const std::string expected = std::string(" ") + PROJECT_VERSION_TEXT + "\n";
  for (const auto& tool : tools) {
    for (const char* args : {" --version", " --version missing.fits other.fits"}) {
      const Answer a = run(std::string("'") + tool.binary + "'" + args + " 2>&1");
      EXPECT_EQ(a.code, 0) << tool.name << args;
      EXPECT_EQ(a.out, tool.name + expected) << args;
    }
    // After "--" it is a file name like any other, not a request.
    EXPECT_NE(run(std::string("'") + tool.binary + "' -- --version 2>/dev/null").out, tool.name + expected);
  }
}

// The help of holemask names the same version as --version, and no build
// setting it does not have.
TEST(ToolVersion, HolemaskHelpNamesTheProjectVersion) {
  const Answer a = run(std::string("'") + HOLEMASK_BIN + "' --help 2>&1");
  EXPECT_EQ(a.code, 0);
  EXPECT_NE(a.out.find(std::string("\nVersion: ") + PROJECT_VERSION_TEXT + "\n"), std::string::npos) << a.out;
  EXPECT_EQ(a.out.find("DEBUG"), std::string::npos) << a.out;
}

}  // namespace
