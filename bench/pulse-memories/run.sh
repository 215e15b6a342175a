#!/usr/bin/env bash
# Pulse memory store benchmark: run.sh BUILD_DIR. Saving the full store beside
# write_file_atomic of as many bytes (below 1 is faster); each side its own
# process, in BENCH_ROUNDS (3) alternated rounds of BENCH_RUNS (2) runs.
set -euo pipefail
source "$(dirname "$0")/../prologue.sh"
bench=$(built "$build/bench/pulse-memories/bench_pulse_memories")
bytes=$("$bench" --benchmark_filter='^BM_ReferenceWriteAtomic' --benchmark_format=json --benchmark_min_time=0.01 |
  /usr/bin/python3 -c 'import json, sys; print(int(json.load(sys.stdin)["benchmarks"][0]["bytes"]))')
cat > "$work/plan.json" <<JSON
{"rounds": $rounds, "runs": $runs,
 "google-benchmark": {"program": "$bench", "names": ["SaveFullStore", "ReferenceWriteAtomic"]},
 "rows": [
  {"case": "save full store ($bytes B)", "ours": "SaveFullStore", "reference": "ReferenceWriteAtomic",
   "label": "write_file_atomic", "memory": false}]}
JSON
/usr/bin/python3 "$root/bench/rounds.py" "$work/plan.json"
