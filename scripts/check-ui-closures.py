#!/usr/bin/env python3
"""Checks that no function of the page scripts is longer than LIMIT lines, its
inner functions included: every form counts (a declaration, exported or not,
plain, async or a generator; a function expression, as an immediately called
page script is; an arrow with a block or a parenthesised body, as a const or a
member; an object's or a class's method) and so does a class, from its head to
its closing brace. A longer one is to be split into parts with a contract of
their own (as ui/space/scene/camera/ is). A function in STILL_LONG may be longer
until it is split; once it is not, its entry is an error too.

    check-ui-closures.py [DIR ...]      (default: the ui/ and src/ beside this script)

Scripts are the .js and .mjs files (tests and the copied-in vendor/ aside),
named in messages by their path from the folder above DIR.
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
# Functions not split yet, as "path: name".
STILL_LONG = set()

SCRIPT_SUFFIXES = (".js", ".mjs")
SKIPPED = re.compile(r"\.test\.mjs$")
# Words that a parenthesis and a block follow without making a function.
CONTROL = {"if", "for", "while", "switch", "catch", "with", "return", "typeof", "void", "await", "yield", "in", "of", "new", "delete", "else", "do", "case"}
FUNCTION_BEFORE = re.compile(r"(?<![\w$.])function\s*\*?\s*([\w$]*)\s*$")
WORD_BEFORE = re.compile(r"(#?[\w$]+)\s*$")
ASYNC_BEFORE = re.compile(r"(?<![\w$.])(async)\s*$")
# The name an expression is given: `const name =`, `name:`, `this.name =`.
BOUND_TO = re.compile(r"([\w$]+)\s*(?::|(?<![=!<>])=(?![=>]))\s*(?:async\s*)?$")
CLASS_BEFORE = re.compile(r"(?<![\w$.])class(?:\s+([\w$]+))?(?:\s+extends\s+[\w$.]+(?:\([^{}]*\))?)?\s*$")


def brackets(code):
    """Each opening bracket's offset mapped to its closing one's and back."""
    pairs, stack = {}, []
    for i, c in enumerate(code):
        if c in "([{":
            stack.append(i)
        elif c in ")]}" and stack:
            j = stack.pop()
            pairs[j], pairs[i] = i, j
    return pairs


def ending(pattern, code, end, reach=300):
    """pattern's match that ends at `end`, searched in the `reach` characters
    before it (no head is longer), as (start, group 1), else None."""
    origin = max(0, end - reach)
    found = pattern.search(code[origin:end])
    return (origin + found.start(), found.group(1)) if found else None


def back(code, i):
    """The offset of the last character before i that is no space, or -1."""
    i -= 1
    while i >= 0 and code[i].isspace():
        i -= 1
    return i


def head_of(code, pairs, body):
    """(start, name) of the function or class whose body opens at `body`, else None."""
    p = back(code, body)
    if p < 0:
        return None
    if code[p] == ">" and code[p - 1] == "=":
        return arrow_head(code, pairs, p - 1)
    if code[p] == ")" and p in pairs:
        opening = pairs[p]
        found = ending(FUNCTION_BEFORE, code, opening)
        if found:
            return with_async(code, found[0]), found[1] or bound_name(code, found[0])
        word = ending(WORD_BEFORE, code, opening)
        if word and word[1] not in CONTROL and not word[1][0].isdigit():
            return word  # a method: name(...) {
        q = back(code, opening)
        if q >= 0 and code[q] == "]" and q in pairs:
            return pairs[q], "[computed]"  # a method with a computed name
        return None
    found = ending(CLASS_BEFORE, code, body)
    if found:
        return found[0], found[1] or bound_name(code, found[0])
    return None


def with_async(code, start):
    found = ending(ASYNC_BEFORE, code, start)
    return found[0] if found else start


def arrow_head(code, pairs, arrow):
    """(start, name) of the arrow whose `=>` stands at `arrow`."""
    p = back(code, arrow)
    if p >= 0 and code[p] == ")" and p in pairs:
        start = pairs[p]
    else:
        word = ending(WORD_BEFORE, code, p + 1)
        start = word[0] if word else arrow
    start = with_async(code, start)
    return start, bound_name(code, start)


def bound_name(code, start):
    found = ending(BOUND_TO, code, start)
    return found[1] if found else None


def functions(text):
    """(name, lines, line) of each function and class of a script, from the line
    of its head to its closing brace; name is None for one that has none."""
    code = check_ui_layers.code_only(text)
    pairs = brackets(code)
    found = []
    for body, c in enumerate(code):
        if c not in "{(" or body not in pairs:
            continue
        if c == "(":
            # An arrow's parenthesised body: `=> ({ ... })`.
            p = back(code, body)
            if not (p > 0 and code[p] == ">" and code[p - 1] == "="):
                continue
        head = head_of(code, pairs, body)
        if head is None:
            continue
        start, name = head
        first = code.count("\n", 0, start) + 1
        found.append((name, code.count("\n", start, pairs[body]) + 1, first))
    return found


def scripts(folder):
    for root, dirs, files in os.walk(folder):
        dirs[:] = sorted(d for d in dirs if not d.startswith(".") and d not in ("vendor", "node_modules"))
        for name in sorted(files):
            if name.endswith(SCRIPT_SUFFIXES) and not SKIPPED.search(name):
                yield os.path.join(root, name)


def check(*folders):
    problems = []
    seen = set()
    for folder in folders:
        above = os.path.dirname(os.path.abspath(folder))
        for full in scripts(folder):
            rel = os.path.relpath(full, above).replace(os.sep, "/")
            with open(full, encoding="utf-8", errors="replace") as f:
                text = f.read()
            for name, lines, line in functions(text):
                key = f"{rel}: {name if name else f'the function at line {line}'}"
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
    folders = sys.argv[1:] or [os.path.join(HERE, "..", "ui"), os.path.join(HERE, "..", "src")]
    problems = check(*(os.path.abspath(f) for f in folders))
    for p in problems:
        print(p, file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
