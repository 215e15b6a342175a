#!/usr/bin/env bash
# Builds a copy of the source tree mounted read-only, out of tree, as a
# distribution builds it, and checks that nothing in the copy changed.
# The read-only bind needs a mount namespace (root, or unprivileged user
# namespaces); without one the copy is only made unwritable with chmod, which
# does not stop root, so the check after the build (find -newer) decides.
# usage: scripts/check-read-only-build.sh [JOBS]
set -euo pipefail
src="$(cd "$(dirname "$0")/.." && pwd)"
jobs="${1:-$(nproc)}"
scratch="$(mktemp -d)"
trap 'chmod -R u+w "$scratch" 2>/dev/null || true; rm -rf "$scratch"' EXIT
mkdir "$scratch/copy" "$scratch/ro"
# The files git knows, as they are in the work tree, and the page packages.
(cd "$src" && git ls-files -z --cached --others --exclude-standard | grep -zv '^node_modules$' |
  xargs -0 cp -a --parents -t "$scratch/copy")
cp -a "$(readlink -f "$src/node_modules")" "$scratch/copy/node_modules"
touch "$scratch/stamp"
sleep 1
chmod -R a-w "$scratch/copy"
configure=(cmake -S "$scratch/ro" -B "$scratch/build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
           -DCORVANE_BUILD_BENCH=OFF)
build=(cmake --build "$scratch/build" -j "$jobs")
if unshare -m true 2>/dev/null; then
  echo "building the copy under a read-only bind mount"
  cat > "$scratch/inner.sh" <<INNER
set -euo pipefail
mount --bind "$scratch/copy" "$scratch/ro"
mount -o remount,bind,ro "$scratch/ro"
if touch "$scratch/ro/probe" 2>/dev/null; then echo "the bind mount is writable"; exit 1; fi
${configure[*]}
${build[*]}
INNER
  runner=(unshare -m bash "$scratch/inner.sh")
else
  echo "no mount namespace: building the copy made unwritable with chmod"
  rmdir "$scratch/ro" && ln -s "$scratch/copy" "$scratch/ro"
  runner=(bash -c "${configure[*]} && ${build[*]}")
fi
if ! "${runner[@]}" > "$scratch/build.log" 2>&1; then
  grep -E -m 10 'EROFS|Read-only|Permission denied|error:|Error [0-9]' "$scratch/build.log" || tail -30 "$scratch/build.log"
  echo "FAIL the read-only copy builds"
  exit 1
fi
changed="$(find "$scratch/copy" -newer "$scratch/stamp" | head -20)"
if [ -n "$changed" ]; then
  echo "$changed"
  echo "FAIL the build left the source tree as it was"
  exit 1
fi
echo "ok   a read-only copy of the source tree builds and stays unchanged"
