// corvane-feed-table-module [--check FILE | --write FILE]: prints the pages'
// feed module, checks that FILE holds exactly it, or writes it to FILE.
#include <cstdio>
#include <string>
#include <string_view>

#include "core/files.hpp"
#include "core/settings.hpp"
#include "embedded_pages/feed_table_module.hpp"

int main(int argc, char** argv) {
  const std::string module = corvane::embedded_pages::feed_table_module(corvane::Settings{}.feeds.table());
  if (argc == 1) {
    std::fwrite(module.data(), 1, module.size(), stdout);
    return 0;
  }
  const std::string_view mode = argv[1];
  if (argc != 3 || (mode != "--check" && mode != "--write")) {
    std::fprintf(stderr, "usage: corvane-feed-table-module [--check FILE | --write FILE]\n");
    return 2;
  }
  const std::string path = argv[2];
  if (mode == "--write") {
    auto written = corvane::write_file_atomic(path, module);
    if (!written.ok()) {
      std::fprintf(stderr, "%s: %s\n", path.c_str(), written.error().c_str());
      return 1;
    }
    return 0;
  }
  auto held = corvane::read_file_capped(path, module.size() + 1);
  if (!held.ok() || held.value() != module) {
    std::fprintf(stderr,
                 "%s does not match the feed table of src/core/settings/feeds.hpp; "
                 "run: %s --write %s\n",
                 path.c_str(), argv[0], path.c_str());
    return 1;
  }
  return 0;
}
