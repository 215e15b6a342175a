#pragma once
// The whole holemask run: options, output path, map and statistics images,
// binarisation, and the region-map file. Returns the exit code.

namespace holemask {

int holemaskMain(int argc, const char* const argv[]);

}  // namespace holemask
