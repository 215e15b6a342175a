#!/usr/bin/env python3
"""The installed copyright file names every third-party file the program
embeds: every file the build made for the pages has a provenance record and a
Files paragraph matching it (same digest), every vendored library names its
npm package and carries the package's own licence text, and every licence a
paragraph names has its text.

usage: copyright_test.py COPYRIGHT GENERATED_PAGES_DIR RECORD_DIR... --node-modules DIR
RECORD_DIR: further folders of provenance records of files built into the
program (the aurora data set), each packed under its bare name."""
import argparse
import json
import os
import re
import sys

# Made by the project itself from the records above, not from a third party.
OWN_GENERATED = {"pulse/assets/planet-model-sources.json"}
# Header code the program's sources include and compile in, and its licences.
HEADERS = {"nlohmann/*": ["Expat-nlohmann-json3-dev"],
           "simdjson.h": ["Apache-2.0-libsimdjson-dev", "BSD-3-Clause-libsimdjson-dev"]}
# Words of an asset's name that say what it shows; every other word must be
# found in its record's credit, so a name never claims a source it lacks. The
# planet models' names (<id>-nasa.glb) are fixed by the pages.
SUBJECT_WORDS = {"earth", "day", "night", "moon", "milkyway", "bright", "iau", "boundaries", "places", "world", "map", "geography",
                  "historic", "storms"}
# Makers the copyright file must name for a file, and the licence its
# paragraph gives: the makers the source package's own notes credit.
MAKERS = {
    "ui/pulse/assets/uranus-nasa.glb": (["Oleg Pluton"], "CC-BY-4.0"),
    "ui/pulse/assets/neptune-nasa.glb": (["Oleg Pluton"], "CC-BY-4.0"),
    "ui/pulse/assets/pluto-nasa.glb": (["Kexitt", "Oleg Pluton"], "CC-BY-4.0"),
    # The JPL policy asks for its credit line wherever the map is credited.
    "ui/pulse/assets/mars-nasa.glb": (["David Seal", "Courtesy NASA/JPL-Caltech."], "JPL-image-use-policy-stellarium-data"),
    "ui/pulse/assets/iau-boundaries.json": (["IAU constellation boundaries", "CDS catalogue VI/49"], "BSD-3-clause-d3-celestial"),
}
# A credit's closing reference to the package's notes, which the paragraph quotes instead.
NOTES = re.compile(r"\s*\([a-z0-9.+-]+ CREDITS\.md, [^()]*\)\s*$")
# Data of d3-celestial's that grants nothing of its own: outlines traced from a
# photomosaic, and star rows compiled by others.
UNGRANTED = re.compile(r"\bdata/(mw|stars\.[\w.]+)\.json\b")
COPYLEFT = re.compile(r"GPL|-SA\b|share.?alike|GNU (Lesser |Library )?General Pu", re.I)
FORMAT = "https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/"


def paragraphs(text):
    out, current, last = [], None, None
    for line in text.split("\n"):
        if not line.strip():
            if current:
                out.append(current)
            current = None
            continue
        if current is None:
            current = {}
        m = re.match(r"^([A-Za-z-]+):\s?(.*)$", line)
        if m and not line.startswith(" "):
            last = m.group(1)
            if last in current:
                raise AssertionError(f"field {last} twice in one paragraph")
            current[last] = [m.group(2)]
        elif last and line.startswith(" "):
            current[last].append("" if line.strip() == "." else line[1:])
        else:
            raise AssertionError(f"not a field or continuation line: {line!r}")
    if current:
        out.append(current)
    return out


def squash(text):
    return " ".join(text.split())


