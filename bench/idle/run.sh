#!/usr/bin/env bash
# The idle program: run.sh BUILD_DIR [SECONDS]. The test build, offline, every
# section opened once, then left alone; all its processes are counted. Run
# BENCH_RUNS (2) times, each a fresh program; the least and the spread are
# printed beside the figure measured at cc91f1d in the same set-up (0.70 % of
# a core), with the goal: under 1 % of a core.
set -euo pipefail
source "$(dirname "$0")/../prologue.sh"
seconds=${2:-${IDLE_SECONDS:-60}}
for run in $(seq "$runs"); do
  /usr/bin/python3 "$here/idle_bench.py" --program "$build/bin/corvane-desktop-testbuild" --seconds "$seconds" \
    --json "$work/run-$run.json"
done
/usr/bin/python3 - "$work" "$runs" "$seconds" > "$work/rows.json" <<'PY'
import json, sys
work, runs, seconds = sys.argv[1], int(sys.argv[2]), sys.argv[3]
percent = [json.load(open(f"{work}/run-{i}.json"))["percent"] for i in range(1, runs + 1)]
print(json.dumps({"note": f"{runs} runs of {seconds} s, each a fresh program", "rows": [
    {"case": "idle program, all processes (% of a core)", "ours": percent, "reference_label": "cc91f1d",
     "reference": [0.70], "limit": 1.0, "unit": "%"}]}))
PY
/usr/bin/python3 "$here/../rounds.py" --rows "$work/rows.json"
