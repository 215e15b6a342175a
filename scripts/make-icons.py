#!/usr/bin/python3
# Renders the scalable icon into the hicolor PNG sizes beside it:
#   /usr/bin/python3 scripts/make-icons.py
# Run after the SVG changes and commit the PNGs (the build needs no renderer).
import os
import gi
gi.require_version("GdkPixbuf", "2.0")
from gi.repository import GdkPixbuf

SIZES = (16, 24, 32, 48, 64, 128, 256)
NAME = "com.corvane.desktop.prototype"
root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources", "icons", "hicolor")
svg = os.path.join(root, "scalable", "apps", NAME + ".svg")
for n in SIZES:
    folder = os.path.join(root, "%dx%d" % (n, n), "apps")
    os.makedirs(folder, exist_ok=True)
    pixbuf = GdkPixbuf.Pixbuf.new_from_file_at_size(svg, n, n)
    pixbuf.savev(os.path.join(folder, NAME + ".png"), "png", [], [])
