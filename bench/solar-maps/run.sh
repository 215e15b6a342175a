#!/usr/bin/env bash
# Solar-image library beside numpy/scipy/OpenCV on the same 4096 x 4096 data, in
# BENCH_ROUNDS (5) alternated rounds; in each round every operation runs BENCH_RUNS
# (3) times on each side. Prints each operation's minimum and spread on both
# sides, the ratio of the minimums library / reference and its goal. The goals hold against OpenCV on one thread, like the library
# ("1 thr"); the row with all of OpenCV's threads is for scale.
set -euo pipefail
default_rounds=5 default_runs=3
source "$(dirname "$0")/../prologue.sh"
bench=$(built "$build/bench/solar-maps/solar_maps_bench")
/usr/bin/python3 "$here/reference.py" make "$work"
for round in $(seq "$rounds"); do
  "$bench" "$work" "$runs" > "$work/ours-$round.txt"
  /usr/bin/python3 "$here/reference.py" time "$work" "$runs" > "$work/reference-$round.txt"
done
/usr/bin/python3 - "$work" "$rounds" "$runs" "$here/.." <<'PY'
import sys
folder, rounds, runs = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
sys.path.insert(0, sys.argv[4])
from rounds import Row, print_table
def read(side):
    times = {}
    for r in range(1, rounds + 1):
        for line in open(f"{folder}/{side}-{r}.txt"):
            name, *values = line.split()
            times.setdefault(name, []).extend(float(v) for v in values)
    return times
ours, ref = read("ours"), read("reference")
threads = int(ref["threads"][0])
goals = {"dilate": 1.5, "erode": 1.5, "components": 1.0, "components-dense": 1.0}
rows = []
for key in ref:
    if key == "threads":
        continue
    base, label = key, "1 thr"
    if key.endswith("-all"):
        base, label = key[:-4], f"{threads} thr"
    elif key.endswith("-scipy"):
        base, label = key[:-6], "scipy"
    if base not in ours:
        continue
    rows.append(Row(f"{base} 4096^2", ours[base], label, ref[key], goals.get(base) if label == "1 thr" else None))
print_table(rows, f"{rounds} alternated rounds of {runs} runs per operation and side")
PY
