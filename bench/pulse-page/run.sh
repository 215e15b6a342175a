#!/usr/bin/env bash
# Pulse page frame benchmark: run.sh [BUILD_DIR]. Needs node, chromium and the npm packages.
# BENCH_ROUNDS (3) alternated rounds of BENCH_RUNS (2) runs of BENCH_SECONDS (4) per page.
set -euo pipefail
cd "$(dirname "$0")/../.."
out=$(mktemp)
trap 'rm -f "$out"' EXIT
node bench/pulse-page/frame_bench.mjs "$out"
/usr/bin/python3 bench/rounds.py --rows "$out"
