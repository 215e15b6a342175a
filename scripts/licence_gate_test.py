#!/usr/bin/env python3
"""The build refuses to embed a file it made whose licence a proprietary
program may not embed: a small CMake project embeds a folder as the program
does (corvane_embed with generated files, each named by corvane_third_party),
with planted assets under the GPL, without a licence, or not on the list at
all. Its build must stop naming each of them and its licence, and pass once
only allowed files are left.

usage: licence_gate_test.py SOURCE_DIR"""
import json
import os
import shutil
import subprocess
import sys
import tempfile

# name -> the licences its record's sources give (None: the file has no record
# on the list); True where the gate lets it through.
ASSETS = {
    "venus.png": (["GPL-2.0-or-later"], False),
    "unnamed.png": ([""], False),
    "planted.png": (None, False),
    "mixed.glb": (["JPL image use policy", "GPL-2.0-or-later"], False),
    "both.json": (["MIT AND GPL-3.0-only"], False),
    "share-alike.jpg": (["CC-BY-SA-4.0"], False),
    "grouped.js": (["(GPL-2.0-only OR MIT) AND GPL-2.0-only"], False),
    "cc0.png": (["CC0-1.0"], True),
    "either.json": (["MIT OR GPL-3.0-only"], True),
    "permission.glb": (["Mellinger: modify and redistribute with credit", "public domain"], True),
}

CMAKE = """cmake_minimum_required(VERSION 3.22)
project(gate_fixture LANGUAGES CXX)
find_program(CORVANE_NODE node REQUIRED)
include({source}/cmake/corvane.cmake)
include({source}/cmake/copyright.cmake)
set(gen ${{PROJECT_BINARY_DIR}}/gen)
set(generated "")
foreach(entry IN LISTS ASSETS)
  string(REPLACE "=" ";" parts ${{entry}})
  list(GET parts 0 name)
  list(GET parts 1 recorded)
  list(APPEND generated ${{gen}}/assets/${{name}})
  if(recorded)
    list(APPEND generated ${{gen}}/assets/provenance/${{name}}.json)
    corvane_third_party(RECORD ${{gen}}/assets/provenance/${{name}}.json PACKED ui/assets/${{name}})
  endif()
endforeach()
add_library(fixture STATIC ${{PROJECT_SOURCE_DIR}}/empty.cpp)
corvane_embed(TARGET fixture SYMBOL fixture::kFiles DIR ${{PROJECT_SOURCE_DIR}}/ui
              GENERATED_DIR ${{gen}} GENERATED ${{generated}})
add_custom_target(embedded DEPENDS ${{CMAKE_CURRENT_BINARY_DIR}}/fixture_kFiles.cpp)
corvane_copyright_file(DEPENDS embedded)
"""


def project(root, source, assets):
    src = os.path.join(root, "src")
    build = os.path.join(root, "build")
    os.makedirs(os.path.join(src, "ui"))
    with open(os.path.join(src, "ui", "index.html"), "w") as f:
        f.write("<!doctype html>\n")
    with open(os.path.join(src, "empty.cpp"), "w") as f:
        f.write("")
    with open(os.path.join(src, "CMakeLists.txt"), "w") as f:
        f.write(CMAKE.format(source=source))
    records = os.path.join(build, "gen", "assets", "provenance")
    os.makedirs(records)
    # Left by an older build: no rule makes it now, so it goes unpacked.
    with open(os.path.join(build, "gen", "assets", "old-build.png"), "wb") as f:
        f.write(b"stale")
    for name, (licences, _) in assets.items():
        with open(os.path.join(build, "gen", "assets", name), "wb") as f:
            f.write(name.encode())
        if licences is not None:
            sources = [{"package": "a package", "file": name, "credit": "someone", "license": l} for l in licences]
            with open(os.path.join(records, f"{name}.json"), "w") as f:
                json.dump({"asset": name, "sources": sources, "bytes": len(name), "sha256": "0" * 64}, f)
    listed = ";".join(f"{name}={'1' if licences is not None else '0'}" for name, (licences, _) in assets.items())
    configure = subprocess.run(["cmake", "-S", src, "-B", build, f"-DASSETS={listed}"], capture_output=True, text=True)
    if configure.returncode != 0:
        raise SystemExit(f"FAIL the fixture configures:\n{configure.stdout}{configure.stderr}")
    return subprocess.run(["cmake", "--build", build, "--target", "embedded"], capture_output=True, text=True), build


def main():
    source = os.path.abspath(sys.argv[1])
    failures = []

    def check(ok, what):
        print(f"{'ok  ' if ok else 'FAIL'} {what}")
        if not ok:
            failures.append(what)

    with tempfile.TemporaryDirectory() as root:
        run, build = project(root, source, ASSETS)
        out = run.stdout + run.stderr
        check(run.returncode != 0, "the build stops when a planted file may not be embedded")
        check(not os.path.exists(os.path.join(build, "fixture_kFiles.cpp")), "nothing is embedded")
        for name, (licences, passes) in ASSETS.items():
            said = [line for line in out.splitlines() if f"licence gate: ui/assets/{name} " in line]
            if passes:
                check(not said, f"{name} ({' / '.join(licences)}) passes")
                continue
            check(len(said) == 1, f"{name} is named once: {said}")
            if licences is None:
                check(said and "has no licence record" in said[0], f"{name}: it has no licence record")
            elif licences == [""]:
                check(said and "names no licence" in said[0], f"{name}: it names no licence")
            else:
                refused = next(l for l in licences if "GPL" in l or "SA" in l)
                check(said and f'is under "{refused}"' in said[0] and "may not embed" in said[0],
                      f"{name}: its licence {refused!r} is named")
        check("index.html" not in out, "the project's own files need no record")
        check("licence gate: ui/assets/old-build.png" not in out and
              not os.path.exists(os.path.join(build, "gen", "assets", "old-build.png")),
              "a file an older build left is removed, not judged")

    with tempfile.TemporaryDirectory() as root:
        allowed = {name: value for name, value in ASSETS.items() if value[1]}
        run, build = project(root, source, allowed)
        check(run.returncode == 0, f"with only allowed files the build embeds them\n{run.stdout[-2000:]}{run.stderr[-2000:]}")
        table = os.path.join(build, "fixture_kFiles.cpp")
        check(os.path.exists(table), "the embedded table is written")
        if os.path.exists(table):
            with open(table, encoding="utf-8") as f:
                packed = f.read()
            check(all(f'"assets/{name}"' in packed for name in allowed) and "old-build.png" not in packed,
                  "it packs the allowed files and not the stale one")

    return 1 if failures else 0


if __name__ == "__main__":
    if len(sys.argv) != 2 or not shutil.which("cmake"):
        raise SystemExit("usage: licence_gate_test.py SOURCE_DIR (needs cmake)")
    sys.exit(main())
