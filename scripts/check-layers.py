#!/usr/bin/env python3
"""Checks the include graph of src/ against the layer table src/layers.txt.

Every `#include "module/..."` line is an edge from the including file's module
to the included one. An edge may point to the same layer or a lower one, never
a higher one, and the edges between modules may not form a cycle. A folder of
src/ that holds code but is in no layer is an error too, so a new module gets
its place in the table when it is made. An include by a bare name
(`#include "x.hpp"`) is its own folder's; one that names a header lying
elsewhere in src/ (found through an include path) is an error, since the
table would not see that edge.

The namespaces follow the folders too: a module's code opens
`namespace corvane::<folder>` (or a namespace inside it), the folder being
the module's own name, or for a module in a folder of modules (system/,
platform/, feeds/) that folder's name; core, the root of the house, opens
`corvane` itself.

On success it prints the layers, lowest first, and how many of the edges
between modules stay inside one layer.

    check-layers.py [SRC_DIR]      (default: the src/ beside this script)
    check-layers.py --tools TOOLS_DIR   (tools/ against its own tools/layers.txt)
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
NAMESPACE = re.compile(r'^\s*namespace\s+(corvane(?:::\w+)*)\s*\{')
ROOT_MODULE = "core"


def namespaces_of(module):
    """The namespaces (below corvane::) that a module's code may open."""
    if module == ROOT_MODULE:
        return None  # corvane itself and anything in it
    parts = module.split("/")
    return {parts[-1], parts[0]}


def namespace_problem(name, module):
    """Why opening namespace `name` in module's code breaks the rule, or None."""
    allowed = namespaces_of(module)
    if allowed is None:
        return None
    below = name.split("::")[1:2]
    if below and below[0] in allowed:
        return None
    want = " or ".join(f"corvane::{a}" for a in sorted(allowed, key=lambda a: a != module.split("/")[-1]))
    return f"opens namespace {name} in {module}/, whose code is in {want}"
SOURCE_SUFFIXES = (".cpp", ".hpp", ".h", ".cc", ".hpp.in")


def read_layers(path):
    """[(layer name, [module, ...]), ...] lowest first."""
    layers = []
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            name, sep, modules = line.partition(":")
            if not sep or not modules.split():
                raise ValueError(f"{path}:{number}: expected 'layer: module module ...'")
            layers.append((name.strip(), modules.split()))
    return layers


def module_of(path, modules):
    """The longest listed module that path (relative to src/, with /) lies in."""
    best = None
    for m in modules:
        if (path == m or path.startswith(m + "/")) and (best is None or len(m) > len(best)):
            best = m
    return best


def find_cycle(edges):
    """One cycle of the module graph as a list of modules, or None."""
    colour = {}
    stack = []

    def visit(node):
        colour[node] = "grey"
        stack.append(node)
        for nxt in sorted(edges.get(node, ())):
            if colour.get(nxt) == "grey":
                return stack[stack.index(nxt):] + [nxt]
            if nxt not in colour:
                found = visit(nxt)
                if found:
                    return found
        stack.pop()
        colour[node] = "black"
        return None

    for node in sorted(edges):
        if node not in colour:
            found = visit(node)
            if found:
                return found
    return None


def check(src):
    """The problems of the tree, one line each; none when it keeps its layers."""
    return scan(src)[0]


