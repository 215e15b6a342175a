#pragma once
// The pages' feed module, ui/space/data/feed-table.js, made from the native
// feed table so the pages and the feed thread name the same feeds.
#include <string>
#include <vector>

#include "core/settings/feeds.hpp"

namespace corvane::embedded_pages {

// Where the module lies under ui/.
inline constexpr const char* kFeedTableModulePath = "space/data/feed-table.js";

// The module's text: one frozen object per row that carries a page label, in
// table order, with its key, label, age limit, classification and age rules.
std::string feed_table_module(const std::vector<FeedRow>& rows);

}  // namespace corvane::embedded_pages
