/*
 * Turns a JSON country list into the cell lists the aurora rule searches, refusing the whole
 * document at the first defect instead of dropping single countries. The built-in text goes
 * through the same checks once, on first use, and the result is then shared for the life of the
 * process.
 */
#include "aurora_notifications/geography.hpp"

#include <cstdio>
#include <cstdlib>
#include <set>

#include "core/strict_json.hpp"

namespace corvane::aurora_notifications {

// A const at namespace scope has internal linkage by default; extern lets this name refer to a
// definition in another source file.
extern const std::string_view kGeographyText;

namespace {

bool is_code(const json& v) {
  if (!v.is_string()) return false;
  const std::string& s = v.get_ref<const std::string&>();
  return s.size() == 2 && s[0] >= 'A' && s[0] <= 'Z' && s[1] >= 'A' && s[1] <= 'Z';
}

}  // namespace

Result<Geography> parse_geography(std::string_view text) {
  auto document = parse_strict_json(text);
  if (!document) return fail("Geography is not JSON: " + document.error());
  if (!document->is_object() || !document->contains("countries") || !(*document)["countries"].is_array())
    return fail("Geography has no country list");
  Geography out;
  std::set<std::string> codes;
  for (const json& c : (*document)["countries"]) {
    // The object test must come first, since value() throws on other types. A missing key yields
    // null and so fails its type test.
    if (!c.is_object() || !is_code(c.value("code", json())) || !c.value("name", json()).is_string() ||
        !c.value("cells", json()).is_array())
      return fail("Geography has a malformed country");
    Country country{c["code"].get<std::string>(), c["name"].get<std::string>(), {}};
    if (!codes.insert(country.code).second) return fail("Geography repeats the code " + country.code);
    for (const json& cell : c["cells"]) {
      // The unsigned test rejects negative and fractional numbers before the conversion to an
      // integer.
      if (!cell.is_number_unsigned() || cell.get<std::uint64_t>() >= kGridCells)
        return fail("Geography has a cell outside the grid in " + country.code);
      country.cells.push_back(static_cast<std::uint32_t>(cell.get<std::uint64_t>()));
    }
    out.push_back(std::move(country));
  }
  return out;
}

std::string_view geography_text() { return kGeographyText; }

const Geography& load_geography() {
  // Initialisation of a local static is thread-safe, so concurrent first callers parse once.
  static const Geography countries = [] {
    auto parsed = parse_geography(kGeographyText);
    if (!parsed) {
      // Built in and checked by the tests: reaching this is a broken build.
      std::fprintf(stderr, "corvane: the built-in geography does not parse: %s\n", parsed.error().c_str());
      std::abort();
    }
    return std::move(*parsed);
  }();
  return countries;
}

}  // namespace corvane::aurora_notifications
