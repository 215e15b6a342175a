#!/usr/bin/env bash
# Pulse memory store benchmark: run.sh BUILD_DIR. Prints ours / reference (below 1 is faster).
set -euo pipefail
build=${1:-build}
out=$(mktemp)
trap 'rm -f "$out"' EXIT
"$build/bench/pulse-memories/bench_pulse_memories" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
  --benchmark_format=json --benchmark_out="$out" --benchmark_out_format=json >/dev/null
/usr/bin/python3 - "$out" <<'PY'
import json, sys
b = {x["run_name"]: x for x in json.load(open(sys.argv[1]))["benchmarks"] if x.get("aggregate_name") == "median"}
ours = b["BM_SaveFullStore/min_time:1.000"]
ref = b["BM_ReferenceWriteAtomic/min_time:1.000"]
print(f"{'case':44} {'ours us':>9} {'ref us':>9} {'ratio':>6}")
print(f"{'save full store vs write_file_atomic (%d B)' % ref['bytes']:44} "
      f"{ours['real_time']:9.0f} {ref['real_time']:9.0f} {ours['real_time'] / ref['real_time']:6.2f}")
PY
