// The real GIO path, with a private desktop whose https handler is a small
// script that writes down the URI it was given.
#include "platform/browser/default_handler.hpp"

#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "core/testing/temp_dir.hpp"

namespace corvane::platform {
namespace {

namespace fs = std::filesystem;

void write(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p) << text;
}

std::string read_when_ready(const fs::path& p) {
  for (int i = 0; i < 500; ++i) {  // at most 10 s
    if (fs::exists(p)) {
      std::ifstream in(p);
      std::string text((std::istreambuf_iterator<char>(in)), {});
      if (text.ends_with("\n")) return text.substr(0, text.size() - 1);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return "";
}

class GioDesktop : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = dir_.path();
    const fs::path script = root_ / "record.sh";
    write(script, "#!/bin/sh\nprintf '%s\\n' \"$1\" > \"" + (root_ / "opened.tmp").string() + "\"\nmv \"" +
                      (root_ / "opened.tmp").string() + "\" \"" + opened().string() + "\"\n");
    fs::permissions(script, fs::perms::owner_all);
    write(root_ / "data/applications/corvane-recorder.desktop",
          "[Desktop Entry]\nType=Application\nName=Recorder\nNoDisplay=true\nExec=" + script.string() +
              " %u\nMimeType=x-scheme-handler/https;\n");
    write(root_ / "config/mimeapps.list", "[Default Applications]\nx-scheme-handler/https=corvane-recorder.desktop\n");
    // The desktop's look-up reads these; this process uses them for nothing else.
    ::setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
    ::setenv("XDG_DATA_DIRS", (root_ / "none").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
    ::setenv("XDG_CONFIG_DIRS", (root_ / "none").c_str(), 1);
    ::setenv("GIO_USE_VFS", "local", 1);
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
  }
  fs::path opened() const { return root_ / "opened.txt"; }

  corvane::testing::TempDir dir_{"corvane-gio"};
  fs::path root_;
};

TEST_F(GioDesktop, OpensTheUrlWithTheDefaultHandler) {
  const std::string url = "https://corvane.app/wallet?x=1&y=2";
  ASSERT_TRUE(launch_default_handler(url));
  EXPECT_EQ(read_when_ready(opened()), url);
}

}  // namespace
}  // namespace corvane::platform
