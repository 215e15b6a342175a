"""Geocentric apparent directions from astropy's built-in ephemeris.

Reads a JSON list of Unix times on stdin and writes, for each time, the unit
GCRS vectors of the Moon and the eight planets."""
import json
import sys
import warnings

import numpy as np
from astropy.utils import iers
from astropy.time import Time
from astropy.coordinates import get_body, solar_system_ephemeris

iers.conf.auto_download = False
iers.conf.iers_degraded_accuracy = "ignore"
warnings.simplefilter("ignore")

BODIES = ["moon", "mercury", "venus", "mars", "jupiter", "saturn", "uranus", "neptune"]
times = Time(json.load(sys.stdin), format="unix", scale="utc")
out = {}
with solar_system_ephemeris.set("builtin"):
    for body in BODIES:
        c = get_body(body, times).cartesian.xyz.value
        out[body] = (c / np.linalg.norm(c, axis=0)).T.tolist()
json.dump(out, sys.stdout)
