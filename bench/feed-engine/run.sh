#!/usr/bin/env bash
# Feed engine benchmark: run.sh BUILD_DIR. Medians of 5 repetitions; prints the
# ratios of each case to what it is measured against, with the goal. The lock
# holds are set against the work that used to run under the lock (the whole
# text built, the whole reply built): they should be a small share of it.
set -euo pipefail
out=$(mktemp)
trap 'rm -f "$out"' EXIT
"$1/bench/feed-engine/bench_feed_engine" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
  --benchmark_out="$out" --benchmark_out_format=json
/usr/bin/python3 - "$out" <<'PY'
import json, sys
unit = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}
t = {b["run_name"].split("/")[0]: b["real_time"] * unit[b["time_unit"]]
     for b in json.load(open(sys.argv[1]))["benchmarks"] if b.get("aggregate_name") == "median"}
rows = (("save text, shared entries", "BM_SaveSerialiseShared", "nlohmann dump", "BM_ReferenceDump", 1.0),
        ("load of a full cache", "BM_LoadFullCache", "nlohmann DOM parse", "BM_ReferenceDomParse", 1.0),
        ("save lock hold", "BM_SaveLockHold", "text under the lock", "BM_SaveSerialise", 0.01),
        ("snapshot lock hold", "BM_SnapshotLockHold", "reply under the lock", "BM_SnapshotBuild", 0.01))
print()
print(f"{'case':28} {'ms':>10} {'against':>22} {'ms':>10} {'ratio':>9} {'goal':>8}  result")
for name, a, other, b, goal in rows:
    r = t[a] / t[b]
    print(f"{name:28} {t[a]:10.4f} {other:>22} {t[b]:10.4f} {r:9.5f} {'<= ' + format(goal, 'g'):>8}  "
          f"{'met' if r <= goal else 'MISSED'}")
PY
