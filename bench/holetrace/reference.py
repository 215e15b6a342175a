#!/usr/bin/python3
"""Data, process measurement and a numpy/astropy reference for the holetrace benchmark.

    reference.py make DIR SIZE        writes aia.fits (Rice-compressed behind an empty
                                      primary HDU), hmi.fits and map.fits (label image,
                                      "Regions", "ChainCodes") of SIZE x SIZE pixels
    reference.py field DIR            the same field measurement as holetrace, in numpy
                                      on the data read with astropy; prints
                                      "convert SECONDS" (coordinate conversion) and
                                      "total SECONDS" (reading included)
    reference.py run DIR OUTPUT       holetrace's whole work: the three images read
                                      (the AIA pixels too), the field measurement, the
                                      region table and chain codes turned into
                                      heliographic contours, all written as JSON

The reference converts every labelled AIA pixel as holetrace does: pixel to
helioprojective, heliocentric and Stonyhurst coordinates, the limb test, the
differential rotation to the magnetogram's time, back to heliocentric,
helioprojective and magnetogram pixels; then bilinear interpolation, mu,
the deprojected pixel area and the per-label sums.
"""
import json
import math
import sys
import time

import numpy as np
from astropy.io import fits

RSUN_MM = 695.508
ARCSEC = math.pi / 180 / 3600


def geometry_header(size, centre, radius_px, dsun_m, date, crota=0.0):
    rsun_arcsec = math.asin(RSUN_MM / (dsun_m / 1e6)) / ARCSEC
    cdelt = rsun_arcsec / radius_px
    h = fits.Header()
    h["CRPIX1"] = centre[0] + 1
    h["CRPIX2"] = centre[1] + 1
    h["CDELT1"] = cdelt
    h["CDELT2"] = cdelt
    h["CTYPE1"] = "HPLN-TAN"
    h["CTYPE2"] = "HPLT-TAN"
    h["CUNIT1"] = "arcsec"
    h["CUNIT2"] = "arcsec"
    h["CROTA2"] = crota
    h["RSUN_OBS"] = rsun_arcsec
    h["RSUN_REF"] = RSUN_MM * 1e6
    h["DSUN_OBS"] = dsun_m
    h["HGLT_OBS"] = -3.2
    h["HGLN_OBS"] = 0.0
    h["CRLN_OBS"] = 211.5
    h["DATE-OBS"] = date
    h["QUALITY"] = 0
    return h


