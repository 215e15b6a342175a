#!/usr/bin/env python3
"""The function length check on small made-up trees: it counts a function from
its first line to its closing brace, inner functions included, whatever its form
(exported or not, async, a generator, an arrow, an expression, a method, a
class), is not misled by braces in strings, comments, templates, expressions or
default parameters nor by blocks that are no function, reads the page scripts
of src/ as of ui/, and holds the functions it lists as not split yet to their list."""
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


# Each form of a function: (what, its head, its end, its name as reported).
FORMS = [
    ("a declaration not exported", "function helper(a) {", "}", "helper"),
    ("an exported declaration", "export function createThing({ a = () => {} } = {}) {", "}", "createThing"),
    ("an async declaration", "async function load() {", "}", "load"),
    ("an exported async declaration", "export async function fetchAll() {", "}", "fetchAll"),
    ("a generator", "function* steps() {", "}", "steps"),
    ("a const arrow", "const layout = (a, b) => {", "};", "layout"),
    ("an exported async arrow", "export const poll = async () => {", "};", "poll"),
    ("an arrow of one bare parameter", "let mark = panel => {", "};", "mark"),
    ("an arrow's parenthesised body", "const table = () => ({", "});", "table"),
    ("a function expression", "const read = function () {", "};", "read"),
    ("a page script called at once", "(function cvRenewal(config) {", "})", "cvRenewal"),
    ("an object's method", "const parts = { draw(view) {", "} };", "draw"),
    ("an object's async member arrow", "const parts = { tick: async (t) => {", "} };", "tick"),
    ("a class", "export class Director extends Base {", "}", "Director"),
    ("an anonymous callback", "items.forEach((item) => {", "});", "the function at line 1"),
]


def form(head, end, lines):
    """A script whose one function spans exactly `lines` lines."""
    return "\n".join([head, *[f"  // line {i}" for i in range(lines - 2)], end]) + "\n"


class FunctionLength(unittest.TestCase):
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
            got = [f for f in check_ui_closures.functions(factory("createThing", lines, params="{ a = () => {} } = {}")) if f[0] == "createThing"]
            self.assertEqual(got, [("createThing", lines, 1)])

    def test_every_form_is_held_to_the_limit(self):
        for what, head, end, name in FORMS:
            with self.subTest(what):
                root = self.tree({"ui/ok.js": form(head, end, 150), "ui/long.js": form(head, end, 151)})
                self.assertEqual(check_ui_closures.check(os.path.join(root, "ui")), [f"ui/long.js: {name} is 151 lines, more than 150: split it into parts"])

    def test_a_class_and_its_long_method_are_both_named(self):
        body = [f"    // line {i}" for i in range(160)]
        text = "\n".join(["class Director {", "  constructor() {", "    this.a = 1;", "  }", "  async run() {", *body, "  }", "}"]) + "\n"
        root = self.tree({"ui/d.js": text})
        self.assertEqual(check_ui_closures.check(os.path.join(root, "ui")), [
            "ui/d.js: Director is 167 lines, more than 150: split it into parts",
            "ui/d.js: run is 162 lines, more than 150: split it into parts",
        ])

    def test_blocks_that_are_no_function(self):
        long = [f"  // line {i}" for i in range(200)]
        blocks = [
            ("if (a) {", "}"), ("for (const x of xs) {", "}"), ("while (go()) {", "}"), ("switch (kind) {", "}"),
            ("try {", "} catch (err) {\n}"), ("const settings = {", "};"), ("{", "}"), ("export default {", "};"),
        ]
        text = "".join("\n".join([head, *long, end]) + "\n" for head, end in blocks)
        root = self.tree({"ui/blocks.js": text})
        self.assertEqual(check_ui_closures.check(os.path.join(root, "ui")), [])

    def test_the_limit_what_counts_and_the_page_scripts_of_src(self):
        root = self.tree({
            "ui/a/ok.js": factory("createOk", 150) + factory("installOk", 12, export=False),
            "ui/a/long.js": "// head\n" + factory("buildLong", 151),
            "ui/a/helper.js": factory("layoutOf", 151, export=False),
            "ui/a/helper.test.mjs": factory("aTest", 400),
            "ui/vendor/lib.js": factory("createVendor", 900),
            "src/pairing/renewal.js": form("(function cvRenewal(config) {", "})", 151),
            "src/pairing/short.js": form("(function cvShort(config) {", "})", 150),
        })
        check_ui_closures.STILL_LONG = set()
        self.assertEqual(check_ui_closures.check(os.path.join(root, "ui"), os.path.join(root, "src")), [
            "ui/a/helper.js: layoutOf is 151 lines, more than 150: split it into parts",
            "ui/a/long.js: buildLong is 151 lines, more than 150: split it into parts",
            "src/pairing/renewal.js: cvRenewal is 151 lines, more than 150: split it into parts",
        ])

    def test_the_list_of_functions_not_split_yet(self):
        root = self.tree({"ui/b/x.js": factory("createLong", 200) + factory("createShort", 100)})
        check_ui_closures.STILL_LONG = {"ui/b/x.js: createLong"}
        self.assertEqual(check_ui_closures.check(os.path.join(root, "ui")), [])
        check_ui_closures.STILL_LONG = {"ui/b/x.js: createLong", "ui/b/x.js: createShort", "ui/b/y.js: createGone"}
        self.assertEqual(check_ui_closures.check(os.path.join(root, "ui")), [
            "ui/b/x.js: createShort is 100 lines now: take it off STILL_LONG",
            "ui/b/y.js: createGone is listed in STILL_LONG but no longer there",
        ])
        check_ui_closures.STILL_LONG = set()


if __name__ == "__main__":
    unittest.main()
