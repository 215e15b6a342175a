"""scipy/OpenCV timings of the operations that solarimage_bench measures, on
the same input images: reference.py DIR RUNS. Each case runs RUNS times, as on
the library's side. OpenCV runs once with one thread (the comparison that
counts: the library is single-threaded) and once with all of its threads.
Prints one JSON object: name -> the milliseconds of each run."""
import json
import sys
import time

import cv2
import numpy as np
from astropy.io import fits
from scipy import ndimage

folder = sys.argv[1]
runs = int(sys.argv[2])
taps = np.array([1, 4, 6, 4, 1], dtype=np.float64) / 16.0
all_threads = cv2.getNumThreads()
result = {"threads": all_threads}


def times_ms(function):
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        function()
        times.append((time.perf_counter() - start) * 1000.0)
    return times


def opencv(name, n, function):
    for threads, label in ((1, "opencv1"), (all_threads, "opencvN")):
        cv2.setNumThreads(threads)
        result[f"{name}/{n}/{label}"] = times_ms(function)
    cv2.setNumThreads(all_threads)


for n in (1024, 4096):
    image = fits.getdata(f"{folder}/input-{n}.fits").astype(np.float64)
    ys, xs = np.mgrid[0:n, 0:n].astype(np.float32)
    xs += np.float32(0.3)
    ys += np.float32(0.7)
    angle = np.deg2rad(10.0)
    c, s = np.cos(-angle) / 1.05, np.sin(-angle) / 1.05
    centre = n / 2.0
    # Output (x, y) samples input (X, Y): X = c*(x-cx-tx) - s*(y-cy-ty) + cx, Y = s*(x-cx-tx) + c*(y-cy-ty) + cy.
    matrix_xy = np.array([[c, -s, centre - c * (centre + 3) + s * (centre - 2)],
                          [s, c, centre - s * (centre + 3) - c * (centre - 2)]])
    # scipy works in (row, column) order.
    matrix_rc = np.array([[c, s], [-s, c]])
    offset_rc = np.array([matrix_xy[1, 2], matrix_xy[0, 2]])

    # Outputs (and scipy's intermediate) are existing, written buffers, as on the library's side.
    out = np.zeros_like(image)
    rows = np.zeros_like(image)

    result[f"smoothing/{n}/scipy"] = times_ms(
        lambda: ndimage.convolve1d(ndimage.convolve1d(image, taps, axis=1, output=rows), taps, axis=0, output=out))
    opencv("smoothing", n, lambda: cv2.sepFilter2D(image, -1, taps, taps, dst=out))
    result[f"interpolation/{n}/scipy"] = times_ms(
        lambda: ndimage.map_coordinates(image, [ys, xs], order=1, mode="nearest", output=out))
    opencv("interpolation", n,
           lambda: cv2.remap(image, xs, ys, cv2.INTER_LINEAR, dst=out, borderMode=cv2.BORDER_REPLICATE))
    result[f"transform/{n}/scipy"] = times_ms(
        lambda: ndimage.affine_transform(image, matrix_rc, offset=offset_rc, order=1, cval=np.inf, output=out))
    opencv("transform", n,
           lambda: cv2.warpAffine(image, matrix_xy, (n, n), dst=out, flags=cv2.INTER_LINEAR | cv2.WARP_INVERSE_MAP,
                                  borderValue=float("inf")))
    result[f"median/{n}/numpy"] = times_ms(lambda: np.median(image))

print(json.dumps(result))
