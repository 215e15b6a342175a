#!/usr/bin/env bash
# Feed engine benchmark: run.sh BUILD_DIR. Every case is its own process, in
# BENCH_ROUNDS (3) alternated rounds of BENCH_RUNS (2) runs; prints each case's
# minimum and spread, the ratio to what it is measured against and the goal.
# The lock holds are set against the work that used to run under the lock (the
# whole text built, the whole reply built): they should be a small share of it.
set -euo pipefail
source "$(dirname "$0")/../prologue.sh"
bench=$(built "$build/bench/feed-engine/bench_feed_engine")
row() { echo "{\"case\": \"$1\", \"ours\": \"$2\", \"reference\": \"$4\", \"label\": \"$3\", \"goal\": $5, \"memory\": false}"; }
cat > "$work/plan.json" <<JSON
{"rounds": $rounds, "runs": $runs,
 "google-benchmark": {"program": "$bench", "names": ["SaveSerialiseShared", "ReferenceDump", "LoadFullCache",
   "ReferenceDomParse", "SaveLockHold", "SaveSerialise", "SnapshotLockHold", "SnapshotBuild"]},
 "rows": [
  $(row "save text, shared entries" SaveSerialiseShared "nlohmann dump" ReferenceDump 1.0),
  $(row "load of a full cache" LoadFullCache "nlohmann DOM parse" ReferenceDomParse 1.0),
  $(row "save lock hold" SaveLockHold "text under the lock" SaveSerialise 0.01),
  $(row "snapshot lock hold" SnapshotLockHold "reply under the lock" SnapshotBuild 0.01)]}
JSON
/usr/bin/python3 "$root/bench/rounds.py" "$work/plan.json"
