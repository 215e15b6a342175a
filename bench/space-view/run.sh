#!/usr/bin/env bash
# Space view frame benchmark: run.sh [BUILD_DIR]. The chromium leg needs node,
# chromium and the npm packages; the WebKitGTK leg the test build in BUILD_DIR
# and Xvfb (without them it prints "not run").
# BENCH_ROUNDS, BENCH_RUNS, BENCH_SECONDS (a run), BENCH_HEAP_SECONDS, BENCH_ONLY=views,low,physical,film (chromium).
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
out=$(mktemp)
trap 'rm -f "$out"' EXIT
bash scripts/make-page-assets.sh > /dev/null
node bench/space-view/frame_bench.mjs "$out"
/usr/bin/python3 bench/rounds.py --rows "$out"
/usr/bin/python3 bench/space-view/webkit_bench.py "$build"
