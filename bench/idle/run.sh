#!/usr/bin/env bash
# The idle program: run.sh BUILD_DIR [SECONDS]. The test build, offline, every
# section opened once, then left alone; all its processes are counted. Printed
# beside the figure measured at cc91f1d in the same set-up (0.70 % of a core),
# with the goal: under 1 % of a core.
set -euo pipefail
build=$1
seconds=${2:-${IDLE_SECONDS:-60}}
here=$(cd "$(dirname "$0")" && pwd)
out=$(mktemp)
trap 'rm -f "$out"' EXIT
/usr/bin/python3 "$here/idle_bench.py" --program "$build/bin/corvane-desktop-testbuild" --seconds "$seconds" --json "$out"
/usr/bin/python3 - "$out" <<'PY'
import json, sys
ours = json.load(open(sys.argv[1]))["percent"]
reference, goal = 0.70, 1.00
print(f"{'case':44} {'ours %':>7} {'cc91f1d %':>9} {'ratio':>6} {'goal':>8}  result")
print(f"{'idle program, all processes (% of a core)':44} {ours:7.2f} {reference:9.2f} {ours / reference:6.2f} "
      f"{'< 1.00 %':>8}  {'met' if ours < goal else 'MISSED'}")
PY
