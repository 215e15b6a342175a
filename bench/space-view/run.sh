#!/usr/bin/env bash
# Space view frame benchmark: run.sh [BUILD_DIR]. Needs node, chromium and the npm packages.
# BENCH_ROUNDS, BENCH_SECONDS (a view), BENCH_HEAP_SECONDS, BENCH_ONLY=views,low,physical,film.
set -euo pipefail
cd "$(dirname "$0")/../.."
bash scripts/make-page-assets.sh > /dev/null
node bench/space-view/frame_bench.mjs
