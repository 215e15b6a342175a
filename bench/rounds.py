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
     "commands": {"ours": {"argv": [...], "cwd": "...",
                           "report": "convert" | [3, 0.001] | "google-benchmark"}, ...},
     "rows": [{"case": "...", "ours": "ours", "reference": "ref" | {"label": "limit", "seconds": 60, "kib": 1024},
               "goal": 0.3, "memory": true, "memory_goal": 1.0}, ...]}

"google-benchmark": {"program": PATH, "names": ["Name", ...]} in a plan adds a
command for each name: PATH running BM_Name alone, reporting its time.

rounds.py --rows ROWS.json prints the table of samples a benchmark gathered
itself (the pages' frames, measured in a browser; the unit is "s", "%", "/s" or "MiB"):
    {"note": "...", "rows": [{"case", "ours": [s...], "reference_label", "reference": [s...],
                              "goal", "limit", "unit"}, ...],
     "figures": [{"case", "value", "goal", "result"}, ...]}

rounds.py --summary ROWS.jsonl TIMES.tsv SUMMARY.md prints the one table of
every row the benchmarks of a run gave, and how long each benchmark took
(TIMES.tsv: name, seconds, exit status), and writes both as Markdown.

As a module, print_table(rows) prints rows of Row: each side's minimum and
spread ((max - min) / min over all runs), the ratio of the minimums
ours / reference, the goal and whether it is met; print_figures(figures)
prints the rows that are a single figure against a goal. Where BENCH_SUMMARY
names a file, both also add their rows to it, under BENCH_NAME.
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
    # A goal on ours alone (strictly below), in the row's unit: "s" or "%"
    # (rows may also count "/s" or "MiB").
    limit: float = None
    unit: str = "s"


def spread(values):
    low = min(values)
    return (max(values) - low) / low * 100 if low > 0 else 0.0


def ratio_of(a, b):
    # Judged at the three figures it is printed with.
    return float(f"{a / b:.3g}") if b > 0 else float("inf")


def verdict(ratio, goal):
    if goal is None:
        return "-", "-"
    return f"<= {goal:.2f}", "met" if ratio <= goal else "MISSED"


def judge(row, ratio):
    """The goal's text and the result of a row: its ratio's goal and its limit both hold."""
    goals, results = [], []
    if row.goal is not None:
        text, result = verdict(ratio, row.goal)
        goals.append(text)
        results.append(result)
    if row.limit is not None:
        goals.append(f"< {row.limit:g}{' %' if row.unit == '%' else ' s'}")
        results.append("met" if min(row.ours) < row.limit else "MISSED")
    if not goals:
        return "-", "-"
    return ", ".join(goals), "MISSED" if "MISSED" in results else "met"


def figure(value, unit="s"):
    if unit == "%":
        return f"{value:8.2f} % "
    if unit in ("/s", "MiB"):
        return f"{value:7.1f} {unit:3}"
    if value >= 1:
        return f"{value:8.3f} s "
    return f"{value * 1000:8.2f} ms" if value >= 0.001 else f"{value * 1e6:8.2f} us"



def summary_file():
    return os.environ.get("BENCH_SUMMARY")


def add_to_summary(entries):
    path = summary_file()
    if not path:
        return
    bench = os.environ.get("BENCH_NAME", "")
    with open(path, "a") as f:
        for e in entries:
            f.write(json.dumps({"bench": bench, **e}) + "\n")


def print_table(rows, note=""):
    if note:
        print(note)
    print("min of all runs, spread = (max - min) / min; ratio = ours min / reference min")
    w = max([16] + [len(r.reference_label) for r in rows])
    c = max([44] + [len(r.case) for r in rows])
    print(f"{'case':{c}} {'ours':>11} {'spread':>7}  {'reference':>{w}} {'ref':>11} {'spread':>7} {'ratio':>6} "
          f"{'goal':>7}  {'result':6}  {'ours MiB':>8} {'ref MiB':>8} {'ratio':>6} {'goal':>7}  result")
    entries = []
    for r in rows:
        if r.reference:
            a, b = min(r.ours), min(r.reference)
            ratio = ratio_of(a, b)
            goal, result = judge(r, ratio)
            line = (f"{r.case:{c}} {figure(a, r.unit)} {spread(r.ours):6.1f}%  {r.reference_label:>{w}} "
                    f"{figure(b, r.unit)} {spread(r.reference):6.1f}% {ratio:6.3g} {goal:>7}  {result:6}")
            entries.append({"case": r.case, "against": r.reference_label, "ratio": f"{ratio:.3g}",
                            "spread": f"{spread(r.ours):.1f} / {spread(r.reference):.1f} %", "goal": goal,
                            "result": result})
        else:
            # A row on memory alone.
            line = f"{r.case:{c}} {'-':>11} {'-':>7}  {r.reference_label:>{w}} {'-':>11} {'-':>7} {'-':>6} {'-':>7}  {'-':6}"
        if r.ours_kib and r.reference_kib:
            m, n = min(r.ours_kib) / 1024, min(r.reference_kib) / 1024
            memory_ratio = ratio_of(m, n)
            mgoal, mresult = verdict(memory_ratio, r.memory_goal)
            line += f"  {m:8.1f} {n:8.1f} {memory_ratio:6.3g} {mgoal:>7}  {mresult}"
            entries.append({"case": f"{r.case}, peak memory", "against": r.reference_label,
                            "ratio": f"{memory_ratio:.3g}",
                            "spread": f"{spread(r.ours_kib):.1f} / {spread(r.reference_kib):.1f} %",
                            "goal": mgoal, "result": mresult})
        print(line)
    add_to_summary(entries)


def print_figures(figures):
    """Rows of one figure each (value, goal, result as texts): counts, heaps, a single measurement."""
    if not figures:
        return
    width = max(60, *(len(f["case"]) for f in figures))
    print(f"{'case':{width}} {'value':>9} {'goal':>9}  result")
    for f in figures:
        print(f"{f['case']:{width}} {f['value']:>9} {f['goal']:>9}  {f['result']}")
    add_to_summary({"case": f["case"], "against": "-", "ratio": f["value"], "spread": "-", "goal": f["goal"],
                    "result": f["result"]} for f in figures)


def google_benchmark_seconds(stdout):
    """The real time of the one benchmark a --benchmark_format=json run printed, in seconds."""
    unit = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}
    runs = [b for b in json.loads(stdout)["benchmarks"] if b.get("run_type", "iteration") == "iteration"]
    if len(runs) != 1:
        raise ValueError(f"{len(runs)} benchmarks in one run, not one")
    return runs[0]["real_time"] * unit[runs[0]["time_unit"]]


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
    if key == "google-benchmark":
        try:
            wall = google_benchmark_seconds(done.stdout)
        except (ValueError, KeyError) as e:
            sys.exit(f"no benchmark time ({e}) in the output of: {' '.join(command['argv'])}")
    elif key:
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


