#!/usr/bin/env python3
"""The page layer check on small made-up trees: it passes imports down the
layers and catches a section importing another, shared importing a section,
a cycle, an import of no file or by a path that is not relative or not a
plain string, a script outside the table and page code in a module that
touches no DOM."""
import importlib.util
import os
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
loader = importlib.util.spec_from_file_location("check_ui_layers", os.path.join(HERE, "check-ui-layers.py"))
check_ui_layers = importlib.util.module_from_spec(loader)
loader.loader.exec_module(check_ui_layers)

LAYERS = """# lowest first
vendor: vendor
shared: shared
sections: alpha beta space
space > low: space/low
space > middle: space/left space/right
space > high: space/high
host: alpha/host.js
no DOM: space/low
"""

GOOD = {
    "shared/dom.js": "import * as THREE from '../vendor/three.module.js';\n",
    "shared/guards.js": "export const guard = 1;\n",
    "alpha/a.js": "import { el } from '../shared/dom.js';\nimport { b } from './inner/b.js';\n",
    "alpha/inner/b.js": "export const b = 1;\n",
    "beta/c.js": "export { el } from '../shared/dom.js';\n",
    "alpha/host.js": "import './a.js';\nconst c = await import('../beta/c.js');\n",
    "alpha/a.test.mjs": "import '../beta/c.js';\n",
    "space/low/l.js": (
        "import { guard } from '../../shared/guards.js';\n"
        "// Names of the page in comments, strings and expressions are no use of it: the window, document.\n"
        "/* requestAnimationFrame(window) */\n"
        "const note = 'window.document' + \"document\" + `window ${'document'} ${row.window} ${{ a: 1 }.a}`;\n"
        "const pattern = /window|'document/g, ratio = span / 2 / window2;\n"
        "export function l(row, span) { return row.window ?? row?.document ?? [/document'/]; }\n"
    ),
    "space/left/m.js": "import { l } from '../low/l.js';\n",
    "space/right/r.js": (
        "export const r = 1;\n"
        "// the list from \"a.json\", as import('x' + y) would\n"
        "const said = 'import(`x`) from \"y\"';\n"
    ),
    "space/high/h.js": "import '../left/m.js';\nimport '../right/r.js';\nimport '../low/l.js';\ndocument.title = 'h';\n",
}
GOOD["alpha/host.js"] += "import '../space/high/h.js';\n"


class UiLayerCheck(unittest.TestCase):
    def tree(self, files):
        root = tempfile.TemporaryDirectory()
        self.addCleanup(root.cleanup)
        with open(os.path.join(root.name, "layers.txt"), "w") as f:
            f.write(LAYERS)
        for path, text in files.items():
            full = os.path.join(root.name, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "w") as f:
                f.write(text)
        return check_ui_layers.check(root.name)

    def test_imports_down_the_layers_pass(self):
        # The vendor folder is absent, as in a clean clone before the build.
        self.assertEqual(self.tree(GOOD), [])

    def test_each_fault_is_named_with_its_line(self):
        cases = [
            ({"beta/c.js": "export const c = 1;\nimport { a } from '../alpha/a.js';\n"},
             "beta/c.js:2: beta (sections) imports alpha/a.js of alpha, the same layer sections"),
            ({"shared/dom.js": "const m = import('../alpha/inner/b.js');\n"},
             "shared/dom.js:1: shared (shared) imports alpha/inner/b.js of alpha, the higher layer sections"),
            ({"alpha/a.js": "import '../host.js';\n"},
             "alpha/a.js:1: imports ../host.js, which is no file of ui/"),
            ({"alpha/inner/b.js": "import { x } from '../../../outside.js';\n"},
             "alpha/inner/b.js:1: imports ../../../outside.js, which is no file of ui/"),
            ({"alpha/inner/b.js": "import './c.js';\n", "alpha/inner/c.js": "import './b.js';\n"},
             "page modules import each other in a cycle: alpha/inner/b.js -> alpha/inner/c.js -> alpha/inner/b.js"),
            ({"gamma/g.js": "export const g = 1;\n"},
             "gamma: holds page scripts but is in no layer of layers.txt"),
            ({"space/low/l.js": "import '../right/r.js';\n"},
             "space/low/l.js:1: space/low (space > low) imports space/right/r.js of space/right, "
             "the higher layer space > middle"),
            ({"space/right/r.js": "export { l } from '../left/m.js';\n"},
             "space/right/r.js:1: space/right (space > middle) imports space/left/m.js of space/left, "
             "the same layer space > middle"),
            ({"beta/c.js": "import '../space/low/l.js';\n"},
             "beta/c.js:1: beta (sections) imports space/low/l.js of space, the same layer sections"),
            ({"space/low/l.js": "import '../../beta/c.js';\n"},
             "space/low/l.js:1: space (sections) imports beta/c.js of beta, the same layer sections"),
            ({"space/loose.js": "export const x = 1;\n"},
             "space/loose.js: lies in space but in none of its parts"),
            ({"space/low/l.js": "import { el } from '../../shared/dom.js';\n"},
             "space/low/l.js:1: space/low touches no DOM, yet imports shared/dom.js"),
            ({"space/low/l.js": "export const l = 1;\n// the page\nconst p = document.createElement('p');\n"},
             "space/low/l.js:3: space/low touches no DOM, yet uses document"),
            ({"space/low/l.js": "globalThis.window?.addEventListener('x', f);\n"},
             "space/low/l.js:1: space/low touches no DOM, yet uses window"),
            ({"space/low/l.js": "const text = `at ${'a'} ${ { t: requestAnimationFrame(f) }.t }`;\n"},
             "space/low/l.js:1: space/low touches no DOM, yet uses requestAnimationFrame"),
            ({"space/low/l.js": "const re = /'/;\nnew ResizeObserver(f);\n"},
             "space/low/l.js:2: space/low touches no DOM, yet uses ResizeObserver"),
            ({"space/low/l.js": "function f() { return /\"/.test(x) && localStorage; }\n"},
             "space/low/l.js:1: space/low touches no DOM, yet uses localStorage"),
            # The local scheme serves an absolute path too, from any module.
            ({"beta/c.js": "export const c = 1;\nimport { h } from '/space/high/h.js';\n"},
             "beta/c.js:2: imports /space/high/h.js, which does not start with ./ or ../"),
            ({"beta/c.js": "import 'alpha/a.js';\n"},
             "beta/c.js:1: imports alpha/a.js, which does not start with ./ or ../"),
            ({"beta/c.js": "const m = import(`../alpha/a.js`);\n"},
             "beta/c.js:1: imports a path that is no plain string"),
            ({"beta/c.js": "const name = 'a';\nconst m = import('../alpha/' + name + '.js');\n"},
             "beta/c.js:2: imports a path that is no plain string"),
            ({"beta/c.js": "const m = await import(\n  which);\n"},
             "beta/c.js:1: imports a path that is no plain string"),
        ]
        for change, expected in cases:
            with self.subTest(expected=expected):
                self.assertEqual(self.tree({**GOOD, **change}), [expected])


    def test_no_dom_must_name_a_listed_module(self):
        root = tempfile.TemporaryDirectory()
        self.addCleanup(root.cleanup)
        with open(os.path.join(root.name, "layers.txt"), "w") as f:
            f.write(LAYERS + "no DOM: space/nowhere\n")
        self.assertEqual(check_ui_layers.check(root.name),
                         ["layers.txt: no DOM names space/nowhere, which is no listed module"])


if __name__ == "__main__":
    unittest.main()
