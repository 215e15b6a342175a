#!/usr/bin/env bash
# Runs the solar-image benchmark and its scipy/OpenCV reference on the same
# inputs, then prints each case as a ratio (ours / reference; below 1 is faster).
set -euo pipefail
build=${1:-build}
here=$(cd "$(dirname "$0")" && pwd)
bench="$build/bench/solar-image/solarimage_bench"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$bench" --write-inputs="$work"
"$bench" --benchmark_format=json --benchmark_out="$work/ours.json" --benchmark_out_format=json >/dev/null
/usr/bin/python3 "$here/reference.py" "$work" >"$work/reference.json"

/usr/bin/python3 - "$work/ours.json" "$work/reference.json" <<'PY'
import json, sys
ours = {b["name"]: b["real_time"] for b in json.load(open(sys.argv[1]))["benchmarks"]}
ref = json.load(open(sys.argv[2]))
rows = []
for n in (1024, 4096):
    for op in ("Write", "Read"):
        a, b = ours[f"BM_FitsFile{op}Rice/{n}"], ours[f"BM_RawCfitsio{op}Rice/{n}"]
        rows.append((f"Rice {op.lower()} {n}^2", a, "raw CFITSIO", b))
    for name, key, refs in (("smoothing", "BM_BinomialSmoothing", ("scipy", "opencv")),
                            ("interpolation", "BM_BilinearInterpolation", ("scipy", "opencv")),
                            ("transform", "BM_Transform", ("scipy", "opencv")),
                            ("median", "BM_Median", ("numpy",))):
        for r in refs:
            rows.append((f"{name} {n}^2", ours[f"{key}/{n}"], r, ref[f"{name}/{n}/{r}"]))
print(f"{'case':24} {'ours ms':>10} {'reference':>12} {'ref ms':>10} {'ratio':>7}")
for case, a, r, b in rows:
    print(f"{case:24} {a:10.2f} {r:>12} {b:10.2f} {a / b:7.2f}")
PY
