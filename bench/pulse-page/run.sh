#!/usr/bin/env bash
# Pulse page frame benchmark: run.sh [BUILD_DIR]. Needs node, chromium and the npm packages.
set -euo pipefail
cd "$(dirname "$0")/../.."
node bench/pulse-page/frame_bench.mjs
