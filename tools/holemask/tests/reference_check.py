#!/usr/bin/python3
"""holemask beside independent readers and references.

labels: cleaning, aggregation, labelling and small-region removal with
        projection "none", against the same steps built from scipy.ndimage.
layout: the region-map file read by astropy, and the statistics of each
        region against numpy/scipy on the pixels astropy reads.
Exits 77 (skipped) when numpy, scipy or astropy is missing.
"""
import os
import subprocess
import sys
import tempfile

try:
    import numpy as np
    from astropy.io import fits
    from scipy import ndimage, stats
except ImportError as e:  # pragma: no cover
    print("skipped:", e)
    sys.exit(77)

HOLEMASK = sys.argv[1]
CROSS = ndimage.generate_binary_structure(2, 1)
failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
        print("FAIL:", message)


def disc(r):
    n = int(np.floor(r)) if r >= 1 else 0
    y, x = np.mgrid[-n:n + 1, -n:n + 1]
    return x * x + y * y <= r * r


def boundary(region):
    # Region pixels with a 4-neighbour of another value.
    return region & ndimage.binary_dilation(~region, CROSS)


def shrink(region, r):  # ColorMap::dilate(r, 0) on a binary map
    return region & ~ndimage.binary_dilation(boundary(region), disc(r))


def grow(region, r):  # ColorMap::erode(r, 0) on a binary map
    return region | ndimage.binary_dilation(boundary(region), disc(r))


def reference(seg, cleaning, aggregation, minimal, aggregated):
    b = seg == 1
    c = shrink(b, cleaning)
    c = grow(c, cleaning + aggregation)
    c = shrink(c, aggregation)
    lab, _ = ndimage.label(c, CROSS)
    lab = np.where(lab > 0, lab + 1, 0)
    final = lab if aggregated else np.where(b, lab, 0)
    labels, counts = np.unique(final[final > 0], return_counts=True)
    for value, count in zip(labels, counts):
        if count < minimal:  # raw area with 1 arcsec pixels
            final[final == value] = 0
    return final


def header(size, radius, cdelt=1.0):
    h = fits.Header()
    h["CRPIX1"] = size / 2 + 0.5
    h["CRPIX2"] = size / 2 + 0.5
    h["CDELT1"] = cdelt
    h["CDELT2"] = cdelt
    h["CTYPE1"] = "HPLN-TAN"
    h["CTYPE2"] = "HPLT-TAN"
    h["CROTA2"] = 0.0
    h["RSUN_OBS"] = radius * cdelt
    h["DATE-OBS"] = "2026-11-24T12:34:56.000"
    h["WAVELNTH"] = 193
    return h


def random_map(rng, size, margin):
    seg = np.zeros((size, size), dtype=np.int32)
    yy, xx = np.mgrid[0:size, 0:size]
    for _ in range(40):
        cx, cy = rng.uniform(margin, size - margin, 2)
        r = rng.uniform(2, 9)
        seg[(xx - cx) ** 2 + (yy - cy) ** 2 <= r * r] = rng.choice([1, 1, 1, 2])
    for _ in range(60):  # speckles
        x, y = rng.integers(margin, size - margin, 2)
        seg[y, x] = 1
    return seg


def run(folder, args):
    p = subprocess.run([HOLEMASK] + args, cwd=folder, capture_output=True, text=True)
    if p.returncode != 0:
        print(p.stderr)
    return p.returncode


def labels_check(folder):
    rng = np.random.default_rng(7)
    size = 160
    for trial in range(4):
        seg = random_map(rng, size, 24)
        fits.writeto(os.path.join(folder, "seg.fits"), seg, header(size, 1000), overwrite=True)
        cleaning, aggregation, minimal = [(2, 4, 20), (1, 6, 0), (3, 3, 40), (2, 5, 10)][trial]
        for aggregated in (False, True):
            code = run(folder, ["--mapPreprocessing.cleaning", str(cleaning),
                                "--mapPreprocessing.aggregation", str(aggregation),
                                "--mapPreprocessing.minimalSize", str(minimal),
                                "--mapPreprocessing.useRawArea", "true",
                                "--mapPreprocessing.projection", "none",
                                "--mapPreprocessing.aggregated", str(aggregated).lower(),
                                "--output", "out.fits", "--uncompressed", "true", "seg.fits"])
            check(code == 0, f"trial {trial} aggregated={aggregated}: exit {code}")
            with fits.open(os.path.join(folder, "out.fits")) as f:
                ours = f["CoronalHoleMap"].data.astype(np.int64)
            ref = reference(seg, cleaning, aggregation, minimal, aggregated)
            diff = int(np.count_nonzero(ours != ref))
            check(diff == 0, f"trial {trial} aggregated={aggregated}: {diff} pixels differ from scipy")
            regions = len(np.unique(ref[ref > 0]))
            check(regions >= 3, f"trial {trial}: only {regions} regions, the check proves little")
            print(f"trial {trial} aggregated={aggregated}: {regions} regions, {diff} pixels differ")