def make(directory, size):
    size = int(size)
    rng = np.random.default_rng(11)
    c = (size - 1) / 2
    r_aia = 0.39 * size
    aia_h = geometry_header(size, (c, c), r_aia, 1.5e11, "2024-05-01T12:00:05.000")
    aia_h["INSTRUME"] = "AIA_4"
    aia_h["WAVELNTH"] = 193
    aia_h["EXPTIME"] = 2.0
    aia_h["T_OBS"] = "2024-05-01T12:00:05.000Z"
    y, x = np.mgrid[0:size, 0:size]
    r = np.hypot(x - c, y - c) / r_aia
    aia = np.where(r <= 1, 1000.0, 10.0).astype(np.float32)
    fits.HDUList([fits.PrimaryHDU(), fits.CompImageHDU(aia, aia_h, compression_type="RICE_1")]).writeto(
        f"{directory}/aia.fits", overwrite=True)

    # Magnetogram on its own grid, turned by 180 degrees, 3 minutes later.
    hc = (c + 3.2, c - 2.7)
    hmi_h = geometry_header(size, hc, 0.41 * size, 1.5e11, "2024-05-01T12:03:05.000", crota=180.0)
    hmi_h["INSTRUME"] = "HMI_FRONT2"
    hmi_h["CONTENT"] = "MAGNETOGRAM"
    field = rng.normal(0, 20, (size, size)).astype(np.float32)
    fits.HDUList([fits.PrimaryHDU(), fits.CompImageHDU(field, hmi_h, compression_type="RICE_1")]).writeto(
        f"{directory}/hmi.fits", overwrite=True)

    # Eight labels in blobs covering about a third of the disk.
    angle = np.arctan2(y - c, x - c)
    sector = ((angle + math.pi) / (2 * math.pi) * 8).astype(np.int32) % 8
    blobs = np.sin(x * 40.0 / size) * np.cos(y * 37.0 / size) > 0.3
    labels = np.where((r < 0.97) & blobs, sector + 2, 0).astype(np.int32)
    map_h = geometry_header(size, (c, c), r_aia, 1.5e11, "2024-05-01T12:00:05.000")
    map_h["INSTRUME"] = "Coronal Region Map"
    image = fits.CompImageHDU(labels, map_h, compression_type="RICE_1", name="CoronalHoleMap")
    ids = np.arange(8, dtype=np.int32)
    xc = c + 0.5 * r_aia * np.cos(-math.pi + (ids + 0.5) * math.pi / 4) + 1
    yc = c + 0.5 * r_aia * np.sin(-math.pi + (ids + 0.5) * math.pi / 4) + 1
    regions = fits.BinTableHDU.from_columns([
        fits.Column("ID", "J", array=ids),
        fits.Column("COLOR", "J", array=ids + 2),
        fits.Column("XCENTER", "D", array=xc),
        fits.Column("YCENTER", "D", array=yc),
        fits.Column("AREA_DEPROJECTED", "D", array=np.full(8, 12345.0)),
    ], name="Regions")
    points = 400
    t = np.linspace(0, 2 * math.pi, points, endpoint=False)
    chain_cols = []
    for i in ids:
        chain_cols.append(fits.Column(f"X{i:07d}", "J", array=np.round(xc[i] + 0.1 * r_aia * np.cos(t)).astype(np.int32)))
        chain_cols.append(fits.Column(f"Y{i:07d}", "J", array=np.round(yc[i] + 0.1 * r_aia * np.sin(t)).astype(np.int32)))
    chains = fits.BinTableHDU.from_columns(chain_cols, name="ChainCodes")
    fits.HDUList([fits.PrimaryHDU(), image, regions, chains]).writeto(f"{directory}/map.fits", overwrite=True)


class Geometry:
    def __init__(self, header, radius_key_first):
        self.cx = header["CRPIX1"] - 1
        self.cy = header["CRPIX2"] - 1
        self.cdelt = header["CDELT1"]
        rho = math.radians(header.get("CROTA2", 0.0))
        c, s = math.cos(rho), math.sin(rho)
        self.cd = np.array([[self.cdelt * c, -self.cdelt * s], [self.cdelt * s, self.cdelt * c]])
        self.icd = np.linalg.inv(self.cd)
        self.radius = header["RSUN_OBS"] / self.cdelt
        self.rsun = header.get("RSUN_REF", RSUN_MM * 1e6) / 1e6
        self.dsun = header["DSUN_OBS"] / 1e6
        b0 = math.radians(header["HGLT_OBS"])
        self.cosb, self.sinb = math.cos(b0), math.sin(b0)
        self.l0 = math.radians(header.get("HGLN_OBS", 0.0))
        d = header["DATE-OBS"]
        self.time = np.datetime64(d.rstrip("Z"), "s").astype(np.int64)

    def pixel_to_hgs(self, px, py):
        dx, dy = px - self.cx, py - self.cy
        tx = (self.cd[0, 0] * dx + self.cd[0, 1] * dy) * ARCSEC
        ty = (self.cd[1, 0] * dx + self.cd[1, 1] * dy) * ARCSEC
        cosx, cosy = np.cos(tx), np.cos(ty)
        h = self.dsun * cosy * cosx
        q = h * h - self.dsun ** 2 + self.rsun ** 2
        with np.errstate(invalid="ignore"):
            d = h - np.sqrt(q)
        x = d * cosy * np.sin(tx)
        y = d * np.sin(ty)
        z = self.dsun - d * cosy * cosx
        s = np.minimum((self.sinb * z + self.cosb * y) / self.rsun, 1.0)
        lat = np.arcsin(s)
        lon = np.arctan2(x, z * self.cosb - y * self.sinb) + self.l0
        return lon, lat

    def hgs_to_pixel(self, lon, lat):
        delta = lon - self.l0
        cl, sl, cd = np.cos(lat), np.sin(lat), np.cos(delta)
        x = self.rsun * cl * np.sin(delta)
        y = self.rsun * (sl * self.cosb - cl * cd * self.sinb)
        z = self.rsun * (cl * cd * self.cosb + sl * self.sinb)
        depth = self.dsun - z
        dist = np.sqrt(x * x + y * y + depth * depth)
        tx = np.arctan2(x, depth) / ARCSEC
        ty = np.arcsin(y / dist) / ARCSEC
        return (self.icd[0, 0] * tx + self.icd[0, 1] * ty + self.cx,
                self.icd[1, 0] * tx + self.icd[1, 1] * ty + self.cy)


