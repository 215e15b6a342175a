#!/usr/bin/python3
"""Data and numpy/scipy/OpenCV references for the solar-image benchmark.

    reference.py make DIR   writes image.f64 (EUV intensities), map.u32 (labels 0/1) and
                            dense.u32 (0/1 at random, half of each), 4096 x 4096
    reference.py time DIR RUNS   times the same operations and prints "name seconds..." lines,
                                 the time of each of RUNS runs; OpenCV once with one thread
                                 (name) and once with all of its threads (name-all)

The operations mirror the library's: the preprocessing chain
"NAR=0.95,ALC,DivMedian,TakeSqrt,ThrMax=3,Smooth=6" in numpy/scipy, the Lambert
cylindrical projection and deprojection with cv2.remap (nearest), the flat
morphology with a radius-5 disc with cv2.erode/cv2.dilate, and 4-connected
components with cv2.connectedComponents and scipy.ndimage.label, on the hole
map and on the dense random one.
"""
import math
import sys
import time

import cv2
import numpy as np
from scipy import ndimage

SIZE = 4096
CENTRE = 2047.5
RADIUS = 1600.0


def make(directory):
    rng = np.random.default_rng(7)
    noise = ndimage.gaussian_filter(rng.standard_normal((SIZE // 4, SIZE // 4)), 6)
    blobs = np.kron(noise > 0.035, np.ones((4, 4), dtype=bool))
    y, x = np.mgrid[0:SIZE, 0:SIZE]
    r = np.hypot(x - CENTRE, y - CENTRE)
    on_disk = r <= 0.95 * RADIUS
    labels = (blobs & on_disk).astype(np.uint32)
    mu = np.sqrt(np.clip(1 - (r / RADIUS) ** 2, 0, 1))
    image = np.where(r <= RADIUS, 100 * (1 + 0.3 * (1 - mu)), 5 * np.exp(-(r - RADIUS) / 100))
    image = image * np.where(labels == 1, 0.3, 1.0) + rng.normal(0, 2, (SIZE, SIZE))
    image.astype(np.float64).tofile(f"{directory}/image.f64")
    labels.tofile(f"{directory}/map.u32")
    (rng.random((SIZE, SIZE)) < 0.5).astype(np.uint32).tofile(f"{directory}/dense.u32")


def binomial_kernel(width):
    n = width - width % 2
    return np.array([math.comb(n, j) / 2 ** n for j in range(n + 1)], dtype=np.float64)


def preprocess(image):
    v = image.copy()
    y, x = np.ogrid[0:SIZE, 0:SIZE]
    r2 = (x - CENTRE) ** 2 + (y - CENTRE) ** 2
    v[r2 > (0.95 * RADIUS) ** 2] = np.inf
    # ALC between 0.70 and 0.95 radii with the parameters (0.70, 0.95, 1.08, 1.12).
    p0, p1, p2, p3 = 0.70, 0.95, 1.08, 1.12
    r1, r2o = p0 * RADIUS, 0.95 * RADIUS
    finite = v != np.inf
    inner = v[finite & (r2 <= r1 * r1)]
    k = (inner.size - 1) // 2
    m = np.partition(inner, k)[k]
    ring = finite & (r2 > r1 * r1) & (r2 <= r2o * r2o)
    rho = np.sqrt(r2[ring])
    values = v[ring]
    kb = ((rho - r1) * 0.5).astype(np.int64)
    means = np.bincount(kb, weights=values) / np.maximum(np.bincount(kb), 1)
    rn = rho / RADIUS
    w = np.select(
        [(rn <= p0) | (rn >= p3), (rn >= p1) & (rn <= p2), rn < p1],
        [0.0, 1.0, (1 + np.sin(np.pi * (rn - (p0 + p1) / 2) / (p1 - p0))) / 2],
        (1 + np.sin(np.pi * ((p2 + p3) / 2 - rn) / (p3 - p2))) / 2)
    v[ring] = w * values * m / means[kb] + (1 - w) * values
    finite = v != np.inf
    vals = v[finite]
    k = (vals.size - 1) // 2
    v[finite] = vals / np.partition(vals, k)[k]
    vals = v[finite]
    v[finite] = np.sign(vals) * np.sqrt(np.abs(vals))
    v[finite] = np.clip(v[finite], 2.2250738585072014e-308, 3)
    kernel = binomial_kernel(int(6 / 0.6 + 0.5))
    v = ndimage.convolve1d(v, kernel, axis=1, mode="constant")
    return ndimage.convolve1d(v, kernel, axis=0, mode="constant")


def projection(labels):
    i = np.arange(SIZE, dtype=np.float64)[:, None]
    j = np.arange(SIZE, dtype=np.float64)[None, :]
    lat = np.arcsin(i * (2.0 / SIZE) - 1)
    lon = j * (np.pi / SIZE) - np.pi / 2
    mx = (np.sin(lon) * np.cos(lat) * RADIUS + CENTRE).astype(np.float32)
    my = np.broadcast_to(np.sin(lat) * RADIUS + CENTRE, (SIZE, SIZE)).astype(np.float32)
    return cv2.remap(labels, mx, my, cv2.INTER_NEAREST)


def deprojection(themap):
    i = np.arange(SIZE, dtype=np.float64)[:, None]
    j = np.arange(SIZE, dtype=np.float64)[None, :]
    h = (i - CENTRE) / RADIUS
    o = (j - CENTRE) / RADIUS
    inside = o * o + h * h <= 1
    lat = np.arcsin(np.clip(h, -1, 1))
    with np.errstate(invalid="ignore", divide="ignore"):
        lon = np.arcsin(np.clip(o / np.cos(lat), -1, 1))
    mx = ((lon + np.pi / 2) * SIZE / np.pi).astype(np.float32)
    my = np.broadcast_to((np.sin(lat) + 1) * SIZE / 2, (SIZE, SIZE)).astype(np.float32)
    out = cv2.remap(themap, mx, my, cv2.INTER_NEAREST)
    out[~inside] = 0
    return out


def timed(name, runs, fn):
    times = []
    for _ in range(runs):
        t0 = time.perf_counter()
        fn()
        times.append(time.perf_counter() - t0)
    print(name, " ".join(f"{t:.6f}" for t in times))


def timing(directory, runs):
    runs = int(runs)
    image = np.fromfile(f"{directory}/image.f64", dtype=np.float64).reshape(SIZE, SIZE)
    labels32 = np.fromfile(f"{directory}/map.u32", dtype=np.uint32).reshape(SIZE, SIZE)
    labels = labels32.astype(np.uint16)
    ones = labels32.astype(np.uint8)
    dense = np.fromfile(f"{directory}/dense.u32", dtype=np.uint32).reshape(SIZE, SIZE).astype(np.uint8)
    disc = cv2.getStructuringElement(cv2.MORPH_ELLIPSE, (11, 11))
    themap = projection(labels)
    all_threads = cv2.getNumThreads()
    print(f"threads {all_threads}")
    for threads, suffix in ((1, ""), (all_threads, "-all")):
        cv2.setNumThreads(threads)
        timed(f"preprocessing{suffix}", runs, lambda: preprocess(image))
        timed(f"projection{suffix}", runs, lambda: projection(labels))
        timed(f"deprojection{suffix}", runs, lambda: deprojection(themap))
        timed(f"dilate{suffix}", runs, lambda: cv2.erode(ones, disc))
        timed(f"erode{suffix}", runs, lambda: cv2.dilate(ones, disc))
        timed(f"components{suffix}", runs, lambda: cv2.connectedComponents(ones, connectivity=4))
        timed(f"components-dense{suffix}", runs, lambda: cv2.connectedComponents(dense, connectivity=4))
    timed("components-scipy", runs, lambda: ndimage.label(ones))
    timed("components-dense-scipy", runs, lambda: ndimage.label(dense))


if __name__ == "__main__":
    {"make": make, "time": timing}[sys.argv[1]](*sys.argv[2:])
