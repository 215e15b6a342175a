#!/usr/bin/env python3
"""Checks the import graph of the page modules of ui/ against ui/layers.txt.

Every relative import of a .js or .mjs file under ui/ (static, re-export or
dynamic) is an edge from the importing file's module to the imported one. A
module may import its own files and modules of lower layers only: two modules
of one layer never import each other, so the sections stay apart and the
shared helpers depend on no section. The files may not import each other in
a cycle, an import must name a file that exists (the lowest layer, the
third-party code the build copies in, excepted), and a script file in no
module is an error.

A layer named "PARENT > NAME" holds parts of the module PARENT: inside PARENT
its parts import lower parts only, by the order of these layers; seen from
outside they are PARENT, so an import between PARENT and another module is
checked as PARENT's. A module with parts holds all its scripts in them.

    check-ui-layers.py [UI_DIR]      (default: the ui/ beside this script)
"""
import importlib.util
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
_spec = importlib.util.spec_from_file_location("check_layers", os.path.join(HERE, "check-layers.py"))
check_layers = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(check_layers)

IMPORT = re.compile(
    r"""(?:\bfrom\s*|\bimport\s*\(\s*|^\s*import\s*)(['"])(\.{1,2}/[^'"]+)\1""", re.MULTILINE)
SCRIPT_SUFFIXES = (".js", ".mjs")
SKIPPED = re.compile(r"\.test\.mjs$")


def line_of(text, offset):
    return text.count("\n", 0, offset) + 1


def check(ui):
    layers = check_layers.read_layers(os.path.join(ui, "layers.txt"))
    rank = {}
    for index, (_, modules) in enumerate(layers):
        for m in modules:
            if m in rank:
                return [f"layers.txt: {m} is in two layers"]
            rank[m] = index
    layer_name = {m: layers[i][0] for m, i in rank.items()}
    parent = {}
    for name, modules in layers:
        owner, nested, _ = name.partition(">")
        if not nested:
            continue
        owner = owner.strip()
        for m in modules:
            if owner not in rank or not m.startswith(owner + "/"):
                return [f"layers.txt: {m} is a part of {owner}, which is no listed module holding it"]
            parent[m] = owner
    has_parts = set(parent.values())

    def chain(m):
        out = [m]
        while out[-1] in parent:
            out.append(parent[out[-1]])
        return out

    def siblings(a, b):
        """The two modules, a's or one holding it and b's or one holding it,
        that are parts of one module (or both top modules): what the import
        between a and b is checked as. None when one holds the other."""
        ca, cb = chain(a), chain(b)
        for x in ca:
            for y in cb:
                if parent.get(x) == parent.get(y):
                    return (x, y) if x != y else None
        return None

    problems = []
    file_edges = {}
    unplaced = set()
    for root, dirs, files in os.walk(ui):
        dirs[:] = sorted(d for d in dirs if not d.startswith("."))
        for name in sorted(files):
            if not name.endswith(SCRIPT_SUFFIXES) or SKIPPED.search(name):
                continue
            full = os.path.join(root, name)
            rel = os.path.relpath(full, ui).replace(os.sep, "/")
            here = check_layers.module_of(rel, rank)
            if here is None:
                folder = os.path.dirname(rel) or rel
                if folder not in unplaced:
                    unplaced.add(folder)
                    problems.append(f"{folder}: holds page scripts but is in no layer of layers.txt")
                continue
            if here in has_parts:
                problems.append(f"{rel}: lies in {here} but in none of its parts")
                continue
            if rank[here] == 0:
                continue  # the lowest layer holds third-party code, read as it is
            with open(full, encoding="utf-8", errors="replace") as f:
                text = f.read()
            for match in IMPORT.finditer(text):
                number = line_of(text, match.start())
                target = os.path.normpath(os.path.join(os.path.dirname(rel), match.group(2))).replace(os.sep, "/")
                there = check_layers.module_of(target, rank)
                # The third-party layer is filled by the build; its files need not be there yet.
                made_later = there is not None and rank[there] == 0
                if target.startswith("../") or not (made_later or os.path.isfile(os.path.join(ui, target))):
                    problems.append(f"{rel}:{number}: imports {match.group(2)}, which is no file of ui/")
                    continue
                file_edges.setdefault(rel, set()).add(target)
                if there is None or there == here:
                    continue
                pair = siblings(here, there)
                if pair is None:
                    continue
                a, b = pair
                if rank[b] >= rank[a]:
                    where = "the same layer" if rank[b] == rank[a] else "the higher layer"
                    problems.append(f"{rel}:{number}: {a} ({layer_name[a]}) imports {target} "
                                    f"of {b}, {where} {layer_name[b]}")
    cycle = check_layers.find_cycle(file_edges)
    if cycle:
        problems.append("page modules import each other in a cycle: " + " -> ".join(cycle))
    return problems


def main():
    ui = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..", "ui")
    problems = check(os.path.abspath(ui))
    for p in problems:
        print(p, file=sys.stderr)
    if problems:
        print(f"{len(problems)} problem(s) with the layers of {os.path.join(ui, 'layers.txt')}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
