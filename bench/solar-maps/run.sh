#!/usr/bin/env bash
# Solar-image library beside numpy/scipy/OpenCV on the same 4096 x 4096 data, in
# BENCH_ROUNDS (5) alternated rounds; in each round every operation runs BENCH_RUNS
# (3) times on each side and gives its median. Prints each
# operation's median times, the median of the per-round ratios library / reference
# and its goal. The goals hold against OpenCV on one thread, like the library
# ("1 thr"); the row with all of OpenCV's threads is for scale.
set -euo pipefail
build=${1:-build}
rounds=${BENCH_ROUNDS:-5}
runs=${BENCH_RUNS:-3}
here=$(cd "$(dirname "$0")" && pwd)
bench="$build/bench/solar-maps/solar_maps_bench"
[ -x "$bench" ] || { echo "missing $bench (build first)"; exit 1; }
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
/usr/bin/python3 "$here/reference.py" make "$data"
for round in $(seq "$rounds"); do
  "$bench" "$data" "$runs" > "$data/ours-$round.txt"
  /usr/bin/python3 "$here/reference.py" time "$data" "$runs" > "$data/reference-$round.txt"
done
/usr/bin/python3 - "$data" "$rounds" "$runs" <<'PY'
import statistics, sys
folder, runs = sys.argv[1], int(sys.argv[2])
def read(path):
    return {k: float(v) for k, v in (line.split() for line in open(path))}
rounds = [(read(f"{folder}/ours-{r}.txt"), read(f"{folder}/reference-{r}.txt")) for r in range(1, runs + 1)]
threads = int(rounds[0][1]["threads"])
goals = {"dilate": 1.5, "erode": 1.5, "components": 1.0}
print(f"{runs} alternated rounds of {sys.argv[3]} runs per operation and side; times are medians, the ratio is"
      " the median of the per-round ratios; seconds")
print(f"{'operation (4096x4096)':30} {'library s':>10} {'reference s':>12} {'ratio':>6} {'goal':>7}  result")
for key in rounds[0][1]:
    if key == "threads":
        continue
    base, label = key, "1 thr"
    if key.endswith("-all"):
        base, label = key[:-4], f"{threads} thr"
    elif key.endswith("-scipy"):
        base, label = key[:-6], "scipy"
    if base not in rounds[0][0]:
        continue
    a = [ours[base] for ours, _ in rounds]
    b = [ref[key] for _, ref in rounds]
    ratio = statistics.median(x / y for x, y in zip(a, b))
    g = goals.get(base) if label == "1 thr" else None
    verdict = "-" if g is None else ("met" if ratio <= g else "MISSED")
    gtext = "-" if g is None else f"<= {g:.1f}"
    print(f"{base + ' (' + label + ')':30} {statistics.median(a):10.4f} {statistics.median(b):12.4f} "
          f"{ratio:6.2f} {gtext:>7}  {verdict}")
PY
