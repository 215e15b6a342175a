#!/usr/bin/env bash
# Miner check benchmark: run.sh BUILD_DIR. Ours / reference (below 1 is faster)
# with the goal, and what the sealed copy adds to hashing alone. Every case is
# its own process, in BENCH_ROUNDS (3) alternated rounds of BENCH_RUNS (2) runs.
set -euo pipefail
source "$(dirname "$0")/../prologue.sh"
bench=$(built "$build/bench/miner-check/miner_check_bench")
# Goal: hashing by 64 KiB preads costs no more than one read of the whole file
# and a one-shot SHA-256; the other rows are for scale.
cat > "$work/plan.json" <<JSON
{"rounds": $rounds, "runs": $runs,
 "google-benchmark": {"program": "$bench", "names": ["OpenVerifiedMiner", "HashOnly", "ReferenceReadAllSha256"]},
 "rows": [
  {"case": "miner check 117 MB (copy + hash)", "ours": "OpenVerifiedMiner", "reference": "ReferenceReadAllSha256",
   "label": "read all + SHA-256", "memory": false},
  {"case": "hashing alone (pread 64K)", "ours": "HashOnly", "reference": "ReferenceReadAllSha256",
   "label": "read all + SHA-256", "goal": 1.05, "memory": false},
  {"case": "sealed copy cost: check / hashing alone", "ours": "OpenVerifiedMiner", "reference": "HashOnly",
   "label": "hashing alone", "memory": false}]}
JSON
/usr/bin/python3 "$root/bench/rounds.py" "$work/plan.json"
