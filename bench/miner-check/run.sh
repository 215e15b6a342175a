#!/usr/bin/env bash
# Miner check benchmark: run.sh BUILD_DIR. Ours / reference (below 1 is faster)
# with the goal, and what the sealed copy adds to hashing alone. Every case is
# its own process, in BENCH_ROUNDS (3) alternated rounds of BENCH_RUNS (2) runs.
set -euo pipefail
build=${1:-build}
rounds=${BENCH_ROUNDS:-3}
runs=${BENCH_RUNS:-2}
root=$(cd "$(dirname "$0")/../.." && pwd)
bench="$build/bench/miner-check/miner_check_bench"
[ -x "$bench" ] || { echo "missing $bench (build first)"; exit 1; }
bench=$(cd "$(dirname "$bench")" && pwd)/$(basename "$bench")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
commands=""
for name in OpenVerifiedMiner HashOnly ReferenceReadAllSha256; do
  commands+="\"$name\": {\"argv\": [\"$bench\", \"--benchmark_filter=^BM_$name(/.*)?\$\", \"--benchmark_format=json\"],
    \"report\": \"google-benchmark\"},"
done
# Goal: hashing by 64 KiB preads costs no more than one read of the whole file
# and a one-shot SHA-256; the other rows are for scale.
cat > "$work/plan.json" <<JSON
{"rounds": $rounds, "runs": $runs, "commands": {${commands%,}}, "rows": [
  {"case": "miner check 117 MB (copy + hash)", "ours": "OpenVerifiedMiner", "reference": "ReferenceReadAllSha256",
   "label": "read all + SHA-256", "memory": false},
  {"case": "hashing alone (pread 64K)", "ours": "HashOnly", "reference": "ReferenceReadAllSha256",
   "label": "read all + SHA-256", "goal": 1.05, "memory": false},
  {"case": "sealed copy cost: check / hashing alone", "ours": "OpenVerifiedMiner", "reference": "HashOnly",
   "label": "hashing alone", "memory": false}]}
JSON
/usr/bin/python3 "$root/bench/rounds.py" "$work/plan.json"
