#!/usr/bin/env bash
# Runs the miner-check benchmark and prints ours / reference (below 1 is faster).
set -euo pipefail
build=${1:-build}
bench="$build/bench/miner-check/miner_check_bench"
out=$(mktemp)
trap 'rm -f "$out"' EXIT
"$bench" --benchmark_format=json --benchmark_out="$out" --benchmark_out_format=json >/dev/null
/usr/bin/python3 - "$out" <<'PY'
import json, sys
b = {x["name"]: x["real_time"] for x in json.load(open(sys.argv[1]))["benchmarks"]}
ours, ref = b["BM_OpenVerifiedMiner/min_time:2.000"], b["BM_ReferenceReadAllSha256/min_time:2.000"]
print(f"{'case':32} {'ours ms':>9} {'ref ms':>9} {'ratio':>6}")
print(f"{'miner check 117 MB (pread 64K)':32} {ours:9.1f} {ref:9.1f} {ours / ref:6.2f}")
PY
