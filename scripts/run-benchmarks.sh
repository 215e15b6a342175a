#!/usr/bin/env bash
# Runs every benchmark script in bench/*/run.sh with the build folder as argument.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
for s in bench/*/run.sh; do
  [ -e "$s" ] || continue
  echo "== $s"
  bash "$s" "$build"
done
