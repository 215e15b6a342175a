// Where each browser data folder keeps its session and its caches.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "core/testing/temp_dir.hpp"
#include "platform/webview/web_contexts.hpp"

namespace corvane::platform {
namespace {

namespace fs = std::filesystem;

std::string manager_folder(WebKitWebContext* context, const char* property) {
  gchar* value = nullptr;
  g_object_get(webkit_web_context_get_website_data_manager(context), property, &value, nullptr);
  std::string text = value ? value : "";
  g_free(value);
  return text;
}

TEST(WebContexts, CachesLieInTheCacheFolderAndTheSessionInTheDataFolder) {
  testing::TempDir dir("corvane-contexts");
  WebContextOptions options;
  options.data_folder = dir / "data";
  options.cache_folder = dir / "cache";
  WebContexts contexts(options);
  for (const char* name : {"local-panel", "pulse-panel"}) {
    auto context = contexts.get(name);
    ASSERT_TRUE(context) << context.error();
    EXPECT_EQ(manager_folder(*context, "base-data-directory"), (dir / "data" / name).string());
    EXPECT_EQ(manager_folder(*context, "base-cache-directory"), (dir / "cache" / name).string());
    for (const fs::path& folder : {dir / "data" / name, dir / "cache" / name}) {
      struct stat st {};
      ASSERT_EQ(::stat(folder.c_str(), &st), 0) << folder;
      EXPECT_EQ(st.st_mode & 0777, 0700u) << folder;
    }
  }
  // The session stays where earlier versions stored it; no cache beside it.
  EXPECT_FALSE(fs::exists(dir / "data" / "local-panel" / "cache"));
}

TEST(WebContexts, NoCacheFolderIsAnError) {
  testing::TempDir dir("corvane-contexts");
  WebContextOptions options;
  options.data_folder = dir.path();
  WebContexts contexts(options);
  auto context = contexts.get("local-panel");
  ASSERT_FALSE(context);
  EXPECT_EQ(context.error(), "Application cache folder unavailable");
}

}  // namespace
}  // namespace corvane::platform

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "no display\n");
    return 1;
  }
  return RUN_ALL_TESTS();
}