def licence_text(node_modules, package):
    folder = os.path.join(node_modules, package)
    for name in sorted(os.listdir(folder)):
        if re.match(r"^(licen[cs]e|copying)(\.md|\.txt)?$", name, re.I):
            with open(os.path.join(folder, name), encoding="utf-8") as f:
                return f.read()
    # Astronomy Engine carries its licence at the head of its module only.
    with open(os.path.join(folder, "package.json"), encoding="utf-8") as f:
        manifest = json.load(f)
    with open(os.path.join(folder, manifest.get("module") or manifest["main"]), encoding="utf-8") as f:
        head = re.match(r"\s*/\*([\s\S]*?)\*/", f.read()).group(1)
    return re.sub(r"^\s*@preserve\s*$", "", head, flags=re.M)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("copyright")
    parser.add_argument("generated")
    parser.add_argument("record_dirs", nargs="*")
    parser.add_argument("--node-modules", required=True)
    args = parser.parse_args()

    with open(args.copyright, encoding="utf-8") as f:
        text = f.read()
    paras = paragraphs(text)
    failures = []

    def check(ok, what):
        if not ok:
            failures.append(what)

    check(paras and paras[0].get("Format") == [FORMAT], "the first paragraph names copyright-format 1.0")
    files = {}
    for p in paras:
        if "Files" in p:
            for pattern in " ".join(p["Files"]).split():
                check(pattern not in files, f"{pattern} is named once")
                files[pattern] = p
    standalone = {p["License"][0].strip(): p["License"][1:] for p in paras if "License" in p and "Files" not in p}
    check("*" in files and files["*"]["License"][0].strip() in standalone, "Files: * carries the project's licence")
    for pattern, p in files.items():
        check("Copyright" in p and p["Copyright"][0].strip(), f"{pattern} has a copyright")
        names = re.split(r"\s+(?:and|or)\s+", p.get("License", [""])[0].strip())
        for name in names:
            check(name in standalone and any(line.strip() for line in standalone[name]),
                  f"{pattern}: the licence {name!r} has its text")
    squashed = squash(text.replace("\n .\n", "\n"))

    def package_licence(package, what):
        check(squash(licence_text(args.node_modules, package)) in squashed,
              f"{what}: the licence text of npm {package} is quoted as the package has it")

    # Every file the build made for the pages: a record and its paragraph.
    for folder, _, names in os.walk(args.generated):
        rel_folder = os.path.relpath(folder, args.generated)
        if os.path.basename(folder) == "provenance":
            continue
        for name in names:
            rel = os.path.normpath(os.path.join(rel_folder, name))
            packed = f"ui/{rel}"
            if rel.startswith("vendor/"):
                p = files.get(packed)
                check(p is not None, f"{packed} (vendored) is named")
                if p:
                    m = re.search(r"npm (\S+) ", " ".join(p.get("Comment", [])))
                    check(m is not None, f"{packed} names its npm package")
                    if m:
                        package_licence(m.group(1), packed)
                continue
            if rel in OWN_GENERATED:
                continue
            record = os.path.join(folder, "provenance", f"{name}.json")
            check(os.path.exists(record), f"{packed} has a provenance record")
            check(packed in files, f"{packed} is named")
    records = []
    for folder, _, names in os.walk(args.generated):
        if os.path.basename(folder) == "provenance":
            prefix = "ui/" + os.path.relpath(os.path.dirname(folder), args.generated)
            records += [(os.path.join(folder, n), f"{prefix}/{n[:-5]}") for n in names]
    for folder in args.record_dirs:
        records += [(os.path.join(folder, n), n[:-5]) for n in os.listdir(folder)]
    check(records, "there are provenance records")
    for path, packed in records:
        with open(path, encoding="utf-8") as f:
            record = json.load(f)
        p = files.get(packed)
        check(p is not None, f"{packed} (recorded) is named")
        if not p:
            continue
        check(record["sha256"] in " ".join(p.get("Comment", [])), f"{packed}: the paragraph is of the recorded bytes")
        sources = record.get("sources") or [{"package": record.get("source", "")}]
        comment = " ".join(line.strip() for line in p.get("Comment", []))
        check(not re.search(r"[,;:]\.", comment), f"{packed}: its comment reads as sentences ({comment[:120]})")
        for source in sources:
            credit = NOTES.sub("", source.get("credit") or source.get("source") or "")
            check(squash(credit) in squash(" ".join(p.get("Copyright", []) + p.get("Comment", []))),
                  f"{packed}: the credit of its record reaches its paragraph ({credit[:80]})")
            check(not UNGRANTED.search(f"{source.get('file', '')} {comment}"),
                  f"{packed} is not made from d3-celestial's star or Milky Way data")
            for m in re.finditer(r"\bnpm (@?[a-z0-9][\w.-]*(?:/[\w.-]+)?) (\d[\w.-]*\w)", source.get("package", "")):
                package_licence(m.group(1), packed)
                check(f"npm {m.group(1)} {m.group(2)}" in comment, f"{packed}: its comment names npm {m.group(1)} {m.group(2)}")

    for packed, (makers, licence) in MAKERS.items():
        p = files.get(packed)
        check(p is not None, f"{packed} is named")
        if not p:
            continue
        holders = " ".join(p.get("Copyright", []))
        check(all(m in holders for m in makers) and p["License"][0].strip() == licence,
              f"{packed}: credited to {makers} under {licence} (has {holders[:160]!r}, {p['License'][0]!r})")
    jpl = " ".join(standalone.get("JPL-image-use-policy-stellarium-data", []))
    check('"Courtesy NASA/JPL-Caltech."' in jpl and "Appendix 2 License for the JPL planets images" in jpl,
          "the JPL policy is quoted from appendix 2 of stellarium-data's CREDITS.md, with the credit line it asks for")

    for pattern, licences in HEADERS.items():
        p = files.get(pattern)
        check(p is not None, f"{pattern} (header code compiled in) is named")
        if p:
            check(re.split(r"\s+and\s+", p["License"][0].strip()) == licences, f"{pattern} is under {licences}")
    for pattern, p in files.items():
        names = re.split(r"\s+(?:and|or)\s+", p.get("License", [""])[0].strip())
        texts = [" ".join(standalone.get(name, [])) for name in names]
        check(not any(COPYLEFT.search(t) for t in [p.get("License", [""])[0], " ".join(p.get("Copyright", [])), *texts]),
              f"{pattern}: no copyleft licence is built in")
    cc_by = standalone.get("CC-BY-4.0", [])
    check(any("Section 8 -- Interpretation." in line for line in cc_by) and len(cc_by) > 300,
          "CC-BY-4.0 is given in full")
    for path, packed in records:
        name = os.path.basename(packed)
        if re.fullmatch(r"[a-z]+-nasa\.glb", name):
            continue
        with open(path, encoding="utf-8") as f:
            record = json.load(f)
        credit = " ".join([record.get("credit", ""), record.get("source", "")]).lower()
        words = re.split(r"[-_.]", name.rsplit(".", 1)[0])
        stray = [w for w in words if w not in SUBJECT_WORDS and w.lower() not in credit]
        check(not stray, f"{packed}: its name claims no source its record lacks ({stray})")

    for failure in failures:
        print(f"FAIL {failure}")
    print(f"{len(files) - 1} third-party paragraphs, {len(records)} records, {len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
