#!/usr/bin/python3
"""Alternated rounds and the comparison table of the benchmarks.

As a program, rounds.py PLAN.json runs the commands of the plan in ROUNDS
rounds; in every round each command runs RUNS times, and the order of the
commands turns by one from round to round, so that a busy machine weighs on
every side alike. Each run of a command gives one sample: its wall time (or
the number it prints after "report" on a line of its own) and its peak
memory (from /usr/bin/time, which forks from itself: a fork of this Python
process would count its pages as the child's).

    {"rounds": 3, "runs": 2,
     "commands": {"ours": {"argv": [...], "cwd": "...", "report": "convert" | [3, 0.001]}, ...},
     "rows": [{"case": "...", "ours": "ours", "reference": "ref" | {"label": "limit", "seconds": 60},
               "goal": 0.3, "memory": true, "memory_goal": 1.0}, ...]}

As a module, print_table(rows) prints rows of Row: each side's minimum and
spread ((max - min) / min over all runs), the ratio of the minimums
ours / reference, the goal and whether it is met.
"""
import json
import os
import subprocess
import sys
import tempfile
import time
from dataclasses import dataclass, field


@dataclass
class Row:
    case: str
    ours: list
    reference_label: str
    reference: list
    goal: float = None
    ours_kib: list = field(default_factory=list)
    reference_kib: list = field(default_factory=list)
    memory_goal: float = None


def spread(values):
    low = min(values)
    return (max(values) - low) / low * 100 if low > 0 else 0.0


def verdict(ratio, goal):
    if goal is None:
        return "-", "-"
    return f"<= {goal:.2f}", "met" if ratio <= goal else "MISSED"


def seconds(value):
    return f"{value * 1000:8.2f} ms" if value < 1 else f"{value:8.3f} s "


def print_table(rows, note=""):
    if note:
        print(note)
    print("min of all runs, spread = (max - min) / min; ratio = ours min / reference min")
    print(f"{'case':44} {'ours':>11} {'spread':>7}  {'reference':>16} {'ref':>11} {'spread':>7} {'ratio':>6} "
          f"{'goal':>7}  {'result':6}  {'ours MiB':>8} {'ref MiB':>8} {'ratio':>6} {'goal':>7}  result")
    for r in rows:
        a, b = min(r.ours), min(r.reference)
        ratio = a / b if b > 0 else float("inf")
        goal, result = verdict(ratio, r.goal)
        line = (f"{r.case:44} {seconds(a)} {spread(r.ours):6.1f}%  {r.reference_label:>16} {seconds(b)} "
                f"{spread(r.reference):6.1f}% {ratio:6.3g} {goal:>7}  {result:6}")
        if r.ours_kib and r.reference_kib:
            m, n = min(r.ours_kib) / 1024, min(r.reference_kib) / 1024
            mgoal, mresult = verdict(m / n, r.memory_goal)
            line += f"  {m:8.1f} {n:8.1f} {m / n:6.3g} {mgoal:>7}  {mresult}"
        print(line)


def run_once(command, log):
    argv = ["/usr/bin/time", "-f", "%M", "-o", log] + command["argv"]
    start = time.perf_counter()
    done = subprocess.run(argv, cwd=command.get("cwd"), stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    wall = time.perf_counter() - start
    if done.returncode != 0:
        sys.exit(f"failed ({done.returncode}): {' '.join(command['argv'])}\n{done.stderr}")
    with open(log) as f:
        kib = float(f.read().split()[-1])
    key = command.get("report")
    if key:
        # "report": "NAME" takes the number after NAME on its line; "report": [COLUMN, SCALE]
        # the COLUMN-th field of the last line, times SCALE (to seconds).
        lines = [line.split() for line in done.stdout.splitlines() if line.split()]
        if isinstance(key, list):
            values = [float(lines[-1][key[0]]) * key[1]] if lines else []
        else:
            values = [float(fields[1]) for fields in lines if fields[0] == key]
        if not values:
            sys.exit(f"no '{key}' in the output of: {' '.join(command['argv'])}")
        wall = values[-1]
    return wall, kib


def run_plan(plan):
    commands = plan["commands"]
    names = list(commands)
    times = {n: [] for n in names}
    peaks = {n: [] for n in names}
    with tempfile.TemporaryDirectory() as scratch:
        log = os.path.join(scratch, "time.log")
        for round_ in range(plan["rounds"]):
            shift = round_ % len(names)
            for name in names[shift:] + names[:shift]:
                for _ in range(plan["runs"]):
                    wall, kib = run_once(commands[name], log)
                    times[name].append(wall)
                    peaks[name].append(kib)
    rows = []
    for r in plan["rows"]:
        ref = r["reference"]
        if isinstance(ref, dict):
            label, ref_times = ref["label"], [ref["seconds"]]
            ref_kib = [ref["kib"]] if "kib" in ref else []
        else:
            label, ref_times, ref_kib = r.get("label", ref), times[ref], peaks[ref]
        memory = r.get("memory", True)
        rows.append(Row(r["case"], times[r["ours"]], label, ref_times, r.get("goal"),
                        ours_kib=peaks[r["ours"]] if memory else [], reference_kib=ref_kib if memory else [],
                        memory_goal=r.get("memory_goal")))
    print_table(rows, f"{plan['rounds']} rounds, {plan['runs']} runs of each command per round, the order turning"
                      " from round to round")


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    with open(sys.argv[1]) as f:
        run_plan(json.load(f))
