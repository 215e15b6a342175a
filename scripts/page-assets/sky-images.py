"""Builds the space view's Moon map from stellarium-data's textures.

moon-usgs-clementine.jpg: textures/moon_4k.jpg at 2048 x 1024.

usage: /usr/bin/python3 sky-images.py TEXTURES_DIR OUT_DIR"""
import os
import sys

import cv2

JPEG = [int(cv2.IMWRITE_JPEG_QUALITY), 90]


def moon(source):
    image = cv2.imread(source, cv2.IMREAD_COLOR)
    if image is None:
        raise SystemExit(f"unreadable: {source}")
    return cv2.resize(image, (2048, 1024), interpolation=cv2.INTER_AREA)


def main(textures, out):
    ok, data = cv2.imencode(".jpg", moon(os.path.join(textures, "moon_4k.jpg")), JPEG)
    if not ok:
        raise SystemExit("could not encode moon-usgs-clementine.jpg")
    with open(os.path.join(out, "moon-usgs-clementine.jpg"), "wb") as f:
        f.write(data.tobytes())


if __name__ == "__main__":
    if len(sys.argv) != 3:
        raise SystemExit("usage: sky-images.py TEXTURES_DIR OUT_DIR")
    main(sys.argv[1], sys.argv[2])
