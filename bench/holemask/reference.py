#!/usr/bin/python3
"""Synthetic inputs for the holemask benchmark, and the reference run.

make DIR SIZE: writes DIR/seg<SIZE>.fits (segmentation map, class 1 = hole),
               DIR/segreal<SIZE>.fits (the same map under a header of 201 cards,
               as classification leaves one: the AIA header it copies and its own
               cards) and DIR/aia<SIZE>.fits (a statistics image) for SIZE 1024 or 4096.
run SEG AIA OUT CLEANING AGGREGATION MINSIZE [THREADS]: the same steps as
               holemask with the shipped configuration (raw-area minimum), built
               from OpenCV (morphology, labels, contours), scipy/numpy
               (statistics) and astropy (FITS in and out); OpenCV on THREADS
               threads (default: all of its own). Like holemask it leaves the
               file of every step beside OUT (the preprocessed and registered
               image, the binary map, the cleaning steps, the labelled maps and
               the drawn contours), so that both sides write the same bytes.
"""
import os
import sys

import numpy as np
from astropy.io import fits


def geometry(size):
    cdelt = 2.4 * 1024 / size
    return cdelt, 400.0 * size / 1024


def header(size):
    cdelt, radius = geometry(size)
    h = fits.Header()
    h["CRPIX1"] = size / 2 + 0.5
    h["CRPIX2"] = size / 2 + 0.5
    h["CDELT1"] = cdelt
    h["CDELT2"] = cdelt
    h["CTYPE1"] = "HPLN-TAN"
    h["CTYPE2"] = "HPLT-TAN"
    h["CROTA2"] = 0.0
    h["RSUN_OBS"] = radius * cdelt
    h["DATE-OBS"] = "2026-11-24T12:00:00.000"
    h["WAVELNTH"] = 193
    return h


def chain_header(size):
    """header(size) grown to 201 cards as the chain's map carries them: the
    instrument's many keywords (numbers and texts) and classification's cards."""
    h = header(size)
    h["IPREPROC"] = "NAR=1.2,DivExpTime,ALC,ThrMaxPer=80,TakeSqrt"
    for k in range(4):
        h[f"CLSCTR{k + 1:02d}"] = f"({0.5 + k * 0.4:.6f},{0.4 + k * 0.35:.6f})"
    k = 0
    while len(h) < 201 - 5:  # SIMPLE, BITPIX, NAXIS, NAXIS1, NAXIS2 come on writing
        h[f"INST{k:04d}"] = (k * 1.25, "instrument keyword") if k % 3 else (f"text {k}", "instrument text")
        k += 1
    return h


def make(folder, size):
    rng = np.random.default_rng(size)
    k = size / 1024
    _, radius = geometry(size)
    yy, xx = np.mgrid[0:size, 0:size].astype(np.float32)
    seg = np.full((size, size), 2, dtype=np.int32)
    c = size / 2 - 0.5
    for _ in range(12):  # holes, each a few overlapping discs
        a = rng.uniform(0, 2 * np.pi)
        d = rng.uniform(0, 0.8) * radius
        hx, hy = c + d * np.cos(a), c + d * np.sin(a)
        for _ in range(3):
            r = rng.uniform(10, 35) * k
            ox, oy = rng.normal(0, 20 * k, 2)
            seg[(xx - hx - ox) ** 2 + (yy - hy - oy) ** 2 <= r * r] = 1
    speckles = rng.integers(0, size, (400, 2))
    seg[speckles[:, 1], speckles[:, 0]] = 1
    seg[(xx - c) ** 2 + (yy - c) ** 2 > (1.1 * radius) ** 2] = 0
    fits.writeto(f"{folder}/seg{size}.fits", seg, header(size), overwrite=True)
    fits.writeto(f"{folder}/segreal{size}.fits", seg, chain_header(size), overwrite=True)
    image = rng.normal(100, 20, (size, size))
    h = header(size)
    h["INSTRUME"] = "AIA_3"
    h["EXPTIME"] = 2.0
    h["QUALITY"] = 0
    fits.writeto(f"{folder}/aia{size}.fits", image, h, overwrite=True)


