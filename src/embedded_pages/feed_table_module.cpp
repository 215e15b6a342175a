#include "embedded_pages/feed_table_module.hpp"

#include "core/strict_json.hpp"

namespace corvane::embedded_pages {

std::string feed_table_module(const std::vector<FeedRow>& rows) {
  std::string out =
      "// Made from the desktop program's feed table (src/core/settings/feeds.hpp) by\n"
      "// corvane-feed-table-module; the build refuses a copy that differs. Change the\n"
      "// table there and run: build/src/embedded_pages/corvane-feed-table-module --write\n"
      "// ui/space/data/feed-table.js\n"
      "export const feedTable = Object.freeze([\n";
  for (const FeedRow& row : rows) {
    if (row.page.label.empty()) continue;
    const ordered_json entry{{"key", row.key},
                             {"label", row.page.label},
                             {"maxAge", row.page.max_age_seconds},
                             {"classification", row.page.classification},
                             {"agesByCheck", row.page.ages_by_check},
                             {"replayFresh", row.page.replay_fresh}};
    // JSON texts are JavaScript literals; the labels stay readable UTF-8.
    out += "  Object.freeze(" + entry.dump(-1, ' ', false, json::error_handler_t::strict) + "),\n";
  }
  out += "]);\n";
  return out;
}

}  // namespace corvane::embedded_pages
