#!/usr/bin/env python3
"""Checks that no factory of the page scripts of ui/ is longer than LIMIT
lines, its inner functions included. A factory is a top-level function named
create*, install* or build*; a longer one is to be split into parts with a
contract of their own (as ui/space/scene/camera/ is). A factory in STILL_LONG
may be longer until it is split; once it is not, its entry is an error too.

    check-ui-closures.py [UI_DIR]      (default: the ui/ beside this script)
"""
import importlib.util
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
_spec = importlib.util.spec_from_file_location("check_ui_layers", os.path.join(HERE, "check-ui-layers.py"))
check_ui_layers = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(check_ui_layers)

LIMIT = 150
FACTORY = re.compile(r"^(?:export\s+)?(?:async\s+)?function\s+((?:create|install|build)\w*)\s*\(", re.MULTILINE)
# Factories not split yet, as "path of ui/: name".
STILL_LONG = set()


def closing(code, start, opening, close):
    """The offset of the bracket that closes the one at start."""
    depth = 0
    for i in range(start, len(code)):
        if code[i] == opening:
            depth += 1
        elif code[i] == close:
            depth -= 1
            if depth == 0:
                return i
    return len(code) - 1


def factories(text):
    """(name, lines) of each factory of a script, from its first line to its closing brace."""
    code = check_ui_layers.code_only(text)
    for match in FACTORY.finditer(code):
        # Past the parameters, whose defaults may hold braces of their own.
        body = code.index("{", closing(code, match.end() - 1, "(", ")"))
        end = closing(code, body, "{", "}")
        yield match.group(1), code.count("\n", match.start(), end) + 1


def check(ui):
    problems = []
    seen = set()
    for root, dirs, files in os.walk(ui):
        dirs[:] = sorted(d for d in dirs if not d.startswith(".") and d != "vendor")
        for name in sorted(files):
            if not name.endswith(".js"):
                continue
            full = os.path.join(root, name)
            rel = os.path.relpath(full, ui).replace(os.sep, "/")
            with open(full, encoding="utf-8", errors="replace") as f:
                text = f.read()
            for factory, lines in factories(text):
                key = f"{rel}: {factory}"
                if key in STILL_LONG:
                    seen.add(key)
                    if lines <= LIMIT:
                        problems.append(f"{key} is {lines} lines now: take it off STILL_LONG")
                elif lines > LIMIT:
                    problems.append(f"{key} is {lines} lines, more than {LIMIT}: split it into parts")
    for key in sorted(STILL_LONG - seen):
        problems.append(f"{key} is listed in STILL_LONG but no longer there")
    return problems


def main():
    ui = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..", "ui")
    problems = check(os.path.abspath(ui))
    for p in problems:
        print(p, file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
