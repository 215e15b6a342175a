/*
 * Sends a document to the normaliser for its feed key, after refusing unknown keys and nesting
 * that is too deep. Both normalize_feed overloads use one route table; the json overload converts
 * its document to a node tree and passes it to the JsonNode overload, which makes the call. Depth
 * is measured before any step that recurses, so a very deep document yields an error instead of
 * exhausting the call stack.
 */
#include "feeds/normalize/feed.hpp"

#include <utility>
#include <vector>

#include "feeds/normalize/families.hpp"

namespace corvane::feeds {

namespace {

// The deepest nesting of arrays and objects, counted on a stack rather than
// by recursion, and given up once past the limit.
template <typename Node, typename EachChild>
std::size_t depth_of(const Node& value, std::size_t limit, EachChild each_child) {
  // A plain value has depth 0, an empty array 1, and an object holding an array 2.
  std::size_t deepest = 0;
  // Holds pointers into value, which must stay unchanged during the walk. Each depth is that of
  // the enclosing containers, so the node itself is added after popping.
  std::vector<std::pair<const Node*, std::size_t>> stack{{&value, 0}};
  while (!stack.empty()) {
    auto [node, depth] = stack.back();
    stack.pop_back();
    if (!node->is_structured()) continue;
    ++depth;
    if (depth > deepest) deepest = depth;
    // Depth grows by one per level, so on giving up the result is limit + 1 and not the true
    // depth. Callers can only test whether it exceeds the limit.
    if (deepest > limit) break;
    each_child(*node, [&stack, depth = depth](const Node& child) {
      if (child.is_structured()) stack.emplace_back(&child, depth);
    });
  }
  return deepest;
}

}  // namespace

std::size_t json_depth(const json& value, std::size_t limit) {
  return depth_of(value, limit, [](const json& node, const auto& visit) {
    for (const json& child : node) visit(child);
  });
}

// Visits items and members alike, so the walk need not ask whether a node is an array or an
// object.
std::size_t json_depth(const JsonNode& value, std::size_t limit) {
  return depth_of(value, limit, [](const JsonNode& node, const auto& visit) {
    for (const JsonNode& item : node.items()) visit(item);
    for (const JsonMember& m : node.members()) visit(m.value);
  });
}

namespace {

// No route carries Unknown; its switch case ends in the same error as a missing key.
enum class Family { Unknown, Series, Kp3h, Enlil, Scales, Alerts, Forecast, Regions, Aurora, Cme, Flare, Models, Holes };
// The series field is read only for Family::Series and holes only for Family::Holes. Other rows
// hold filler there, so Kp in the "enlil" row has no effect.
struct Route {
  std::string_view key;
  Family family;
  SeriesKind series;
  HoleSource holes;
};

// Matches the whole key exactly and returns a pointer into a static table, or null. A new feed
// needs a row here, and a new family also needs a case in the switch of normalize_feed.
const Route* route_of(std::string_view key) {
  static constexpr Route kRoutes[] = {
      {"mag", Family::Series, SeriesKind::Mag, HoleSource::Hek},
      {"wind", Family::Series, SeriesKind::Wind, HoleSource::Hek},
      {"kp", Family::Series, SeriesKind::Kp, HoleSource::Hek},
      {"xray", Family::Series, SeriesKind::Xray, HoleSource::Hek},
      {"kp3h", Family::Kp3h, SeriesKind::Kp, HoleSource::Hek},
      {"enlil", Family::Enlil, SeriesKind::Kp, HoleSource::Hek},
      {"scales", Family::Scales, SeriesKind::Kp, HoleSource::Hek},
      {"alerts", Family::Alerts, SeriesKind::Kp, HoleSource::Hek},
      {"forecast", Family::Forecast, SeriesKind::Kp, HoleSource::Hek},
      {"regions", Family::Regions, SeriesKind::Kp, HoleSource::Hek},
      {"aurora", Family::Aurora, SeriesKind::Kp, HoleSource::Hek},
      {"cme", Family::Cme, SeriesKind::Kp, HoleSource::Hek},
      {"flare", Family::Flare, SeriesKind::Kp, HoleSource::Hek},
      {"models", Family::Models, SeriesKind::Kp, HoleSource::Hek},
      {"holes", Family::Holes, SeriesKind::Kp, HoleSource::Hek},
      {"holesHv", Family::Holes, SeriesKind::Kp, HoleSource::Helioviewer},
  };
  for (const Route& r : kRoutes)
    if (r.key == key) return &r;
  return nullptr;
}

}  // namespace

Result<json> normalize_feed(std::string_view key, const json& document, std::uint64_t now) {
  // Looked up before the depth check so that an unknown key is reported without walking the
  // document.
  if (route_of(key) == nullptr) return fail("Unknown feed");
  // The copy into a tree recurses, so the depth is checked on this side first.
  if (json_depth(document, kMaxDocumentDepth) > kMaxDocumentDepth) return fail("Invalid provider JSON");
  // The temporary tree lives until the full expression ends, so its root stays valid throughout
  // the call. The second overload repeats the lookup and the depth check because it can also be
  // called directly.
  return normalize_feed(key, tree_of(document).root(), now);
}

Result<json> normalize_feed(std::string_view key, const JsonNode& document, std::uint64_t now) {
  const Route* route = route_of(key);
  if (route == nullptr) return fail("Unknown feed");

  // Copying a member that holds a very deep subtree would recurse without bound.
  if (json_depth(document, kMaxDocumentDepth) > kMaxDocumentDepth) return fail("Invalid provider JSON");

  switch (route->family) {
    case Family::Series: return normalize_time_series(route->series, document, now);
    case Family::Kp3h: return normalize_kp3h(document, now);
    case Family::Enlil: return normalize_enlil(document, now);
    case Family::Scales: return normalize_scales(document);
    case Family::Alerts: return normalize_alerts(document, now);
    case Family::Forecast: return normalize_forecast(document, now);
    case Family::Regions: return normalize_regions(document, now);
    case Family::Aurora: return normalize_aurora(document);
    case Family::Cme: return normalize_cmes(document, now);
    case Family::Flare: return normalize_flares(document);
    case Family::Models: return normalize_models(document);
    case Family::Holes: return normalize_holes(route->holes, document, now);
    case Family::Unknown: break;
  }
  return fail("Unknown feed");
}

}  // namespace corvane::feeds
