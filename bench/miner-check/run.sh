#!/usr/bin/env bash
# Runs the miner-check benchmark and prints ours / reference (below 1 is faster)
# with the goal, and what the sealed copy adds to hashing alone.
set -euo pipefail
build=${1:-build}
bench="$build/bench/miner-check/miner_check_bench"
out=$(mktemp)
trap 'rm -f "$out"' EXIT
"$bench" --benchmark_format=json --benchmark_out="$out" --benchmark_out_format=json >/dev/null
/usr/bin/python3 - "$out" <<'PY'
import json, sys
b = {x["name"]: x["real_time"] for x in json.load(open(sys.argv[1]))["benchmarks"]}
ours, hashing, ref = (b[f"BM_{n}/min_time:2.000"] for n in ("OpenVerifiedMiner", "HashOnly", "ReferenceReadAllSha256"))
# Goals: hashing by 64 KiB preads costs no more than one read of the whole file
# and a one-shot SHA-256; the other rows are for scale ("-").
rows = (("miner check 117 MB (copy + hash)", ours, ref, None),
        ("hashing alone (pread 64K)", hashing, ref, 1.05),
        ("sealed copy cost: check / hashing alone", ours, hashing, None))
print(f"{'case':40} {'ours ms':>9} {'ref ms':>9} {'ratio':>6} {'goal':>7}  result")
for name, a, r, goal in rows:
    ratio = a / r
    g = "-" if goal is None else f"<= {goal:.2f}"
    verdict = "-" if goal is None else ("met" if ratio <= goal else "MISSED")
    print(f"{name:40} {a:9.1f} {r:9.1f} {ratio:6.2f} {g:>7}  {verdict}")
PY
