#!/usr/bin/env python3
"""The factory length check on small made-up trees: it counts a factory from
its first line to its closing brace, inner functions included, and is not
misled by braces in strings, comments, templates, expressions or default
parameters; it holds the factories it lists as not split yet to their list."""
import importlib.util
import os
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
loader = importlib.util.spec_from_file_location("check_ui_closures", os.path.join(HERE, "check-ui-closures.py"))
check_ui_closures = importlib.util.module_from_spec(loader)
loader.loader.exec_module(check_ui_closures)


def factory(name, lines, params="", export=True):
    """A factory of exactly `lines` lines with an inner function and tricky braces."""
    head = f"{'export ' if export else ''}function {name}({params}) {{"
    tricky = [
        "  const text = '}}}';",
        "  const shape = `}${ { a: 1 }.a }`;",
        "  // } a comment with a brace",
        "  const pattern = /[}]+/;",
        "  function inner() {",
        "    return { x: 1 };",
        "  }",
    ]
    filler = [f"  const v{i} = {i};" for i in range(lines - len(tricky) - 3)]
    return "\n".join([head, *tricky, *filler, "  return { inner };", "}"]) + "\n"


class FactoryLength(unittest.TestCase):
    def tree(self, files):
        root = tempfile.mkdtemp()
        for rel, text in files.items():
            path = os.path.join(root, rel)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)
        return root

    def test_counts_to_the_closing_brace(self):
        for lines in (20, 150, 151):
            got = list(check_ui_closures.factories(factory("createThing", lines, params="{ a = () => {} } = {}")))
            self.assertEqual(got, [("createThing", lines)])

    def test_the_limit_and_what_counts_as_a_factory(self):
        root = self.tree({
            "a/ok.js": factory("createOk", 150) + factory("installOk", 12, export=False),
            "a/long.js": "// head\n" + factory("buildLong", 151),
            "a/helper.js": factory("layoutOf", 400),
            "vendor/lib.js": factory("createVendor", 900),
        })
        check_ui_closures.STILL_LONG = set()
        self.assertEqual(check_ui_closures.check(root), ["a/long.js: buildLong is 151 lines, more than 150: split it into parts"])

    def test_the_list_of_factories_not_split_yet(self):
        root = self.tree({"b/x.js": factory("createLong", 200) + factory("createShort", 100)})
        check_ui_closures.STILL_LONG = {"b/x.js: createLong"}
        self.assertEqual(check_ui_closures.check(root), [])
        check_ui_closures.STILL_LONG = {"b/x.js: createLong", "b/x.js: createShort", "b/y.js: createGone"}
        self.assertEqual(check_ui_closures.check(root), [
            "b/x.js: createShort is 100 lines now: take it off STILL_LONG",
            "b/y.js: createGone is listed in STILL_LONG but no longer there",
        ])


if __name__ == "__main__":
    unittest.main()
