#!/usr/bin/env bash
# Space view frame benchmark: run.sh [BUILD_DIR]. Needs node, chromium and the npm packages.
set -euo pipefail
cd "$(dirname "$0")/../.."
node bench/space-view/frame_bench.mjs
