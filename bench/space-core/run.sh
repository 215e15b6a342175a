#!/usr/bin/env bash
# Space view core benchmark: run.sh [BUILD_DIR]. Needs node and the npm packages.
set -euo pipefail
cd "$(dirname "$0")/../.."
node --import ./tests/pages/vendor-loader.mjs bench/space-core/replay_bench.mjs
