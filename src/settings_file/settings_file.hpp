#pragma once
// Test builds only: the settings that end-to-end tests point at loopback
// servers, read from a JSON file with the keys of the settings sections.
#include <filesystem>

#include "core/result.hpp"
#include "core/settings.hpp"

namespace corvane::settings_file {

// Keys not given keep their built-in values; an unknown key or a value of the
// wrong kind is an error, so a mistyped test file does not go unnoticed.
Status apply_settings_file(const std::filesystem::path& file, Settings& settings);

}  // namespace corvane::settings_file
