#!/usr/bin/env python3
"""The build writes nothing into the source tree. Run after a build: git sees
no file under ui/ or resources/ that it does not track (the build would pack or
install it) and no ignored file anywhere but the build folders, node_modules/
and Python's caches. Skips (77) outside a git work tree.

usage: source_tree_test.py SOURCE_DIR BUILD_DIR"""
import os
import subprocess
import sys

PACKED = ("ui/", "resources/")


def main():
    source, build = (os.path.realpath(p) for p in sys.argv[1:3])
    try:
        out = subprocess.run(["git", "-C", source, "status", "--porcelain=v1", "-z", "--ignored",
                              "--untracked-files=all"], check=True, capture_output=True).stdout
    except (OSError, subprocess.CalledProcessError):
        print("not a git work tree: skipped")
        return 77
    build_rel = os.path.relpath(build, source)
    stray = []
    for entry in filter(None, out.decode().split("\0")):
        state, path = entry[:2], entry[3:]
        if state not in ("??", "!!"):
            continue
        top = path.split("/", 1)[0]
        if top == "node_modules" or top.startswith("build") or path.startswith(build_rel + "/"):
            continue
        if "__pycache__/" in path:
            continue
        if state == "!!" or path.startswith(PACKED):
            stray.append(f"{'ignored' if state == '!!' else 'untracked'}: {path}")
    for line in stray:
        print(line)
    print(f"{len(stray)} files in the source tree that git does not track")
    return 1 if stray else 0


if __name__ == "__main__":
    sys.exit(main())
