#pragma once
// A write past the file-size limit (`ulimit -f`) raises SIGXFSZ, which ends the
// process by default and leaves a short file behind. The tools ignore it before
// they write anything, so such a write fails with EFBIG and takes the path of a
// full disk: reported, the output left as it was, the documented exit code.
namespace console {

void ignoreFileSizeSignal();

}  // namespace console
