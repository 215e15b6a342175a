#!/usr/bin/env bash
# Runs the page tests: node's test runner over every *.test.mjs under ui/ and tests/pages/.
set -euo pipefail
cd "$(dirname "$0")/.."
# The pages read the world map that the build makes; make it here too, so the
# page tests need no build.
node scripts/make-world-data.mjs --world-map ui/pulse/assets/world-map.json
mapfile -t files < <(find ui tests/pages -name '*.test.mjs' 2>/dev/null | sort)
if ((${#files[@]} == 0)); then
  echo "No page tests yet."
  exit 0
fi
node --test "${files[@]}"
