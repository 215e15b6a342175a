#!/usr/bin/python3
"""Writes the golden solar-geometry table that the solar-image tests read.

Run with Debian's python (/usr/bin/python3, python3-sunpy). The output is committed,
so the tests themselves need no sunpy:

    /usr/bin/python3 scripts/make-solar-geometry-golden.py > tools/solar-image/tests/data/geometry-golden.txt

Each geometry row describes one image (size, CRPIX, CDELT, rotation, observer); each
point row gives a 0-based pixel and sunpy's helioprojective, heliocentric and
Stonyhurst coordinates for it ("off" when the line of sight misses the Sun). The
frames are built explicitly from the observer (HGLN_OBS, HGLT_OBS, DSUN_OBS), with
CRVAL 0 and the library's solar radius of 695.508 Mm.
"""
import math
import sys

import astropy.units as u
from astropy.coordinates import SkyCoord
from astropy.time import Time
from astropy.wcs import WCS
from sunpy.coordinates import HeliographicStonyhurst, Heliocentric, Helioprojective, sun

RSUN_MM = 695.508

GEOMETRIES = [
    # name, date, size, crpix (1-based), cdelt (arcsec), crota2 (deg), hgln, hglt (deg), dsun (m)
    ("aia-like", "2014-03-05T12:00:00", 1024, 512.5, 2.4, 0.0, 0.0, -7.23, 1.4823e11),
    ("rolled", "2011-09-10T06:30:00", 1024, 500.25, 2.4, 17.5, 0.0, 7.19, 1.5035e11),
    ("stereo-like", "2009-06-15T00:09:00", 512, 260.75, 4.8, -12.0, 45.0, 4.2, 1.4307e11),
]

# Pixel offsets from the reference pixel, as fractions of the apparent radius in pixels.
OFFSETS = [
    (0.0, 0.0), (0.3, 0.0), (0.0, -0.4), (-0.5, 0.5), (0.7, 0.2), (-0.2, -0.85),
    (0.9, 0.3), (-0.6, -0.75), (0.95, -0.1), (0.05, 0.98), (1.2, 0.0), (-0.9, 0.9),
]

DATES = [
    "1996-01-01T00:00:00", "1998-03-06T12:00:00", "2001-06-06T00:00:00", "2004-09-07T18:00:00",
    "2007-12-07T06:00:00", "2010-01-03T00:00:00", "2012-07-04T00:00:00", "2014-03-05T12:00:00",
    "2016-09-08T00:00:00", "2019-12-31T23:59:59", "2023-04-15T09:30:00", "2026-11-20T15:45:00",
]


def wcs_for(size, crpix, cdelt, crota2):
    w = WCS(naxis=2)
    w.wcs.ctype = ["HPLN-TAN", "HPLT-TAN"]
    w.wcs.cunit = ["arcsec", "arcsec"]
    w.wcs.crpix = [crpix, crpix]
    w.wcs.crval = [0.0, 0.0]
    w.wcs.cdelt = [cdelt, cdelt]
    c, s = math.cos(math.radians(crota2)), math.sin(math.radians(crota2))
    w.wcs.pc = [[c, -s], [s, c]]
    w.pixel_shape = (size, size)
    return w


def main(out):
    out.write("# Golden solar geometry written by scripts/make-solar-geometry-golden.py with sunpy\n")
    out.write("# geometry NAME DATE SIZE CRPIX CDELT CROTA2 HGLN_OBS HGLT_OBS DSUN_OBS\n")
    out.write("# point NAME X Y TX TY HCC_X HCC_Y HCC_Z HGS_LON HGS_LAT   (pixels 0-based, arcsec, Mm, deg)\n")
    out.write("# ephemeris DATE B0_DEG EARTH_DISTANCE_MM\n")
    for name, date, size, crpix, cdelt, crota2, hgln, hglt, dsun in GEOMETRIES:
        t = Time(date, scale="utc")
        out.write(f"geometry {name} {date} {size} {crpix!r} {cdelt!r} {crota2!r} {hgln!r} {hglt!r} {dsun!r}\n")
        observer = HeliographicStonyhurst(lon=hgln * u.deg, lat=hglt * u.deg, radius=dsun * u.m, obstime=t)
        w = wcs_for(size, crpix, cdelt, crota2)
        hpc_frame = Helioprojective(observer=observer, obstime=t, rsun=RSUN_MM * u.Mm)
        hcc_frame = Heliocentric(observer=observer, obstime=t)
        hgs_frame = HeliographicStonyhurst(obstime=t, rsun=RSUN_MM * u.Mm)
        radius_px = math.degrees(math.asin(RSUN_MM * 1e6 / dsun)) * 3600 / cdelt
        for fx, fy in OFFSETS:
            x = crpix - 1 + fx * radius_px
            y = crpix - 1 + fy * radius_px
            world = w.pixel_to_world_values(x, y)
            tx = float(world[0]) * 3600.0
            ty = float(world[1]) * 3600.0
            if tx > 180 * 3600:
                tx -= 360 * 3600
            hpc = SkyCoord(tx * u.arcsec, ty * u.arcsec, frame=hpc_frame)
            d3 = hpc.make_3d()
            if not math.isfinite(d3.distance.to_value(u.m)):
                out.write(f"point {name} {x!r} {y!r} {tx!r} {ty!r} off off off off off\n")
                continue
            hcc = d3.transform_to(hcc_frame)
            hgs = d3.transform_to(hgs_frame)
            lon = hgs.lon.wrap_at(180 * u.deg).to_value(u.deg)
            out.write(
                f"point {name} {x!r} {y!r} {tx!r} {ty!r} "
                f"{hcc.x.to_value(u.Mm)!r} {hcc.y.to_value(u.Mm)!r} {hcc.z.to_value(u.Mm)!r} "
                f"{lon!r} {hgs.lat.to_value(u.deg)!r}\n")
    for date in DATES:
        t = Time(date, scale="utc")
        b0 = sun.B0(t).to_value(u.deg)
        dist = sun.earth_distance(t).to_value(u.Mm)
        out.write(f"ephemeris {date} {b0!r} {dist!r}\n")


if __name__ == "__main__":
    main(sys.stdout)
