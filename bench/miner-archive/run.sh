#!/usr/bin/env bash
# The miner archive step: ours against Python's zipfile + hashlib on the same
# archive (about 55 MB holding a 117,359,616-byte entry), each install its own
# process, in BENCH_ROUNDS (3) alternated rounds of BENCH_RUNS (2) runs; the
# ratio below 1 is faster. Also our peak memory against the archive + 32 MB.
set -euo pipefail
source "$(dirname "$0")/../prologue.sh"
bench=$(built "$build/bench/miner-archive/miner_archive_bench")
py=/usr/bin/python3
$py "$here/reference.py" make "$work"
read -r size archive_digest entry_digest < "$work/facts"
archive="$work/rigel-1.23.2-win.zip"
allowed_kib=$(( $(stat -c %s "$archive") / 1024 + 32 * 1024 ))
cat > "$work/plan.json" <<JSON
{"rounds": $rounds, "runs": $runs,
 "commands": {"ours": {"argv": ["$bench", "$archive", "$size", "$archive_digest", "$entry_digest"], "report": "seconds"},
              "python": {"argv": ["$py", "$here/reference.py", "run", "$work"], "report": "seconds"}},
 "rows": [{"case": "miner archive -> 117 MB entry", "ours": "ours", "reference": "python",
           "label": "zipfile + hashlib", "memory": false},
          {"case": "miner archive install", "ours": "ours",
           "reference": {"label": "archive + 32 MB", "kib": $allowed_kib}}]}
JSON
$py "$root/bench/rounds.py" "$work/plan.json"
