#!/usr/bin/env bash
# Runs the page tests: node's test runner over every *.test.mjs under ui/ and tests/pages/.
set -euo pipefail
cd "$(dirname "$0")/.."
# The assets the pages read from the build, made here so the page tests need no build.
bash scripts/make-page-assets.sh
mapfile -t files < <(find ui tests/pages -name '*.test.mjs' 2>/dev/null | sort)
if ((${#files[@]} == 0)); then
  echo "No page tests yet."
  exit 0
fi
# Each browser test file starts its own chromium with software GL: a few at a time.
node --import ./tests/pages/vendor-loader.mjs --test --test-concurrency="${PAGE_TEST_JOBS:-2}" "${files[@]}"
