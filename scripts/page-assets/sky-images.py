"""Builds the space view's sky and Moon maps from stellarium-data's textures.

milkyway-mellinger.jpg: textures/milkyway.png (2048 x 1024 equatorial plate
carree, right ascension 0 a quarter in from the left, increasing leftwards)
laid on black and rolled a quarter so right ascension 0 is the centre column,
as a 1024 x 512 JPEG. moon-usgs-clementine.jpg: textures/moon_4k.jpg at 2048 x 1024.

usage: /usr/bin/python3 sky-images.py TEXTURES_DIR OUT_DIR"""
import os
import sys

import cv2
import numpy as np

JPEG = [int(cv2.IMWRITE_JPEG_QUALITY), 90]


def milky_way(source):
    image = cv2.imread(source, cv2.IMREAD_UNCHANGED)
    if image is None or image.shape[1] != 2 * image.shape[0]:
        raise SystemExit(f"not a 2:1 sky map: {source}")
    if image.ndim == 3 and image.shape[2] == 4:
        alpha = image[:, :, 3:4].astype(np.float32) / 255.0
        image = (image[:, :, :3].astype(np.float32) * alpha).round().astype(np.uint8)
    rolled = np.roll(image, image.shape[1] // 4, axis=1)
    return cv2.resize(rolled, (1024, 512), interpolation=cv2.INTER_AREA)


def moon(source):
    image = cv2.imread(source, cv2.IMREAD_COLOR)
    if image is None:
        raise SystemExit(f"unreadable: {source}")
    return cv2.resize(image, (2048, 1024), interpolation=cv2.INTER_AREA)


def main(textures, out):
    for name, build, source in (
        ("milkyway-mellinger.jpg", milky_way, "milkyway.png"),
        ("moon-usgs-clementine.jpg", moon, "moon_4k.jpg"),
    ):
        ok, data = cv2.imencode(".jpg", build(os.path.join(textures, source)), JPEG)
        if not ok:
            raise SystemExit(f"could not encode {name}")
        with open(os.path.join(out, name), "wb") as f:
            f.write(data.tobytes())


if __name__ == "__main__":
    if len(sys.argv) != 3:
        raise SystemExit("usage: sky-images.py TEXTURES_DIR OUT_DIR")
    main(sys.argv[1], sys.argv[2])