def layout_check(folder):
    size = 96
    seg = np.zeros((size, size), dtype=np.int32)
    seg[20:36, 20:40] = 1
    seg[50:70, 55:75] = 1
    fits.writeto(os.path.join(folder, "seg.fits"), seg, header(size, 1000), overwrite=True)
    rng = np.random.default_rng(3)
    image = rng.normal(100, 15, (size, size))
    image[22, 25] = np.nan
    h = header(size, 1000)
    h["INSTRUME"] = "AIA_3"
    h["EXPTIME"] = 2.0
    h["QUALITY"] = 0
    h["LVL_NUM"] = 1.5
    fits.writeto(os.path.join(folder, "aia.fits"), image, h, overwrite=True)
    code = run(folder, ["--mapPreprocessing.cleaning", "1", "--mapPreprocessing.aggregation", "2",
                        "--mapPreprocessing.minimalSize", "0", "--mapPreprocessing.chaincodeMaxPoints", "40",
                        "--output", "out.fits", "seg.fits", "aia.fits"])
    check(code == 0, f"layout run exit {code}")
    with fits.open(os.path.join(folder, "out.fits")) as f:
        names = [hdu.header.get("EXTNAME", "") for hdu in f]
        check(names == ["", "CoronalHoleMap", "Regions", "ChainCodes", "AIA_193_CoronalHoleStats"],
              f"HDU names {names}")
        check(f[0].header["NAXIS"] == 0, "compressed file starts with an empty primary HDU")
        check(isinstance(f[1], fits.CompImageHDU), "the label image is tile-compressed")
        check(f[1]._header.get("ZCMPTYPE") == "RICE_1", "Rice compression")
        labels = f[1].data.astype(np.int64)
        mh = f[1].header
        check(type(mh["CLEANING"]) is int and type(mh["FRAGGMTD"]) is int, "CLEANING and FRAGGMTD are integers")
        check(mh["PROJECTN"] == "sinusoidal" and mh["THRAWAR"] == "false", "PROJECTN and THRAWAR strings")
        regions = f["Regions"]
        formats = {c.name: c.format for c in regions.columns}
        check(formats["ID"] == "J" and formats["XCENTER"] == "D" and formats["HEKID"].endswith("A"),
              f"Regions formats {formats}")
        rows = regions.data
        for row in rows:
            ys, xs = np.nonzero(labels == row["COLOR"])
            check(row["NUMBER_PIXELS"] == len(xs), f"region {row['ID']} pixel count")
            check(abs(row["XCENTER"] - (xs.mean() + 1)) < 1e-9, f"region {row['ID']} XCENTER is 1-based mean")
            check(row["XBOXMIN"] == xs.min() + 1 and row["YBOXMAX"] == ys.max() + 1, f"region {row['ID']} box")
        chains = f["ChainCodes"].data
        for row in rows:
            x = chains["X%07d" % row["ID"]]
            y = chains["Y%07d" % row["ID"]]
            used = x != 0
            check(used.sum() >= 4, f"chain of region {row['ID']} has {used.sum()} points")
            check(np.all(labels[y[used] - 1, x[used] - 1] == row["COLOR"]), f"chain of {row['ID']} lies on it")
        st = f["AIA_193_CoronalHoleStats"]
        sh = st.header
        check(type(sh["QUALITY"]) is int and type(sh["WAVELNTH"]) is float and type(sh["LVL_NUM"]) is float,
              "statistics keyword types")
        check(sh["CHANNEL"] == "AIA_193", "CHANNEL")
        for row, srow in zip(rows, st.data):
            check(srow["ID"] == row["ID"], "statistics rows follow Regions")
            values = image[labels == row["COLOR"]]
            good = np.sort(values[np.isfinite(values)])
            n = len(good)
            check(srow["NUMBER_GOOD_PIXELS"] == n, "good pixels")
            expected = {
                "MEAN_INTENSITY": good.mean(),
                "MEDIAN_INTENSITY": good[int((n - 1) * 0.5)],
                "LOWERQUARTILE_INTENSITY": good[int((n - 1) * 0.25)],
                "UPPERQUARTILE_INTENSITY": good[int((n - 1) * 0.75)],
                "VARIANCE": good.var(),
                "SKEWNESS": stats.skew(good),
                "KURTOSIS": stats.kurtosis(good),
                "TOTAL_INTENSITY": good.sum(),
                "MIN_INTENSITY": good.min(),
                "MAX_INTENSITY": good.max(),
            }
            for column, value in expected.items():
                check(abs(srow[column] - value) <= 1e-9 * max(1.0, abs(value)),
                      f"region {row['ID']} {column}: {srow[column]} vs {value}")
            clipped = "T" if n < len(values) else "F"
            check(srow["CLIPPED_SPATIAL"] == clipped, f"region {row['ID']} CLIPPED_SPATIAL")


with tempfile.TemporaryDirectory(prefix="holemask-ref-") as folder:
    labels_check(folder)
    layout_check(folder)

if failures:
    print(f"{len(failures)} failures")
    sys.exit(1)
print("holemask agrees with scipy.ndimage and astropy")