def scan(src):
    """(problems, layers, edges): edges maps a module to the modules it includes."""
    layers = read_layers(os.path.join(src, "layers.txt"))
    rank = {}
    for index, (_, modules) in enumerate(layers):
        for m in modules:
            if m in rank:
                return [f"layers.txt: {m} is in two layers"], layers, {}
            rank[m] = index
    layer_name = {m: layers[i][0] for m, i in rank.items()}
    top_folders = {d for d in os.listdir(src) if os.path.isdir(os.path.join(src, d))}
    top_folders |= {m.split("/", 1)[0] for m in rank}
    unplaced = set()
    # Where each file name lies, for includes by a bare name.
    holders = {}
    for root, dirs, files in os.walk(src):
        for name in files:
            holders.setdefault(name, []).append(os.path.relpath(os.path.join(root, name), src).replace(os.sep, "/"))

    problems = []
    edges = {}
    for root, dirs, files in os.walk(src):
        dirs.sort()
        for name in sorted(files):
            if not name.endswith(SOURCE_SUFFIXES):
                continue
            full = os.path.join(root, name)
            rel = os.path.relpath(full, src).replace(os.sep, "/")
            here = module_of(rel, rank)
            if here is None:
                parts = os.path.dirname(rel).split("/")
                prefixes = ["/".join(parts[:i]) for i in range(1, len(parts) + 1)]
                folder = next(p for p in prefixes if not any(m.startswith(p + "/") for m in rank))
                if folder not in unplaced:
                    unplaced.add(folder)
                    problems.append(f"{folder}/: holds code but is in no layer of layers.txt")
                continue
            with open(full, encoding="utf-8", errors="replace") as f:
                for number, line in enumerate(f, 1):
                    opened = NAMESPACE.match(line)
                    if opened:
                        wrong = namespace_problem(opened.group(1), here)
                        if wrong:
                            problems.append(f"{rel}:{number}: {wrong}")
                        continue
                    match = INCLUDE.match(line)
                    if not match:
                        continue
                    target = match.group(1)
                    if "/" not in target:
                        elsewhere = holders.get(target, [])
                        if elsewhere and not os.path.isfile(os.path.join(root, target)):
                            problems.append(f"{rel}:{number}: {target} is included by a bare name but lies in "
                                            f"{', '.join(sorted(elsewhere))}; name its folder")
                        continue
                    if target.split("/", 1)[0] not in top_folders:
                        continue
                    there = module_of(target, rank)
                    if there is None:
                        problems.append(f"{rel}:{number}: {target} lies in no layer of layers.txt")
                        continue
                    if there == here:
                        continue
                    if rank[there] > rank[here]:
                        problems.append(f"{rel}:{number}: {here} ({layer_name[here]}) includes {target} "
                                        f"from the higher layer {layer_name[there]}")
                    edges.setdefault(here, set()).add(there)
    cycle = find_cycle(edges)
    if cycle:
        problems.append("modules include each other in a cycle: " + " -> ".join(cycle))
    return problems, layers, edges


def summary(layers, edges):
    """The layer table and the count of module edges that stay inside one layer."""
    layer_of = {m: name for name, modules in layers for m in modules}
    pairs = [(a, b) for a, targets in edges.items() for b in targets]
    inside = [(a, b) for a, b in pairs if layer_of[a] == layer_of[b]]
    lines = [f"{name}: {' '.join(modules)}" for name, modules in layers]
    lines.append(f"{len(pairs)} edges between modules, {len(inside)} of them inside one layer"
                 + (": " + ", ".join(f"{a} -> {b}" for a, b in sorted(inside)) if inside else ""))
    return lines


def check_tools(tools):
    """tools/ against tools/layers.txt. Its modules are the top folders; the
    tools include each other's headers by bare name ("FitsFile.hpp"), so a bare
    name is an edge to the module holding a file of that name. Modules of one
    layer never include each other: no tool reaches into another tool."""
    layers = read_layers(os.path.join(tools, "layers.txt"))
    rank = {m: i for i, (_, modules) in enumerate(layers) for m in modules}
    layer_name = {m: layers[i][0] for m, i in rank.items()}
    holders = {}
    sources = []
    problems = []
    for folder in sorted(os.listdir(tools)):
        if not os.path.isdir(os.path.join(tools, folder)):
            continue
        for root, dirs, files in os.walk(os.path.join(tools, folder)):
            dirs.sort()
            for name in sorted(files):
                if name.endswith(SOURCE_SUFFIXES):
                    holders.setdefault(name, set()).add(folder)
                    sources.append((folder, os.path.join(root, name)))
        if folder not in rank and any(m == folder for m, _ in sources):
            problems.append(f"{folder}/: holds code but is in no layer of layers.txt")
    for here, full in sources:
        if here not in rank:
            continue
        rel = os.path.relpath(full, tools).replace(os.sep, "/")
        with open(full, encoding="utf-8", errors="replace") as f:
            for number, line in enumerate(f, 1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                target = match.group(1)
                first = target.split("/", 1)[0]
                owners = {first} if "/" in target and first in rank else holders.get(os.path.basename(target), set())
                if here in owners or not owners:
                    continue  # its own header, or none of tools/ (the system's, a generated one)
                for there in sorted(owners):
                    if there not in rank:
                        continue
                    if rank[there] > rank[here]:
                        problems.append(f"{rel}:{number}: {here} ({layer_name[here]}) includes {target} "
                                        f"from the higher layer {layer_name[there]}")
                    elif rank[there] == rank[here]:
                        problems.append(f"{rel}:{number}: {here} includes {target} from {there}, "
                                        f"another module of the layer {layer_name[here]}")
    return problems


def main():
    if sys.argv[1:2] == ["--tools"] and len(sys.argv) == 3:
        problems = check_tools(os.path.abspath(sys.argv[2]))
        for p in problems:
            print(p, file=sys.stderr)
        return 1 if problems else 0
    src = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "src")
    problems, layers, edges = scan(os.path.abspath(src))
    for p in problems:
        print(p, file=sys.stderr)
    if problems:
        print(f"{len(problems)} problem(s) with the layers of {os.path.join(src, 'layers.txt')}", file=sys.stderr)
        return 1
    print("\n".join(summary(layers, edges)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
