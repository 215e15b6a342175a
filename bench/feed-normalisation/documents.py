#!/usr/bin/python3
"""Provider documents at the sizes and in the layouts the providers serve them:
documents.py DIR writes DIR/series.json (the one-minute magnetometer series:
2,850 rows of 22 members, the active and the standby spacecraft per minute,
compact, two decimals), DIR/aurora.json (the aurora grid: 65,160 entries,
Python-style spacing, mostly zeros) and DIR/xray.json (the one-day X-ray
series: 2,876 rows of 7 members, two energy bands per minute, Python-style
spacing, full-precision fluxes). The newest rows lie just before the
benchmark's clock (NOW), so the normalisers keep them as they would live ones."""
import datetime
import json
import random
import sys

NOW = 1_715_342_400


def stamp(t, suffix=""):
    return datetime.datetime.fromtimestamp(t, datetime.timezone.utc).strftime("%Y-%m-%dT%H:%M:%S") + suffix


def two(value):
    return f"{value:.2f}"


def mag_row(t, active, rng):
    # The active spacecraft has no range, scale or sensitivity; the standby one has.
    bt = rng.uniform(2, 9)
    members = [("time_tag", json.dumps(stamp(t))), ("active", "true" if active else "false"),
               ("source", '"ACE"' if active else '"DSCOVR"'),
               ("range", "null" if active else "0"), ("scale", "null" if active else "4"),
               ("sensitivity", "null" if active else "0.002"), ("manual_mode", "false"),
               ("sample_size", "60" if active else str(rng.choice((2800, 3000))))]
    members.append(("bt", two(bt)))
    for frame in ("gse", "gsm"):
        for axis in ("bx", "by", "bz"):
            members.append((f"{axis}_{frame}", two(rng.uniform(-bt, bt))))
        members.append((f"theta_{frame}", two(rng.uniform(-90, 90))))
        members.append((f"phi_{frame}", two(rng.uniform(0, 360))))
    members += [("max_telemetry_flag", "0"), ("max_data_flag", "0"), ("overall_quality", "0")]
    return "{" + ",".join(f'"{k}":{v}' for k, v in members) + "}"


def series(rng):
    rows = []
    for minute in range(1425):  # newest first
        t = NOW - 60 - minute * 60
        rows.append(mag_row(t, True, rng))
        rows.append(mag_row(t, False, rng))
    return "[" + ",".join(rows) + "]"


def aurora(rng):
    coordinates = []
    for lon in range(360):
        for lat in range(-90, 91):
            band = abs(abs(lat) - 67)
            coordinates.append([lon, lat, 0 if band > 12 or rng.random() < 0.3 else rng.randint(1, 24)])
    doc = {"Observation Time": stamp(NOW - 300, "Z"), "Forecast Time": stamp(NOW + 2400, "Z"),
           "Data Format": "[Longitude, Latitude, Aurora]", "coordinates": coordinates, "type": "MultiPoint"}
    return json.dumps(doc)


def xray(rng):
    rows = []
    for minute in range(1438):  # oldest first, the last minute just before NOW
        t = NOW - 1438 * 60 + minute * 60
        for energy, scale in (("0.05-0.4nm", 1e-7), ("0.1-0.8nm", 1e-6)):
            flux = scale * 10 ** rng.uniform(-0.5, 1.2)
            correction = flux * rng.uniform(0.001, 0.02)
            rows.append({"time_tag": stamp(t, "Z"), "satellite": 16, "flux": flux, "observed_flux": flux + correction,
                         "electron_correction": correction, "electron_contaminaton": False, "energy": energy})
    return json.dumps(rows)


def main():
    folder = sys.argv[1]
    rng = random.Random(44)
    for name, make in (("series", series), ("aurora", aurora), ("xray", xray)):
        with open(f"{folder}/{name}.json", "w") as f:
            f.write(make(rng))


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    main()
