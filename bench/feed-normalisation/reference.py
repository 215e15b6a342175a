#!/usr/bin/python3
"""Reference for the benchmark: Python's json module and plain loops doing the
same work as the C++ normaliser for the aurora grid and the "mag" and "xray"
series.
Prints: family input_bytes output_bytes read_ms total_ms peak_kib (read: json.loads
and freeing its result; total: read, normalise, free the document)"""
import base64
import datetime
import json
import math
import resource
import sys
import time

NOW = 1_715_342_400
CELLS = 360 * 181
ONE_SECOND = datetime.timedelta(seconds=1)


EPOCH = datetime.datetime(1970, 1, 1)


def utc_seconds(value):
    # The two zone-less and zoned forms the series and aurora documents use,
    # read by Python's fast ISO parser.
    if not isinstance(value, str):
        return None
    text = value
    if text.endswith("Z") or text.endswith("z"):
        text = text[:-1]
    try:
        parsed = datetime.datetime.fromisoformat(text[:19])
    except ValueError:
        return None
    t = (parsed - EPOCH) // ONE_SECOND
    return t if t > 0 else None


def in_range(value, lower, upper):
    if isinstance(value, bool) or not isinstance(value, (int, float)):
        return None
    v = float(value)
    return v if math.isfinite(v) and lower <= v <= upper else None


def normalise_series(doc, kept, build):
    if not isinstance(doc, list):
        raise ValueError("Invalid array schema")
    rows = []
    for row in doc:
        if not isinstance(row, dict):
            continue
        t = utc_seconds(row.get("time_tag"))
        if t is None or not (t <= NOW + 120 and t + 90_000 >= NOW):
            continue
        if kept(row):
            rows.append(build(row, t))
    if not rows:
        raise ValueError("No recent valid observations")
    rows.sort(key=lambda r: r["t"])
    unique = []
    for r in rows:
        if not unique or unique[-1]["t"] != r["t"]:
            unique.append(r)
    return unique[-1501:]


def active_good_row(row):
    quality = row.get("overall_quality")
    return row.get("active") is True and type(quality) is int and quality == 0


def normalise_mag(doc):
    return normalise_series(doc, active_good_row, lambda row, t: {
        "t": t, "bx": in_range(row.get("bx_gsm"), -200, 200), "by": in_range(row.get("by_gsm"), -200, 200),
        "bz": in_range(row.get("bz_gsm"), -200, 200), "bt": in_range(row.get("bt"), 0, 300)})


def long_wave_row(row):
    return row.get("energy") == "0.1-0.8nm" and row.get("electron_contaminaton") is not True


def normalise_xray(doc):
    return normalise_series(doc, long_wave_row, lambda row, t: {"t": t, "flux": in_range(row.get("flux"), 0, 1)})


def whole(value, lower, upper):
    v = in_range(value, lower, upper)
    return int(v) if v is not None and math.floor(v) == v else None


def normalise_aurora(doc):
    observed = utc_seconds(doc.get("Observation Time"))
    forecast = utc_seconds(doc.get("Forecast Time"))
    coordinates = doc.get("coordinates")
    if observed is None or forecast is None or not isinstance(coordinates, list) or len(coordinates) > 70_000:
        raise ValueError("Invalid aurora")
    cells = bytearray(CELLS)
    filled = bytearray(CELLS)
    count = 0
    for entry in coordinates:
        if not isinstance(entry, list) or len(entry) != 3:
            continue
        lon, lat, p = whole(entry[0], 0, 360), whole(entry[1], -90, 90), whole(entry[2], 0, 100)
        if lon is None or lat is None or p is None:
            continue
        cell = (lat + 90) * 360 + lon % 360
        cells[cell] = p
        if not filled[cell]:
            filled[cell] = 1
            count += 1
    if count != CELLS:
        raise ValueError("Incomplete aurora grid")
    return {"t": observed, "forecast": forecast, "longitudeStep": 1, "latitudeStep": 1,
            "encoding": "u8-base64-latlon-360x181", "grid": base64.b64encode(bytes(cells)).decode("ascii")}


def main():
    folder, family, repetitions = sys.argv[1], sys.argv[2], max(1, int(sys.argv[3]))
    normalise = {"series": normalise_mag, "xray": normalise_xray, "aurora": normalise_aurora}[family]
    with open(f"{folder}/{family}.json", "rb") as f:
        text = f.read()
    parses, totals, output = [], [], ""
    # The read alone (json.loads and freeing what it built), then the whole
    # step (read, normalise, free the document), as the C++ side times them.
    for _ in range(repetitions):
        t0 = time.perf_counter()
        doc = json.loads(text)
        del doc
        t1 = time.perf_counter()
        doc = json.loads(text)
        data = normalise(doc)
        del doc
        t2 = time.perf_counter()
        output = json.dumps(data, sort_keys=True, separators=(",", ":"))
        del data  # outside the timers, as the C++ record is
        parses.append((t1 - t0) * 1000)
        totals.append((t2 - t1) * 1000)
    parses.sort()
    totals.sort()
    with open(f"{folder}/{family}.py.out", "w") as f:
        f.write(output)
    peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
    print(f"{family} {len(text)} {len(output)} {parses[len(parses) // 2]:.3f} {totals[len(totals) // 2]:.3f} {peak}")


if __name__ == "__main__":
    main()