def run(seg_path, aia_path, out_path, cleaning, aggregation, minimal, threads):
    import cv2
    from scipy import ndimage, stats

    if threads > 0:
        cv2.setNumThreads(threads)

    folder = os.path.dirname(out_path)
    prefix = os.path.splitext(out_path)[0]

    def step(name, array, header=None, directory_file=False):
        path = os.path.join(folder, name) if directory_file else prefix + name
        fits.writeto(path, array, header, overwrite=True)

    with fits.open(seg_path) as f:
        seg = f[0].data
        h = f[0].header
    with fits.open(aia_path) as f:
        image = f[0].data.astype(np.float64)
    cdelt = h["CDELT1"]
    cx, cy = h["CRPIX1"] - 1, h["CRPIX2"] - 1
    radius = h["RSUN_OBS"] / cdelt
    size = seg.shape[0]
    yy, xx = np.mgrid[0:size, 0:size]
    disk = (xx - cx) ** 2 + (yy - cy) ** 2 <= radius * radius
    # Statistics preprocessing NAR=0.95.
    image[(xx - cx) ** 2 + (yy - cy) ** 2 > (0.95 * radius) ** 2] = np.nan
    stem = os.path.splitext(os.path.basename(aia_path))[0]
    step(stem + "preprocessed.fits", image, directory_file=True)
    registered = fits.Header()
    registered["IPREPROC"] = "NAR=0.95"
    step(stem + "registered.fits", image, registered, directory_file=True)
    step("binary.fits", (seg == 1).astype(np.int32))

    cross = cv2.getStructuringElement(cv2.MORPH_CROSS, (3, 3))

    def disc(r):
        n = int(np.floor(r)) if r >= 1 else 0
        y, x = np.mgrid[-n:n + 1, -n:n + 1]
        return (x * x + y * y <= r * r).astype(np.uint8)

    def boundary(m):
        return m & cv2.dilate(1 - m, cross)

    def shrink(m, r):
        return m & (1 - cv2.dilate(boundary(m), disc(r)))

    def grow(m, r):
        return m | cv2.dilate(boundary(m), disc(r))

    b = ((seg == 1) & disk).astype(np.uint8)
    step("CHmap.pure.fits", b.astype(np.int32))
    rc, ra = cleaning / cdelt, aggregation / cdelt
    m = shrink(b, rc)
    step("CHmap.eroded.fits", m.astype(np.int32))
    m = grow(m, rc + ra)
    step("CHmap.dilated.fits", m.astype(np.int32))
    m = shrink(m, ra)
    step("CHmap.closed.fits", m.astype(np.int32))
    m &= disk.astype(np.uint8)
    count, lab = cv2.connectedComponents(m, connectivity=4)
    step("CHmap.aggregated.fits", np.where(m > 0, lab + 1, 0).astype(np.int32))
    lab = np.where(b > 0, lab + 1, 0).astype(np.int32)
    lab[lab == 1] = 0
    step("CHmap.all.fits", lab)
    areas = np.bincount(lab.ravel(), minlength=count + 2) * cdelt * cdelt
    small = areas < minimal
    small[0] = False
    lab[small[lab]] = 0
    step("CHmap.large.fits", lab)
    drawn = lab.copy()

    labels = np.unique(lab[lab > 0])
    rows = {k: [] for k in ("ID", "COLOR", "NUMBER_PIXELS", "XCENTER", "YCENTER", "MEAN", "MEDIAN", "LQ", "UQ",
                            "VARIANCE", "SKEWNESS", "KURTOSIS", "CHAIN")}
    flat = lab.ravel()
    order = np.argsort(flat, kind="stable")
    bounds = np.searchsorted(flat[order], np.concatenate([labels, [labels.max() + 1 if len(labels) else 1]]))
    values = image.ravel()
    for i, value in enumerate(labels):
        idx = order[bounds[i]:bounds[i + 1]]
        ys, xs = np.divmod(idx, size)
        v = values[idx]
        good = np.sort(v[np.isfinite(v)])
        n = len(good)
        rows["ID"].append(i)
        rows["COLOR"].append(value)
        rows["NUMBER_PIXELS"].append(len(idx))
        rows["XCENTER"].append(xs.mean() + 1)
        rows["YCENTER"].append(ys.mean() + 1)
        rows["MEAN"].append(good.mean() if n else np.nan)
        rows["MEDIAN"].append(good[int((n - 1) * 0.5)] if n else np.nan)
        rows["LQ"].append(good[int((n - 1) * 0.25)] if n else np.nan)
        rows["UQ"].append(good[int((n - 1) * 0.75)] if n else np.nan)
        rows["VARIANCE"].append(good.var() if n else np.nan)
        rows["SKEWNESS"].append(stats.skew(good) if n else np.nan)
        rows["KURTOSIS"].append(stats.kurtosis(good) if n else np.nan)
        y0, y1, x0, x1 = ys.min(), ys.max(), xs.min(), xs.max()
        mask = (lab[y0:y1 + 1, x0:x1 + 1] == value).astype(np.uint8)
        contours, _ = cv2.findContours(mask, cv2.RETR_EXTERNAL, cv2.CHAIN_APPROX_NONE)
        rows["CHAIN"].append(max((len(c) for c in contours), default=0))
        cv2.drawContours(drawn, contours, -1, int(i + 10), 1, offset=(int(x0), int(y0)))
    step("CHmap.chaincodes.fits", drawn)
    table = fits.BinTableHDU.from_columns(
        [fits.Column(name=k, format="J" if k in ("ID", "COLOR", "NUMBER_PIXELS", "CHAIN") else "D",
                     array=np.array(v)) for k, v in rows.items()], name="Regions")
    fits.HDUList([fits.PrimaryHDU(lab, h), table]).writeto(out_path, overwrite=True)
    print(len(labels), "regions")


if __name__ == "__main__":
    if sys.argv[1] == "make":
        make(sys.argv[2], int(sys.argv[3]))
    else:
        run(sys.argv[2], sys.argv[3], sys.argv[4], float(sys.argv[5]), float(sys.argv[6]), float(sys.argv[7]),
            int(sys.argv[8]) if len(sys.argv) > 8 else 0)
