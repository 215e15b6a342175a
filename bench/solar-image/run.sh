#!/usr/bin/env bash
# Runs the solar-image benchmark and its scipy/OpenCV reference on the same
# inputs, in BENCH_ROUNDS (5) alternated rounds; in each round every case runs
# BENCH_RUNS (3) times on each side. Prints each case's minimum and spread on
# both sides and the ratio of the minimums (ours / reference; below 1 is
# faster) with its goal. "opencv 1 thr" is OpenCV held to one thread like the
# library; the other OpenCV column uses all of its threads, for scale.
set -euo pipefail
default_rounds=5 default_runs=3
source "$(dirname "$0")/../prologue.sh"
bench=$(built "$build/bench/solar-image/solarimage_bench")

"$bench" --write-inputs="$work"
# Rounds alternate the two sides so that a busy machine weighs on both alike;
# the same number of runs on both sides. Within a round the FITS cases
# alternate ours and raw CFITSIO run by run, the side that starts turning.
for round in $(seq "$rounds"); do
  "$bench" --runs="$runs" --round="$round" \
    --benchmark_out="$work/ours-$round.json" --benchmark_out_format=json >/dev/null 2>"$work/bench.log" ||
    { cat "$work/bench.log"; exit 1; }
  /usr/bin/python3 "$here/reference.py" "$work" "$runs" >"$work/reference-$round.json"
done

/usr/bin/python3 - "$work" "$rounds" "$runs" "$here/.." <<'PY'
import json, sys
folder, rounds, runs = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
sys.path.insert(0, sys.argv[4])
from rounds import Row, print_table
ours, ref = {}, {}
for r in range(1, rounds + 1):
    for b in json.load(open(f"{folder}/ours-{r}.json"))["benchmarks"]:
        if b.get("run_type") == "iteration":
            ours.setdefault(b["run_name"].replace("/iterations:1", ""), []).append(b["real_time"] / 1000)
    for key, value in json.load(open(f"{folder}/reference-{r}.json")).items():
        if key != "threads":
            ref.setdefault(key, []).extend(v / 1000 for v in value)
threads = json.load(open(f"{folder}/reference-1.json"))["threads"]
labels = {"opencv1": "opencv 1 thr", "opencvN": f"opencv {threads} thr", "scipy": "scipy",
          "numpy": "numpy", "raw": "raw CFITSIO"}
# Goals of ours / reference; None where the reference only gives a scale.
def goal(name, n, r):
    if r == "raw": return 1.05
    if r in ("scipy", "numpy"): return 1.0
    if r == "opencv1" and n == 4096 and name in ("smoothing", "interpolation", "transform"): return 1.2
    return None
rows = []
for n in (1024, 4096):
    for op in ("Write", "Read"):
        rows.append(Row(f"Rice {op.lower()} {n}^2", ours[f"BM_FitsFile{op}Rice/{n}"], labels["raw"],
                        ours[f"BM_RawCfitsio{op}Rice/{n}"], goal("", n, "raw")))
    for name, key, refs in (("smoothing", "BM_BinomialSmoothing", ("scipy", "opencv1", "opencvN")),
                            ("interpolation", "BM_BilinearInterpolation", ("scipy", "opencv1", "opencvN")),
                            ("transform", "BM_Transform", ("scipy", "opencv1", "opencvN")),
                            ("median", "BM_Median", ("numpy",))):
        for r in refs:
            rows.append(Row(f"{name} {n}^2", ours[f"{key}/{n}"], labels[r], ref[f"{name}/{n}/{r}"], goal(name, n, r)))
print_table(rows, f"{rounds} alternated rounds of {runs} runs per case and side")
PY