def read_inputs(directory, with_aia_pixels):
    if with_aia_pixels:
        aia_hdu = fits.open(f"{directory}/aia.fits")[1]
        aia_hdu.data.astype(np.float64)
        aia_header = aia_hdu.header
    else:
        aia_header = fits.getheader(f"{directory}/aia.fits", 1)
    hmi_hdu = fits.open(f"{directory}/hmi.fits")[1]
    b_image = hmi_hdu.data.astype(np.float64)
    map_hdus = fits.open(f"{directory}/map.fits")
    labels = map_hdus["CoronalHoleMap"].data
    return aia_header, hmi_hdu.header, b_image, labels, map_hdus


def field(directory):
    t0 = time.perf_counter()
    aia_header, hmi_header, b_image, labels, _ = read_inputs(directory, False)
    aia = Geometry(aia_header, "RSUN_OBS")
    hmi = Geometry(hmi_header, "RSUN_OBS")
    sums, t1, t2 = measure(aia, hmi, b_image, labels)
    t3 = time.perf_counter()
    print(f"convert {t2 - t1:.6f}")
    print(f"total {t3 - t0:.6f}")
    print(f"usable {int(sums[4].sum())}", file=sys.stderr)


def number(value):
    return float(value) if np.isfinite(value) else None


def run(directory, output):
    aia_header, hmi_header, b_image, labels, map_hdus = read_inputs(directory, True)
    aia = Geometry(aia_header, "RSUN_OBS")
    hmi = Geometry(hmi_header, "RSUN_OBS")
    sums, _, _ = measure(aia, hmi, b_image, labels)
    los, abs_los, radial, abs_radial, usable, pixels, limb = sums
    regions = []
    for label in np.nonzero(pixels)[0]:
        n = usable[label]
        regions.append({"label": int(label), "pixels": int(pixels[label]), "usable": int(n),
                        "limbExcluded": int(limb[label]),
                        "meanLOS": number(los[label] / n) if n else None,
                        "fluxImbalanceLOS": number(abs(los[label]) / abs_los[label]) if abs_los[label] else None,
                        "fluxImbalanceRadialAreaWeighted":
                            number(abs(radial[label]) / abs_radial[label]) if abs_radial[label] else None})
    table = map_hdus["Regions"].data
    chains = map_hdus["ChainCodes"].data
    contours = []
    for row in table:
        xs = chains[f"X{row['ID']:07d}"].astype(np.float64)
        ys = chains[f"Y{row['ID']:07d}"].astype(np.float64)
        keep = (xs != 0) | (ys != 0)
        lon, lat = aia.pixel_to_hgs(xs[keep] - 1, ys[keep] - 1)
        clon, clat = aia.pixel_to_hgs(np.array([row["XCENTER"] - 1]), np.array([row["YCENTER"] - 1]))
        if len(lon) < 3 or not (np.isfinite(lon).all() and np.isfinite(lat).all() and np.isfinite(clon[0])):
            continue
        points = np.degrees(np.stack([lon, lat], axis=1))
        contours.append({"label": int(row["COLOR"]), "areaMm2": number(row["AREA_DEPROJECTED"]),
                         "longitude": number(np.degrees(clon[0])), "latitude": number(np.degrees(clat[0])),
                         "points": [[number(x), number(y)] for x, y in points] + [[number(points[0, 0]),
                                                                                  number(points[0, 1])]]})
    result = {"aiaTime": int(aia.time), "hmiTime": int(hmi.time), "aiaQuality": int(aia_header["QUALITY"]),
              "hmiQuality": int(hmi_header["QUALITY"]), "carrington": number(aia_header["CRLN_OBS"]),
              "regions": regions, "contours": contours}
    with open(output, "w") as f:
        json.dump(result, f, separators=(",", ":"))


