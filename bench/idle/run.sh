#!/usr/bin/env bash
# The idle program beside cc91f1d's, in the same run: run.sh BUILD_DIR
# [SECONDS]. Both are the test program, offline, every section opened once,
# then left alone; all their processes are counted. BENCH_RUNS (3) pairs of
# windows of SECONDS (IDLE_SECONDS, 30) each, a fresh program every window,
# the side that starts turning from pair to pair. Rows: processor time, the
# main process's and all processes' wake-ups a second, PSS at the end of the
# window (it shares pages with every program that maps them, so the private
# memory is given beside it), and the time from the start to the first window,
# that of the windows and of IDLE_STARTS (10) more pairs of starts alone, each
# as the ratio of ours to cc91f1d's.
# The reference is IDLE_REFERENCE (the path of a built corvane-desktop-testbuild)
# or else cc91f1d built here once: a worktree of that commit under
# BUILD_DIR/idle-reference, its desktop test program only, Release.
set -euo pipefail
default_runs=3
source "$(dirname "$0")/../prologue.sh"
seconds=${2:-${IDLE_SECONDS:-30}}
reference_commit=cc91f1d
ours=$(built "$build/bin/corvane-desktop-testbuild")
if [ -n "${IDLE_REFERENCE:-}" ]; then
  reference=$(built "$IDLE_REFERENCE")
else
  mkdir -p "$build/idle-reference"
  base=$(cd "$build/idle-reference" && pwd)
  if [ ! -e "$base/src/.git" ]; then
    git -C "$root" worktree prune
    git -C "$root" worktree add --quiet --detach "$base/src" "$reference_commit"
  fi
  cmake -S "$base/src" -B "$base/build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON > "$base/configure.log" ||
    { cat "$base/configure.log" >&2; exit 1; }
  cmake --build "$base/build" -j "${JOBS:-$(nproc)}" --target corvane-desktop-testbuild > "$base/build.log" ||
    { tail -n 40 "$base/build.log" >&2; exit 1; }
  # Built beside its sources at that commit; later builds stage it in bin/.
  reference=$base/build/bin/corvane-desktop-testbuild
  [ -x "$reference" ] || reference=$base/build/src/main/corvane-desktop-testbuild
  reference=$(built "$reference")
fi
for run in $(seq "$runs"); do
  sides=(ours reference)
  [ $((run % 2)) -eq 0 ] && sides=(reference ours)
  for side in "${sides[@]}"; do
    program=$ours
    [ "$side" = reference ] && program=$reference
    /usr/bin/python3 "$here/idle_bench.py" --program "$program" --seconds "$seconds" --label "$side, window $run" \
      --json "$work/$side-$run.json"
  done
done
starts=${IDLE_STARTS:-10}
for start in $(seq "$starts"); do
  sides=(ours reference)
  [ $((start % 2)) -eq 0 ] && sides=(reference ours)
  for side in "${sides[@]}"; do
    program=$ours
    [ "$side" = reference ] && program=$reference
    /usr/bin/python3 "$here/idle_bench.py" --program "$program" --start-only --label "$side, start $start" \
      --json "$work/$side-start-$start.json"
  done
done
/usr/bin/python3 - "$work" "$runs" "$seconds" "$reference_commit" "$starts" > "$work/rows.json" <<'PY'
import json, sys
work, runs, seconds, label, starts = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4], int(sys.argv[5])
runs_of = {side: [json.load(open(f"{work}/{side}-{i}.json")) for i in range(1, runs + 1)]
           for side in ("ours", "reference")}
starts_of = {side: [json.load(open(f"{work}/{side}-start-{i}.json"))["startup"] for i in range(1, starts + 1)]
             for side in ("ours", "reference")}
rows = []
for key, case, unit, goal in (
        ("percent", "idle, all processes (% of a core)", "%", 1.0),
        ("main_wakeups", "idle, main process's wake-ups a second", "/s", 1.0),
        ("all_wakeups", "idle, all processes' wake-ups a second", "/s", None),
        ("pss_mib", "PSS of all processes, every section opened", "MiB", 1.05),
        ("private_mib", "private memory of all processes, every section opened", "MiB", None),
        ("startup", "time from the start to the first window (best)", "s", 1.05)):
    ours, reference = [r[key] for r in runs_of["ours"]], [r[key] for r in runs_of["reference"]]
    if key == "startup":
        ours, reference = ours + starts_of["ours"], reference + starts_of["reference"]
    rows.append({"case": case, "ours": ours, "reference_label": label, "reference": reference, "goal": goal,
                 "unit": unit})
print(json.dumps({"note": f"{runs} pairs of {seconds} s windows, a fresh program each, the first side turning",
                  "rows": rows}))
PY
/usr/bin/python3 "$here/../rounds.py" --rows "$work/rows.json"
