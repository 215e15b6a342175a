"""Writes a JPEG as width, height and 8-bit grey rows (lightly smoothed) on stdout."""
import sys
import struct

import cv2

image = cv2.imread(sys.argv[1], cv2.IMREAD_GRAYSCALE)
if image is None:
    raise SystemExit(f"unreadable: {sys.argv[1]}")
image = cv2.GaussianBlur(image, (5, 5), 0)
sys.stdout.buffer.write(struct.pack("<II", image.shape[1], image.shape[0]) + image.tobytes())
