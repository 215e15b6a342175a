#!/usr/bin/python3
"""The rows of bench/idle from the figures of its windows (WORK/SIDE-SETTING-N.json
and WORK/SIDE-start-N.json), as bench/rounds.py --rows reads them: ours beside
the reference and, with --before, beside the program before the change too.
    rows.py --work DIR --runs N --seconds S --starts N --reference LABEL [--before LABEL]"""
import argparse
import json

SETTINGS = (("on", "as shipped"), ("off", "compositing off"), ("mining", "the mining page in front"))
METRICS = (
    ("percent", "all processes (% of a core)", "%"),
    ("main_wakeups", "main process's wake-ups a second", "/s"),
    ("all_wakeups", "all processes' wake-ups a second", "/s"),
    ("main_involuntary", "main process's involuntary switches a second", "/s"),
    ("all_involuntary", "all processes' involuntary switches a second", "/s"),
    ("pss_mib", "PSS of all processes, every section opened", "MiB"),
    ("private_mib", "private memory of all processes, every section opened", "MiB"))
# Goals against the reference; the same figures against the program before
# the change only have to be no worse where it matters: processor time.
GOALS = {("on", "percent"): 1.0, ("on", "main_wakeups"): 1.0, ("on", "pss_mib"): 0.85}
BEFORE_GOALS = {("on", "percent"): 1.0, ("mining", "percent"): 1.0}
BRIEF = ("percent", "all_wakeups", "pss_mib", "private_mib")


def process_key(process):
    """Who a process is, the same from window to window: the views it serves, else its name."""
    if process["main"]:
        return "main process"
    if process.get("view"):
        return "web process of " + process["view"]
    return process["name"]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--work", required=True)
    parser.add_argument("--runs", type=int, required=True)
    parser.add_argument("--seconds", required=True)
    parser.add_argument("--starts", type=int, required=True)
    parser.add_argument("--reference", required=True, help="the reference's label")
    parser.add_argument("--before", help="the label of the program before the change, when it ran")
    args = parser.parse_args()
    sides = ["ours"] + (["before"] if args.before else []) + ["reference"]
    label = {"ours": "ours", "reference": args.reference, "before": args.before}
    against = [("reference", GOALS)] + ([("before", BEFORE_GOALS)] if args.before else [])
    runs_of = {(side, s): [json.load(open(f"{args.work}/{side}-{s}-{i}.json")) for i in range(1, args.runs + 1)]
               for side in sides for s, _ in SETTINGS}
    starts_of = {side: [json.load(open(f"{args.work}/{side}-start-{i}.json"))["startup"]
                        for i in range(1, args.starts + 1)] for side in sides}
    rows = []
    for setting, how in SETTINGS:
        for key, case, unit in METRICS:
            for other, goals in against:
                # Beside the program before, and with the mining page in
                # front, the processor time and the memory are enough.
                if (other == "before" or setting == "mining") and key not in BRIEF:
                    continue
                rows.append({"case": f"idle, {case}, {how}",
                             "ours": [r[key] for r in runs_of["ours", setting]], "reference_label": label[other],
                             "reference": [r[key] for r in runs_of[other, setting]],
                             "goal": goals.get((setting, key)), "unit": unit})
    startups = {side: [r["startup"] for s, _ in SETTINGS for r in runs_of[side, s]] + starts_of[side] for side in sides}
    for other, _ in against:
        rows.append({"case": "time from the start to the first window (best)", "ours": startups["ours"],
                     "reference_label": label[other], "reference": startups[other],
                     "goal": 1.05 if other == "reference" else None, "unit": "s"})
    # Its page's own frames: the figure that says it moves as it did.
    for other, _ in against:
        rows.append({"case": "animation frames a second of the mining page in front",
                     "ours": [(r["animation_frames"] or {}).get("mining", 0) for r in runs_of["ours", "mining"]],
                     "reference_label": label[other],
                     "reference": [(r["animation_frames"] or {}).get("mining", 0) for r in runs_of[other, "mining"]],
                     "goal": None, "unit": "/s"})
    figures = []
    # The frames each view drew: at rest as shipped, the most of any window
    # (goal 0 for ours); with the mining page in front, the least, beside the
    # other sides' (it should draw as it did). Where the compositing thread
    # never woke, the figure is the main thread's wake-ups, which also run the
    # pages' timers: such a view drew none when its pages ran no animation
    # frame either.
    for setting, pick, what in (("on", max, "at rest, as shipped"), ("mining", min, "with the mining page in front")):
        for side in sides:
            windows = runs_of[side, setting]
            views = sorted({v for r in windows for v in r["frames"]})
            for view in views:
                known = [r for r in windows if r["frames"].get(view) is not None]
                value = "%.2f /s" % pick(r["frames"][view] for r in known) if known else "unknown"
                by = sorted({r.get("frames_counted_by", {}).get(view, "compositor") for r in known})
                judged = side == "ours" and setting == "on"
                still = all(r["frames"][view] == 0 or (
                    r.get("frames_counted_by", {}).get(view) == "main thread" and
                    all((r.get("animation_frames") or {}).get(v) == 0 for v in view.split("+"))) for r in known)
                result = ("met" if known and still else "MISSED") if judged else "-"
                figures.append({"case": f"frames drawn {what}, view {view} ({' or '.join(by)}), {label[side]}",
                                "value": value, "goal": "0" if judged else "-", "result": result})
    # Each process's share of the PSS as shipped: the window of least PSS of
    # each side, so that the parts add up to the row's minimum.
    for setting, what in (("on", "as shipped"), ("mining", "the mining page in front")):
        for side in sides:
            window = min(runs_of[side, setting], key=lambda r: r["pss_mib"])
            shares = {}
            for process in window["processes"]:
                key = process_key(process)
                count, mib = shares.get(key, (0, 0.0))
                shares[key] = (count + 1, mib + process["pss_mib"])
            for key, (count, mib) in sorted(shares.items(), key=lambda kv: -kv[1][1]):
                name = key if count == 1 else f"{key} ({count} processes)"
                figures.append({"case": f"PSS, {what}, {name}, {label[side]}", "value": "%.1f MiB" % mib,
                                "goal": "-", "result": "-"})
    print(json.dumps({"note": f"{args.runs} rounds of {args.seconds} s windows per setting, a fresh program each, "
                              f"the order of the sides ({', '.join(label[s] for s in sides)}) turning",
                      "rows": rows, "figures": figures}))


if __name__ == "__main__":
    main()
