#!/usr/bin/env bash
# Feed engine benchmark: run.sh BUILD_DIR
set -euo pipefail
"$1/bench/feed-engine/bench_feed_engine" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