def google_benchmark_commands(program, names):
    return {name: {"argv": [program, f"--benchmark_filter=^BM_{name}(/.*)?$", "--benchmark_format=json"],
                   "report": "google-benchmark"} for name in names}


def run_plan(plan):
    commands = dict(plan.get("commands", {}))
    if "google-benchmark" in plan:
        commands.update(google_benchmark_commands(**plan["google-benchmark"]))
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
            label, ref_times = ref["label"], [ref["seconds"]] if "seconds" in ref else []
            ref_kib = [ref["kib"]] if "kib" in ref else []
        else:
            label, ref_times, ref_kib = r.get("label", ref), times[ref], peaks[ref]
        memory = r.get("memory", True)
        rows.append(Row(r["case"], times[r["ours"]], label, ref_times, r.get("goal"),
                        ours_kib=peaks[r["ours"]] if memory else [], reference_kib=ref_kib if memory else [],
                        memory_goal=r.get("memory_goal")))
    print_table(rows, f"{plan['rounds']} rounds, {plan['runs']} runs of each command per round, the order turning"
                      " from round to round")


def print_gathered(gathered):
    rows = [Row(r["case"], r["ours"], r["reference_label"], r["reference"], r.get("goal"), limit=r.get("limit"),
                unit=r.get("unit", "s")) for r in gathered.get("rows", [])]
    if rows:
        print_table(rows, gathered.get("note", ""))
    print_figures(gathered.get("figures", []))


def print_summary(entries, times, markdown):
    """One table of every row of the run and the time of each benchmark, printed and written as Markdown."""
    columns = ("bench", "case", "against", "ratio", "spread", "goal", "result")
    header = {"bench": "bench", "case": "case", "against": "against", "ratio": "ratio / value",
              "spread": "spread ours / ref", "goal": "goal", "result": "result"}
    for name, _, status in times:
        if status != "0":
            entries.append({"bench": name, "case": f"the benchmark failed (exit {status})", "result": "FAILED"})
    widths = {c: max([len(header[c])] + [len(str(e.get(c, ""))) for e in entries]) for c in columns}
    total = sum(float(t) for _, t, _ in times)
    took = ", ".join(f"{name} {float(t) / 60:.1f}" for name, t, _ in times)
    print()
    print("Summary of this run (ratio = ours min / reference min; a row without a reference gives its value)")
    print("  ".join(f"{header[c]:{widths[c]}}" for c in columns))
    for e in entries:
        print("  ".join(f"{str(e.get(c, '')):{widths[c]}}" for c in columns))
    print(f"minutes: {took}; all {total / 60:.1f}")
    with open(markdown, "w") as f:
        f.write("| " + " | ".join(header[c] for c in columns) + " |\n")
        f.write("|" + "|".join("---" for _ in columns) + "|\n")
        for e in entries:
            f.write("| " + " | ".join(str(e.get(c, "")).replace("|", "\\|") for c in columns) + " |\n")
        f.write(f"\nMinutes per benchmark: {took}; all {total / 60:.1f}.\n")


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "--rows":
        with open(sys.argv[2]) as f:
            print_gathered(json.load(f))
    elif len(sys.argv) == 5 and sys.argv[1] == "--summary":
        with open(sys.argv[2]) as f:
            entries = [json.loads(line) for line in f if line.strip()]
        with open(sys.argv[3]) as f:
            times = [line.split("\t") for line in f.read().splitlines() if line]
        print_summary(entries, times, sys.argv[4])
    elif len(sys.argv) == 2:
        with open(sys.argv[1]) as f:
            run_plan(json.load(f))
    else:
        sys.exit(__doc__)
