#!/usr/bin/env python3
"""Checks the import graph of the page modules of ui/ against ui/layers.txt.

Every import of a .js or .mjs file under ui/ (static, re-export or dynamic)
is an edge from the importing file's module to the imported one. A
module may import its own files and modules of lower layers only: two modules
of one layer never import each other, so the sections stay apart and the
shared helpers depend on no section. The files may not import each other in
a cycle, an import must name a file that exists (the lowest layer, the
third-party code the build copies in, excepted) by a path starting with ./
or ../ (a dynamic import by a plain string), and a script file in no module
is an error.

A layer named "PARENT > NAME" holds parts of the module PARENT: inside PARENT
its parts import lower parts only, by the order of these layers; seen from
outside they are PARENT, so an import between PARENT and another module is
checked as PARENT's. A module with parts holds all its scripts in them.

A line "no DOM: module ..." names modules that touch no page: outside their
comments and strings their scripts name none of the page's globals (DOM_NAMES),
and they do not import the element builders of shared/dom.js.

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

# A static import, a re-export or a side-effect import: the keyword and its
# quoted path. Only a keyword in code counts (checked against code_only).
STATIC_IMPORT = re.compile(r"""(?<![\w$.])(?:from|import)\s*(['"])([^'"\n]*)\1""")
# A dynamic import, and the one argument it may take: a plain quoted path.
DYNAMIC_IMPORT = re.compile(r"(?<![\w$.])import\s*\(")
PLAIN_ARGUMENT = re.compile(r"""\s*(['"])([^'"\n\\]*)\1\s*\)""")
RELATIVE = re.compile(r"\.{1,2}/")
SCRIPT_SUFFIXES = (".js", ".mjs")
SKIPPED = re.compile(r"\.test\.mjs$")
NO_DOM = "no DOM"
DOM_BUILDERS = "shared/dom.js"
# The page's globals; a property of the same name (row.window) is no use of them.
DOM_NAMES = (
    "document", "window", "navigator", "location", "localStorage", "sessionStorage", "HTMLElement",
    "Element", "Node", "Event", "CustomEvent", "EventTarget", "MutationObserver", "ResizeObserver",
    "IntersectionObserver", "requestAnimationFrame", "cancelAnimationFrame", "getComputedStyle",
    "matchMedia", "customElements", "DOMParser",
)
DOM_USE = re.compile(r"(?<![\w$.])(?:globalThis\s*\??\.\s*)?(" + "|".join(DOM_NAMES) + r")(?![\w$])")
# After these (or at the start) a slash opens a regular expression, else it divides.
REGEX_AFTER = set("(,=:[!&|?{};+-*%<>~^")
KEYWORD_BEFORE = re.compile(r"(?<![\w$.])(?:return|typeof|case|in|of|void|delete|throw|new|else|yield|await)\s*$")


def code_only(text):
    """The text with its comments, strings and regular expressions blanked out
    (newlines kept, so offsets keep their lines); template expressions stay."""
    out = list(text)
    i, n = 0, len(text)
    braces = []  # per open template expression, the depth of braces inside it
    last = ""  # the last character of code that is no space

    def blank(start, end):
        for k in range(start, end):
            if out[k] != "\n":
                out[k] = " "

    def skip_template(k):
        """From inside a template's text at k: the end of the text part and
        whether an expression opens there."""
        while k < n:
            if text[k] == "\\":
                k += 2
            elif text[k] == "`":
                return k + 1, False
            elif text.startswith("${", k):
                return k + 2, True
            else:
                k += 1
        return n, False

    while i < n:
        c = text[i]
        if text.startswith("//", i):
            end = text.find("\n", i)
            end = n if end < 0 else end
            blank(i, end)
            i = end
        elif text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = n if end < 0 else end + 2
            blank(i, end)
            i = end
        elif c in "'\"":
            k = i + 1
            while k < n and text[k] != c and text[k] != "\n":
                k += 2 if text[k] == "\\" else 1
            blank(i, min(k + 1, n))
            i = k + 1
            last = c
        elif c == "`" or (c == "}" and braces and braces[-1] == 0):
            if c == "}":
                braces.pop()
            end, opened = skip_template(i + 1)
            blank(i, end)
            if opened:
                braces.append(0)
            i = end
            last = "`"
        elif c == "/" and (last == "" or last in REGEX_AFTER or KEYWORD_BEFORE.search(text, 0, i)):
            k, in_class = i + 1, False
            while k < n and text[k] != "\n" and (text[k] != "/" or in_class):
                if text[k] == "\\":
                    k += 1
                elif text[k] == "[":
                    in_class = True
                elif text[k] == "]":
                    in_class = False
                k += 1
            blank(i, min(k + 1, n))
            i = k + 1
            last = "/"
        else:
            if braces and c == "{":
                braces[-1] += 1
            elif braces and c == "}":
                braces[-1] -= 1
            if not c.isspace():
                last = c
            i += 1
    return "".join(out)


def line_of(text, offset):
    return text.count("\n", 0, offset) + 1


def imports(text, rel, problems):
    """The (line, path) of each import of a script, in order. A path that is
    not relative, and a dynamic import of anything but a plain quoted path,
    are problems: the check could not tell which file they reach, and the
    local scheme would serve an absolute path from any module."""
    code = code_only(text)
    found = []
    for match in STATIC_IMPORT.finditer(text):
        if code[match.start()] == " ":
            continue  # inside a comment or a string
        found.append((match.start(), match.group(2)))
    for match in DYNAMIC_IMPORT.finditer(code):
        argument = PLAIN_ARGUMENT.match(text, match.end())
        if argument is None:
            problems.append(f"{rel}:{line_of(text, match.start())}: imports a path that is no plain string")
            continue
        found.append((match.start(), argument.group(2)))
    out = []
    for offset, path in sorted(found):
        number = line_of(text, offset)
        if not RELATIVE.match(path):
            problems.append(f"{rel}:{number}: imports {path}, which does not start with ./ or ../")
            continue
        out.append((number, path))
    return out


def check(ui):
    layers = check_layers.read_layers(os.path.join(ui, "layers.txt"))
    no_dom = [m for name, modules in layers if name == NO_DOM for m in modules]
    layers = [(name, modules) for name, modules in layers if name != NO_DOM]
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
    for m in no_dom:
        if m not in rank:
            return [f"layers.txt: {NO_DOM} names {m}, which is no listed module"]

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
            pure = next((m for m in no_dom if here == m or here.startswith(m + "/")), None)
            if pure is not None:
                for use in DOM_USE.finditer(code_only(text)):
                    problems.append(f"{rel}:{line_of(text, use.start())}: {pure} touches no DOM, yet uses {use.group(1)}")
            for number, path in imports(text, rel, problems):
                target = os.path.normpath(os.path.join(os.path.dirname(rel), path)).replace(os.sep, "/")
                there = check_layers.module_of(target, rank)
                # The third-party layer is filled by the build; its files need not be there yet.
                made_later = there is not None and rank[there] == 0
                if target.startswith("../") or not (made_later or os.path.isfile(os.path.join(ui, target))):
                    problems.append(f"{rel}:{number}: imports {path}, which is no file of ui/")
                    continue
                file_edges.setdefault(rel, set()).add(target)
                if pure is not None and target == DOM_BUILDERS:
                    problems.append(f"{rel}:{number}: {pure} touches no DOM, yet imports {DOM_BUILDERS}")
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
