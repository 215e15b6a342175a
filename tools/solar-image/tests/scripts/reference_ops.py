"""Reference results of scipy/numpy on an image written by the library.

Reads <dir>/input.fits and writes <dir>/smooth.fits: the binomial smoothing
as the image, then the tables POINTS (bilinear samples X, Y, V) and
QUANTILES (P, V; numpy's "lower" rank rule).
"""
import sys
from math import comb

import numpy as np
from astropy.io import fits
from scipy import ndimage

folder = sys.argv[1]
order = int(sys.argv[2])
image = fits.getdata(f"{folder}/input.fits").astype(np.float64)
height, width = image.shape

taps = np.array([comb(order, j) for j in range(order + 1)], dtype=np.float64) / 2.0**order
taps = taps.astype(np.float32).astype(np.float64)  # the library keeps single-precision taps
rows = ndimage.convolve1d(image, taps, axis=1, mode="constant")
smooth = ndimage.convolve1d(rows, taps, axis=0, mode="constant")

rng = np.random.default_rng(7)
xs = rng.uniform(0, width - 1.001, 400)
ys = rng.uniform(0, height - 1.001, 400)
# Exact grid positions too.
gx, gy = np.meshgrid(np.arange(0, width - 1, 5.0), np.arange(0, height - 1, 5.0))
xs = np.concatenate([xs, gx.ravel()])
ys = np.concatenate([ys, gy.ravel()])
xs = xs.astype(np.float32).astype(np.float64)  # the library samples at float positions
ys = ys.astype(np.float32).astype(np.float64)
values = ndimage.map_coordinates(image, [ys, xs], order=1, mode="nearest")
points = fits.BinTableHDU.from_columns([
    fits.Column(name="X", format="D", array=xs),
    fits.Column(name="Y", format="D", array=ys),
    fits.Column(name="V", format="D", array=values),
], name="POINTS")

fractions = np.array([0.0, 0.01, 0.1, 0.25, 0.5, 0.75, 0.9, 0.99, 1.0])
flat = image.ravel()
quantiles = np.quantile(flat, fractions, method="lower")
table = fits.BinTableHDU.from_columns([
    fits.Column(name="P", format="D", array=fractions),
    fits.Column(name="V", format="D", array=quantiles),
], name="QUANTILES")
fits.HDUList([fits.PrimaryHDU(smooth), points, table]).writeto(f"{folder}/smooth.fits", overwrite=True)
