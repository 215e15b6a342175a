"""Catalogue directions moved to another epoch by astropy's apply_space_motion.

Reads {"year": Julian year, "stars": [[ra, dec, pmRA × cos dec, pmDE], ...]} on
stdin (degrees and mas/yr at ICRS epoch J1991.25) and writes the unit ICRS
vector of each star at that year."""
import json
import sys
import warnings

import numpy as np
import astropy.units as u
from astropy.coordinates import SkyCoord
from astropy.time import Time

warnings.simplefilter("ignore")  # no distances: ERFA says it assumes one
query = json.load(sys.stdin)
ra, dec, pm_ra, pm_dec = np.array(query["stars"], dtype=float).T
stars = SkyCoord(ra=ra * u.deg, dec=dec * u.deg, pm_ra_cosdec=pm_ra * u.mas / u.yr, pm_dec=pm_dec * u.mas / u.yr,
                 frame="icrs", obstime=Time(1991.25, format="jyear", scale="tt"))
moved = stars.apply_space_motion(new_obstime=Time(query["year"], format="jyear", scale="tt"))
a, d = moved.ra.rad, moved.dec.rad
json.dump(np.stack([np.cos(d) * np.cos(a), np.cos(d) * np.sin(a), np.sin(d)], axis=1).tolist(), sys.stdout)
