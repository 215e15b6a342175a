#!/usr/bin/python3
"""A numpy/astropy classification for the detection-round benchmark.

    reference.py classify IN193 IN211 OUTPUT

The same work as our `classification` with the chain's arguments: both images
read with astropy, NAR=1.2, DivExpTime, ALC, ThrMaxPer=80 and TakeSqrt, the
2-D histogram of the disk pixels in 0.01 bins, fuzzy c-means with 4 classes
(fuzzifier 2, the same fixed start, 1e-4 precision, 200 rounds at most) on the
occupied bins weighted by their counts, each disk pixel given the class of its
bin's nearest centre, the map written uncompressed with the CLSCTR cards.
"""
import sys

import numpy as np
from astropy.io import fits

ALC = (0.70, 0.95, 1.08, 1.12)


def read(path):
    with fits.open(path) as hdus:
        hdu = next(h for h in hdus if h.data is not None)
        data = hdu.data.astype(np.float64)
        header = hdu.header.copy()
    cx, cy = header["CRPIX1"] - 1, header["CRPIX2"] - 1
    radius = header["RSUN_OBS"] / header["CDELT2"]
    return data, header, cx, cy, radius


def preprocess(data, header, cx, cy, radius):
    h, w = data.shape
    y, x = np.mgrid[0:h, 0:w]
    rho = np.hypot(x - cx, y - cy)
    data = np.where(rho > 1.2 * radius, np.nan, data)
    data = data / header["EXPTIME"]
    # Annulus limb correction, rings of two pixels between 0.70 and 1.12 radii.
    r1, r2 = ALC[0] * radius, min(1.2, ALC[3]) * radius
    valid = np.isfinite(data)
    inner = valid & (rho <= r1)
    median = np.median(data[inner])
    annulus = valid & (rho > r1) & (rho <= r2)
    ring = ((rho[annulus] - r1) * 0.5).astype(np.int64)
    sums = np.bincount(ring, weights=data[annulus])
    counts = np.bincount(ring)
    mean = np.divide(sums, counts, out=np.zeros_like(sums), where=counts > 0)
    rn = rho[annulus] / radius
    p0, p1, p2, p3 = ALC
    weight = np.ones_like(rn)
    weight[(rn <= p0) | (rn >= p3)] = 0
    lo = (rn > p0) & (rn < p1)
    weight[lo] = (1 + np.sin(np.pi * (rn[lo] - (p0 + p1) / 2) / (p1 - p0))) / 2
    hi = (rn > p2) & (rn < p3)
    weight[hi] = (1 + np.sin(np.pi * ((p2 + p3) / 2 - rn[hi]) / (p3 - p2))) / 2
    v = data[annulus]
    data[annulus] = weight * v * median / mean[ring] + (1 - weight) * v
    # ThrMaxPer=80, then TakeSqrt.
    top = np.quantile(data[np.isfinite(data)], 0.8)
    data = np.minimum(np.maximum(data, np.finfo(np.float64).tiny), top)
    return np.sign(data) * np.sqrt(np.abs(data)), rho


def fuzzy_c_means(points, weights, classes=4, precision=1e-4, rounds=200):
    lo, hi = points.min(axis=0), points.max(axis=0)
    centres = np.array([lo + (k + 1) / (classes + 1) * (hi - lo) for k in range(classes)])
    for _ in range(rounds):
        d2 = ((points[:, None, :] - centres[None, :, :]) ** 2).sum(axis=2)
        with np.errstate(divide="ignore"):
            inv = 1 / d2
        on = ~np.isfinite(inv)
        u = inv / inv.sum(axis=1, keepdims=True)
        rows = on.any(axis=1)
        u[rows] = on[rows].astype(np.float64)
        wu = weights[:, None] * u * u
        nxt = (wu.T @ points) / wu.sum(axis=0)[:, None]
        moved = np.sqrt(((nxt - centres) ** 2).sum(axis=1)).max()
        centres = nxt
        if moved < precision:
            break
    return centres[np.argsort(centres[:, 0])]


def classify(in193, in211, output):
    a, header, cx, cy, radius = read(in193)
    b, header211, _, _, _ = read(in211)
    a, rho = preprocess(a, header, cx, cy, radius)
    b, _ = preprocess(b, header211, cx, cy, radius)
    disk = (rho <= radius) & np.isfinite(a) & np.isfinite(b)
    ia = np.floor(a[disk] / 0.01).astype(np.int64)
    ib = np.floor(b[disk] / 0.01).astype(np.int64)
    # One integer key per bin, ordered as the (ia, ib) pairs: a 1-D unique
    # sorts plain integers, where unique(axis=0) sorts rows as structured data.
    low_a, low_b = ia.min(), ib.min()
    span_b = ib.max() - low_b + 1
    occupied, inverse, counts = np.unique((ia - low_a) * span_b + (ib - low_b), return_inverse=True,
                                          return_counts=True)
    keys = np.stack([occupied // span_b + low_a, occupied % span_b + low_b], axis=1)
    points = (keys + 0.5) * 0.01
    centres = fuzzy_c_means(points, counts.astype(np.float64))
    nearest = ((points[:, None, :] - centres[None, :, :]) ** 2).sum(axis=2).argmin(axis=1) + 1
    classes = np.zeros(a.shape, dtype=np.int32)
    classes[disk] = nearest[inverse.reshape(-1)]
    out = fits.PrimaryHDU(classes, header=header)
    for k, c in enumerate(centres, 1):
        out.header["CLSCTR%02d" % k] = "(%.6f,%.6f)" % (c[0], c[1])
    out.writeto(output, overwrite=True)


if __name__ == "__main__":
    if len(sys.argv) != 5 or sys.argv[1] != "classify":
        sys.exit(__doc__)
    classify(*sys.argv[2:])
