#pragma once
// The primary header of "segmentation.fits" must show a complete
// classification: four class centres (CLSCTRnn cards), each two finite,
// non-negative numbers, before holemask may read the map.
#include <filesystem>

#include "core/result.hpp"

namespace corvane::coronal_local {

Status check_segmentation_output(const std::filesystem::path& path);

}  // namespace corvane::coronal_local