def measure(aia, hmi, b_image, labels):
    """The per-label sums; the times before and after the coordinate conversion."""
    t1 = time.perf_counter()
    ys, xs = np.nonzero(labels)
    lab = labels[ys, xs]
    px, py = xs.astype(np.float64), ys.astype(np.float64)
    lon, lat = aia.pixel_to_hgs(px, py)
    on_disk = np.isfinite(lon) & np.isfinite(lat)
    rho2 = ((px - aia.cx) ** 2 + (py - aia.cy) ** 2) / aia.radius ** 2
    inner = on_disk & (rho2 <= 0.7225)
    s2 = np.sin(lat) ** 2
    rate = s2 * (-2.39 - 1.78 * s2) + 14.71
    dt = float(hmi.time - aia.time)
    lon2 = lon + rate * (math.pi / 180) / 86400 * dt
    visible = inner & (np.abs(lon2) <= math.pi / 2)
    qx, qy = hmi.hgs_to_pixel(lon2, lat)
    t2 = time.perf_counter()

    h, w = b_image.shape
    ok = visible & (qx >= 1) & (qx < w - 1) & (qy >= 1) & (qy < h - 1)
    fx32, fy32 = qx[ok].astype(np.float32), qy[ok].astype(np.float32)
    ix, iy = fx32.astype(np.int64), fy32.astype(np.int64)
    fx, fy = (fx32 - ix).astype(np.float64), (fy32 - iy).astype(np.float64)
    b = ((1 - fy) * (1 - fx) * b_image[iy, ix] + (1 - fy) * fx * b_image[iy, ix + 1]
         + fy * (1 - fx) * b_image[iy + 1, ix] + fy * fx * b_image[iy + 1, ix + 1])
    with np.errstate(invalid="ignore"):
        mu = np.sqrt(1 - ((qx[ok] - hmi.cx) ** 2 + (qy[ok] - hmi.cy) ** 2) / hmi.radius ** 2)
        area = aia.rsun ** 2 / (aia.radius * np.sqrt(aia.radius ** 2 - rho2[ok] * aia.radius ** 2))
    good = np.isfinite(b) & (np.abs(b) <= 5000) & np.isfinite(mu) & (mu >= 0.5) & np.isfinite(area) & (area > 0)
    l = lab[ok][good]
    bb, weight = b[good], area[good] / mu[good]
    n = int(labels.max()) + 1
    sums = [np.bincount(l, bb, n), np.bincount(l, np.abs(bb), n), np.bincount(l, bb * weight, n),
            np.bincount(l, np.abs(bb) * weight, n), np.bincount(l, None, n), np.bincount(lab, None, n),
            np.bincount(lab[on_disk & ~inner], None, n)]
    return sums, t1, t2


if __name__ == "__main__":
    if sys.argv[1] == "make":
        make(sys.argv[2], sys.argv[3])
    elif sys.argv[1] == "field":
        field(sys.argv[2])
    elif sys.argv[1] == "run":
        run(sys.argv[2], sys.argv[3])
    else:
        sys.exit(__doc__)
