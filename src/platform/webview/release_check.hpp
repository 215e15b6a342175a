#pragma once
// WebKit objects are taken and released on the main thread only. The bridge
// reports each release here; the test build makes a release off the main
// thread end the program at once, so the end-to-end test sees the fault
// where it happens. Elsewhere such a release is only counted.
#include <cstdint>

namespace corvane::platform {

// Called once by the test build before the loop runs.
void abort_on_release_off_main();

// Reports the release of a WebKit object (named for the message).
void note_webkit_release(const char* what);

// How many releases happened off the main thread so far.
std::uint64_t releases_off_main();

}  // namespace corvane::platform
