#!/usr/bin/env bash
# Runs the benchmarks, bench/*/run.sh BUILD_DIR each (or only the NAMEs given),
# and ends with one table of every row they gave, side by side from this run,
# with the minutes each took; the table is also written to
# BUILD_DIR/bench-summary.md. A benchmark that fails is listed as failed and
# the others still run; the exit status is then 1.
# run-benchmarks.sh [BUILD_DIR [NAME...]]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
shift || true
names=("$@")
if [ ${#names[@]} -eq 0 ]; then
  for s in bench/*/run.sh; do [ -e "$s" ] && names+=("$(basename "$(dirname "$s")")"); done
fi
mkdir -p "$build"
export BENCH_SUMMARY="$build/bench-summary.jsonl"
times="$build/bench-times.tsv"
: > "$BENCH_SUMMARY"
: > "$times"
failed=0
for name in "${names[@]}"; do
  [ -e "bench/$name/run.sh" ] || { echo "no benchmark bench/$name"; exit 2; }
  echo "== bench/$name/run.sh"
  start=$(date +%s%N)
  status=0
  BENCH_NAME=$name bash "bench/$name/run.sh" "$build" || status=$?
  printf '%s\t%s\t%s\n' "$name" "$(awk -v a="$start" -v b="$(date +%s%N)" 'BEGIN { printf "%.1f", (b - a) / 1e9 }')" \
    "$status" >> "$times"
  [ "$status" -eq 0 ] || failed=1
done
/usr/bin/python3 bench/rounds.py --summary "$BENCH_SUMMARY" "$times" "$build/bench-summary.md"
echo "summary: $build/bench-summary.md"
exit "$failed"
