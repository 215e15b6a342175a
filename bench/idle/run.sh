#!/usr/bin/env bash
# The idle program beside cc91f1d's, in the same run: run.sh BUILD_DIR
# [SECONDS]. Both are the test program, offline, every section opened once,
# then left alone on the website; all their processes are counted. The main
# rows run it as it ships, with WebKit's compositing on; a second set runs it
# with compositing off (WEBKIT_DISABLE_COMPOSITING_MODE, as the end-to-end
# tests do) to show what compositing costs. BENCH_RUNS (4) pairs of windows of
# SECONDS (IDLE_SECONDS, 60) each per setting, a fresh program every window,
# the side that starts turning from pair to pair. Rows: processor time, the
# main process's and all processes' wake-ups a second and their involuntary
# switches, PSS at the end of the window (it shares pages with every program
# that maps them, so the private memory is given beside it), the frames each
# view drew (its web process's compositing thread's wake-ups a second; 0 when
# it drew none), and the time from the start to the first window, that of the
# windows and of IDLE_STARTS (10) more pairs of starts alone, each as the
# ratio of ours to cc91f1d's.
# The reference is IDLE_REFERENCE (the path of a built corvane-desktop-testbuild)
# or else cc91f1d built here once: a worktree of that commit under
# BUILD_DIR/idle-reference, its desktop test program only, Release.
set -euo pipefail
default_runs=4
source "$(dirname "$0")/../prologue.sh"
seconds=${2:-${IDLE_SECONDS:-60}}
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
  for compositing in on off; do
    for side in "${sides[@]}"; do
      program=$ours
      [ "$side" = reference ] && program=$reference
      /usr/bin/python3 "$here/idle_bench.py" --program "$program" --seconds "$seconds" --compositing "$compositing" \
        --label "$side, compositing $compositing, window $run" --json "$work/$side-$compositing-$run.json"
    done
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
runs_of = {(side, c): [json.load(open(f"{work}/{side}-{c}-{i}.json")) for i in range(1, runs + 1)]
           for side in ("ours", "reference") for c in ("on", "off")}
starts_of = {side: [json.load(open(f"{work}/{side}-start-{i}.json"))["startup"] for i in range(1, starts + 1)]
             for side in ("ours", "reference")}
rows = []
for compositing, how in (("on", "as shipped"), ("off", "compositing off")):
    for key, case, unit, goal in (
            ("percent", "idle, all processes (% of a core)", "%", 1.0 if compositing == "on" else None),
            ("main_wakeups", "idle, main process's wake-ups a second", "/s", 1.0 if compositing == "on" else None),
            ("all_wakeups", "idle, all processes' wake-ups a second", "/s", None),
            ("main_involuntary", "idle, main process's involuntary switches a second", "/s", None),
            ("all_involuntary", "idle, all processes' involuntary switches a second", "/s", None),
            ("pss_mib", "PSS of all processes, every section opened", "MiB", 1.05 if compositing == "on" else None),
            ("private_mib", "private memory of all processes, every section opened", "MiB", None)):
        ours, reference = [r[key] for r in runs_of["ours", compositing]], [r[key] for r in runs_of["reference", compositing]]
        rows.append({"case": f"{case}, {how}", "ours": ours, "reference_label": label, "reference": reference,
                     "goal": goal, "unit": unit})
ours = [r["startup"] for c in ("on", "off") for r in runs_of["ours", c]] + starts_of["ours"]
reference = [r["startup"] for c in ("on", "off") for r in runs_of["reference", c]] + starts_of["reference"]
rows.append({"case": "time from the start to the first window (best)", "ours": ours, "reference_label": label,
             "reference": reference, "goal": 1.05, "unit": "s"})
# The frames each view drew at rest, as shipped: the most of any window, ours
# beside cc91f1d's; a view drew none when its compositing thread never woke.
figures = []
for side, name in (("ours", "ours"), ("reference", label)):
    views = sorted({v for r in runs_of[side, "on"] for v in r["frames"]})
    for view in views:
        seen = [r["frames"].get(view) for r in runs_of[side, "on"]]
        known = [v for v in seen if v is not None]
        value = "%.2f /s" % max(known) if known else "unknown"
        result = "-" if side == "reference" else ("met" if known and max(known) == 0 else "MISSED")
        figures.append({"case": f"frames drawn at rest, view {view}, as shipped, {name}", "value": value,
                        "goal": "0" if side == "ours" else "-", "result": result})
print(json.dumps({"note": f"{runs} pairs of {seconds} s windows per setting, a fresh program each, the first side turning",
                  "rows": rows, "figures": figures}))
PY
/usr/bin/python3 "$here/../rounds.py" --rows "$work/rows.json"
