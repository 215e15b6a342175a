#pragma once
// One run of holetrace: AIA image, HMI magnetogram, region map and an optional
// output path in; "result.json" on the standard output or in that path out.
// The exit code is the only signal of the outcome; the error stream carries
// the library's messages.

#include <string>
#include <vector>

namespace holetrace {

namespace exitcode {
inline constexpr int ok = 0;
inline constexpr int failure = 1;      // the library's own (no solar radius) and uncaught errors
inline constexpr int usage = 2;        // an unknown option, or neither 3 nor 4 arguments
inline constexpr int input = 3;        // an input missing, not a FITS image, not good, without pixels (not 2-D), or a label image of another size
inline constexpr int regionTable = 5;  // "Regions" unreadable
inline constexpr int chainCodes = 6;   // a region's chain-code columns unreadable
inline constexpr int output = 7;       // output path not writable, no regular file, naming an input, or a write failed
}  // namespace exitcode

// args are the positional arguments without the program name. Throws what the
// library throws for an input that lacks QUALITY.
int runRegionExtractor(const std::vector<std::string>& args);

}  // namespace holetrace
