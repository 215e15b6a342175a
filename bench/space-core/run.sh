#!/usr/bin/env bash
# Space view core benchmark: run.sh [BUILD_DIR]. Needs node and the npm packages.
# BENCH_ROUNDS (3) alternated rounds of BENCH_RUNS (2) runs of each side.
set -euo pipefail
cd "$(dirname "$0")/../.."
out=$(mktemp)
trap 'rm -f "$out"' EXIT
node --import ./tests/pages/vendor-loader.mjs bench/space-core/replay_bench.mjs "$out"
/usr/bin/python3 bench/rounds.py --rows "$out"
