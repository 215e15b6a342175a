#!/usr/bin/env bash
# Space view frame benchmark: run.sh [BUILD_DIR]. The chromium leg needs node,
# chromium and the npm packages; the WebKitGTK leg the test build in BUILD_DIR
# and Xvfb (without them it prints "not run").
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
node bench/space-view/frame_bench.mjs
/usr/bin/python3 bench/space-view/webkit_bench.py "$build"
