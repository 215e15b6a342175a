#!/usr/bin/env bash
# Runs the solar-image benchmark and its scipy/OpenCV reference on the same
# inputs, in BENCH_ROUNDS (5) alternated rounds; in each round every case runs
# BENCH_RUNS (3) times on each side and gives its median. Prints each case's
# median times and the median of the per-round ratios (ours / reference; below
# 1 is faster) with its goal. "opencv 1 thr" is OpenCV held to one thread like the
# library; the other OpenCV column uses all of its threads, for scale.
set -euo pipefail
build=${1:-build}
rounds=${BENCH_ROUNDS:-5}
runs=${BENCH_RUNS:-3}
here=$(cd "$(dirname "$0")" && pwd)
bench="$build/bench/solar-image/solarimage_bench"
[ -x "$bench" ] || { echo "missing $bench (build first)"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$bench" --write-inputs="$work"
# Rounds alternate the two sides so that a busy machine weighs on both alike;
# the same number of runs on both sides.
for round in $(seq "$rounds"); do
  "$bench" --benchmark_repetitions="$runs" --benchmark_report_aggregates_only=true \
    --benchmark_out="$work/ours-$round.json" --benchmark_out_format=json >/dev/null 2>"$work/bench.log" ||
    { cat "$work/bench.log"; exit 1; }
  /usr/bin/python3 "$here/reference.py" "$work" "$runs" >"$work/reference-$round.json"
done

/usr/bin/python3 - "$work" "$rounds" "$runs" <<'PY'
import json, statistics, sys
folder, runs = sys.argv[1], int(sys.argv[2])
rounds = []
for r in range(1, runs + 1):
    ours = {b["run_name"].replace("/iterations:1", ""): b["real_time"]
            for b in json.load(open(f"{folder}/ours-{r}.json"))["benchmarks"] if b.get("aggregate_name") == "median"}
    rounds.append((ours, json.load(open(f"{folder}/reference-{r}.json"))))
ref0 = rounds[0][1]
labels = {"opencv1": "opencv 1 thr", "opencvN": f"opencv {ref0['threads']} thr", "scipy": "scipy",
          "numpy": "numpy", "raw": "raw CFITSIO"}
# Goals of ours / reference; None where the reference only gives a scale.
def goal(name, n, r):
    if r == "raw": return 1.05
    if r == "scipy": return 1.0
    if r == "opencv1" and n == 4096 and name in ("smoothing", "interpolation", "transform"): return 1.2
    return None
cases = []
for n in (1024, 4096):
    for op in ("Write", "Read"):
        cases.append((f"Rice {op.lower()}", n, "raw", f"BM_FitsFile{op}Rice/{n}", ("ours", f"BM_RawCfitsio{op}Rice/{n}")))
    for name, key, refs in (("smoothing", "BM_BinomialSmoothing", ("scipy", "opencv1", "opencvN")),
                            ("interpolation", "BM_BilinearInterpolation", ("scipy", "opencv1", "opencvN")),
                            ("transform", "BM_Transform", ("scipy", "opencv1", "opencvN")),
                            ("median", "BM_Median", ("numpy",))):
        for r in refs:
            cases.append((name, n, r, f"{key}/{n}", ("reference", f"{name}/{n}/{r}")))
print(f"{runs} alternated rounds of {sys.argv[3]} runs per case and side; times are medians, the ratio is the"
      " median of the per-round ratios; milliseconds")
print(f"{'case':22} {'ours ms':>9} {'reference':>14} {'ref ms':>9} {'ratio':>6} {'goal':>7}  result")
for name, n, r, key, (side, refkey) in cases:
    a = [ours[key] for ours, _ in rounds]
    b = [(ours if side == "ours" else ref)[refkey] for ours, ref in rounds]
    ratio = statistics.median(x / y for x, y in zip(a, b))
    g = goal(name, n, r)
    verdict = "-" if g is None else ("met" if ratio <= g else "MISSED")
    gtext = "-" if g is None else f"<= {g:.2f}"
    print(f"{name + f' {n}^2':22} {statistics.median(a):9.2f} {labels[r]:>14} {statistics.median(b):9.2f} "
          f"{ratio:6.2f} {gtext:>7}  {verdict}")
PY
