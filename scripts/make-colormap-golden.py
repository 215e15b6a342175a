#!/usr/bin/python3
"""Writes the scipy reference for the label-map morphology and component tests.

Run with Debian's python (/usr/bin/python3, python3-scipy); the output is committed:

    /usr/bin/python3 scripts/make-colormap-golden.py > tools/solar-image/tests/data/colormap-golden.txt

Each case is a two-colour map (0 and 1, regions kept off the border) and, for a
radius r, the map after growing colour 0 (holemask's dilation of colour 0) and
after growing colour 1 (its erosion of colour 0), both built from scipy's binary
dilation: the pixels of colour 1 that touch colour 0 (4-neighbours) are dilated
by the disc of radius r and painted. A final block gives scipy's 4-connected
labels of colour 1.
"""
import sys

import numpy as np
from scipy import ndimage

SIZE = 48
CROSS = ndimage.generate_binary_structure(2, 1)


def disc(r):
    n = int(np.floor(r))
    ys, xs = np.mgrid[-n:n + 1, -n:n + 1]
    return np.sqrt(xs * xs + ys * ys) <= r


def make_map(seed):
    rng = np.random.default_rng(seed)
    ones = np.zeros((SIZE, SIZE), dtype=bool)
    for _ in range(6):
        cx, cy = rng.integers(12, SIZE - 12, size=2)
        rx, ry = rng.integers(2, 7, size=2)
        ys, xs = np.mgrid[0:SIZE, 0:SIZE]
        ones |= ((xs - cx) / rx) ** 2 + ((ys - cy) / ry) ** 2 <= 1
    ones &= rng.random((SIZE, SIZE)) > 0.08  # holes and ragged borders
    ones[:6, :] = ones[-6:, :] = False
    ones[:, :6] = ones[:, -6:] = False
    return ones


def write_grid(out, tag, grid):
    out.write(f"{tag}\n")
    for row in grid:
        out.write(" ".join(str(int(v)) for v in row) + "\n")


def main(out):
    out.write("# Label-map morphology reference written by scripts/make-colormap-golden.py with scipy\n")
    out.write(f"# size {SIZE}\n")
    for seed in (3, 11, 29):
        ones = make_map(seed)
        zeros = ~ones
        border = ones & ndimage.binary_dilation(zeros, structure=CROSS)
        write_grid(out, f"map {seed}", ones)
        for r in (1.0, 2.5, 4.0):
            painted = ndimage.binary_dilation(border, structure=disc(r))
            write_grid(out, f"grow0 {seed} {r}", ones & ~painted)
            write_grid(out, f"grow1 {seed} {r}", ones | painted)
        labels, count = ndimage.label(ones, structure=CROSS)
        write_grid(out, f"labels {seed} {count}", labels)


if __name__ == "__main__":
    main(sys.stdout)
