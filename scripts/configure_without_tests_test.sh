#!/usr/bin/env bash
# A build without tests needs no test package: the tree configures with
# GoogleTest out of reach, as a distribution builds it.
set -euo pipefail
source_dir="$1"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
if ! cmake -S "$source_dir" -B "$scratch" -DBUILD_TESTING=OFF -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
     > "$scratch.log" 2>&1; then
  cat "$scratch.log"; rm -f "$scratch.log"
  echo "FAIL the tree configures without tests and without GoogleTest"
  exit 1
fi
rm -f "$scratch.log"
if grep -q '^GTest_DIR:' "$scratch/CMakeCache.txt" || grep -rq 'gtest' "$scratch/CMakeFiles/Makefile2"; then
  echo "FAIL a build without tests looks GoogleTest up or builds against it"
  exit 1
fi
echo "ok   the tree configures without tests and without GoogleTest"
