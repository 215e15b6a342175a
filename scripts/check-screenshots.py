#!/usr/bin/env python3
"""Checks docs/screenshots/ against the list of scripts/screenshots.json, the
steps of `make screenshots` and the pictures each makes.

Every file in docs/screenshots/ is a picture some step makes, and every listed
picture is there. Every picture the README, docs/ and the software-centre entry
name is a listed one: a bare `NAME.png`, a path through a `screenshots/`
folder, or a pattern such as `mining-e2e-*.png` that must match one. A
Markdown link to a picture resolves from the file that holds it, and the
software-centre entry gives each picture its real size.

    check-screenshots.py [ROOT]      (default: the tree above this script)
"""
import fnmatch
import glob
import json
import os
import re
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
LIST = os.path.join("scripts", "screenshots.json")
FOLDER = os.path.join("docs", "screenshots")
# A picture's name as the texts write it, with its folders if any.
PICTURE = re.compile(r"[\w@*./-]*\.png\b")
MARKDOWN_LINK = re.compile(r"\]\(([^)\s]+\.png)\)")
METAINFO_IMAGE = re.compile(r'<image[^>]*\bwidth="(\d+)"[^>]*\bheight="(\d+)"[^>]*>[^<]*/([\w.-]+\.png)</image>')


def load_steps(root):
    """The steps and the faults of the list itself."""
    faults = []
    try:
        with open(os.path.join(root, LIST), encoding="utf-8") as f:
            steps = json.load(f)["steps"]
    except (OSError, ValueError, KeyError, TypeError) as e:
        return [], ["%s cannot be read: %s" % (LIST, e)]
    seen = {}
    for i, step in enumerate(steps):
        kinds = [k for k in ("ctest", "page") if k in step]
        name = step.get(kinds[0], "step %d" % i) if kinds else "step %d" % i
        if len(kinds) != 1:
            faults.append("%s: a step is either a ctest or a page test" % name)
        elif "ctest" in step and not step.get("folder"):
            faults.append("%s: a ctest step names the folder its test writes to" % name)
        elif "page" in step and not os.path.isfile(os.path.join(root, step["page"])):
            faults.append("%s: no such page test" % name)
        pictures = step.get("pictures")
        if not isinstance(pictures, list) or not pictures:
            faults.append("%s: makes no picture" % name)
            continue
        for p in pictures:
            if not isinstance(p, str) or os.path.basename(p) != p or not p.endswith(".png"):
                faults.append("%s: %r is not a picture's file name" % (name, p))
            elif p in seen:
                faults.append("%s is listed by both %s and %s" % (p, seen[p], name))
            else:
                seen[p] = name
    return steps, faults


def test_only_marker(root):
    """The text a fixture carries when only a test may show it."""
    with open(os.path.join(root, LIST), encoding="utf-8") as f:
        marker = json.load(f).get("testOnlyMarker")
    if not isinstance(marker, str) or not marker.strip():
        raise SystemExit("%s names no testOnlyMarker" % LIST)
    return marker


def listed(steps):
    return {p for s in steps for p in s.get("pictures") or [] if isinstance(p, str)}


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    if len(head) < 24 or head[:8] != b"\x89PNG\r\n\x1a\n" or head[12:16] != b"IHDR":
        return None
    return struct.unpack(">II", head[16:24])


def texts(root):
    """The files that name pictures: the README, docs/ and the software-centre entry."""
    found = [os.path.join(root, "README.md")]
    found += sorted(glob.glob(os.path.join(root, "docs", "**", "*.md"), recursive=True))
    found += sorted(glob.glob(os.path.join(root, "resources", "*.metainfo.xml.in")))
    return [f for f in found if os.path.isfile(f)]


def check(root):
    """Faults as texts; none when the pictures, the list and the texts agree."""
    steps, faults = load_steps(root)
    names = listed(steps)
    folder = os.path.join(root, FOLDER)
    present = set()
    for entry in sorted(os.listdir(folder)) if os.path.isdir(folder) else []:
        path = os.path.join(folder, entry)
        if os.path.islink(path) or not os.path.isfile(path):
            faults.append("%s/%s is not a plain file" % (FOLDER, entry))
        elif entry not in names:
            faults.append("%s/%s is made by no step of %s" % (FOLDER, entry, LIST))
        elif png_size(path) is None:
            faults.append("%s/%s is not a PNG picture" % (FOLDER, entry))
        else:
            present.add(entry)
    for p in sorted(names - present):
        if not os.path.lexists(os.path.join(folder, p)):
            faults.append("%s is listed in %s but not in %s" % (p, LIST, FOLDER))
    for path in texts(root):
        rel = os.path.relpath(path, root)
        with open(path, encoding="utf-8") as f:
            body = f.read()
        for number, line in enumerate(body.splitlines(), 1):
            for token in PICTURE.findall(line):
                where = "%s:%d" % (rel, number)
                directory, name = os.path.split(token)
                if directory and os.path.basename(directory.rstrip("/")).lower() != "screenshots" \
                        and not directory.endswith("SCREENSHOTS@"):
                    continue  # some other file, not a published picture
                if "*" in name:
                    if not fnmatch.filter(sorted(present), name):
                        faults.append("%s: %s matches no picture in %s" % (where, token, FOLDER))
                elif name not in present:
                    faults.append("%s: %s is not a picture in %s" % (where, token, FOLDER))
            for target in MARKDOWN_LINK.findall(line):
                if "://" not in target and not os.path.isfile(os.path.join(os.path.dirname(path), target)):
                    faults.append("%s:%d: the link %s leads nowhere" % (rel, number, target))
        for width, height, name in METAINFO_IMAGE.findall(body):
            if name in present:
                size = png_size(os.path.join(folder, name))
                if size != (int(width), int(height)):
                    faults.append("%s: %s is %d x %d, not %s x %s" % (rel, name, size[0], size[1], width, height))
    return faults


def main(argv):
    root = argv[1] if len(argv) > 1 else os.path.dirname(HERE)
    faults = check(root)
    for fault in faults:
        print(fault)
    if faults:
        return 1
    steps, _ = load_steps(root)
    print("%d pictures of %d steps, all named texts agree" % (len(listed(steps)), len(steps)))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
