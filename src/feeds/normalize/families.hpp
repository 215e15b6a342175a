/*
 * Declares the functions that turn a provider's parsed document into the JSON the feeds keep, or
 * into an error. The key's route also supplies the SeriesKind or HoleSource that lets one function
 * serve several feeds.
 */
#pragma once
// One normaliser per provider family; normalize_feed picks one by key.
#include <cstdint>
#include <string_view>

#include "core/result.hpp"
#include "core/strict_json.hpp"

namespace corvane::feeds {

// Tells normalize_time_series which of the feeds "mag", "wind", "kp" and "xray" it is reading;
// "kp3h" has a function of its own.
enum class SeriesKind { Mag, Wind, Kp, Xray };
// The key "holes" selects Hek and "holesHv" selects Helioviewer.
enum class HoleSource { Hek, Helioviewer };

Result<json> normalize_time_series(SeriesKind kind, const JsonNode& document, std::uint64_t now);
Result<json> normalize_kp3h(const JsonNode& document, std::uint64_t now);
Result<json> normalize_enlil(const JsonNode& document, std::uint64_t now);

Result<json> normalize_scales(const JsonNode& document);
Result<json> normalize_alerts(const JsonNode& document, std::uint64_t now);
Result<json> normalize_forecast(const JsonNode& document, std::uint64_t now);
Result<json> normalize_regions(const JsonNode& document, std::uint64_t now);
Result<json> normalize_aurora(const JsonNode& document);

// Needs now to drop CMEs that started over seven days ago or in the future; the flare and model
// catalogues are cut by count alone.
Result<json> normalize_cmes(const JsonNode& document, std::uint64_t now);
Result<json> normalize_flares(const JsonNode& document);
Result<json> normalize_models(const JsonNode& document);
// One WSA-ENLIL run, as listed by "models" and inside CME records.
json model_run_record(const JsonNode& run);

Result<json> normalize_holes(HoleSource source, const JsonNode& document, std::uint64_t now);

}  // namespace corvane::feeds
