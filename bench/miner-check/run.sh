#!/usr/bin/env bash
# Runs the miner-check benchmark and prints ours / reference (below 1 is faster),
# and what the sealed copy adds to hashing alone.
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
print(f"{'case':40} {'ours ms':>9} {'ref ms':>9} {'ratio':>6}")
print(f"{'miner check 117 MB (copy + hash)':40} {ours:9.1f} {ref:9.1f} {ours / ref:6.2f}")
print(f"{'hashing alone (pread 64K)':40} {hashing:9.1f} {ref:9.1f} {hashing / ref:6.2f}")
print(f"{'sealed copy cost: check / hashing alone':40} {ours:9.1f} {hashing:9.1f} {ours / hashing:6.2f}")
PY
