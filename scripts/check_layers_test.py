#!/usr/bin/env python3
"""The layer check on small made-up trees: it passes a downward graph and
catches an upward include, a cycle inside a layer, an unplaced folder and a
bare-name include of a header lying elsewhere, and a namespace that does not
follow its folder; its summary counts the edges that stay inside one layer."""
import importlib.util
import os
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
loader = importlib.util.spec_from_file_location("check_layers", os.path.join(HERE, "check-layers.py"))
check_layers = importlib.util.module_from_spec(loader)
loader.loader.exec_module(check_layers)

LAYERS = """# lowest first
core: core
domain: alpha beta alpha/inner
platform: platform/gui
main: main
"""


class LayerCheck(unittest.TestCase):
    def write_tree(self, files):
        root = tempfile.TemporaryDirectory()
        self.addCleanup(root.cleanup)
        with open(os.path.join(root.name, "layers.txt"), "w") as f:
            f.write(LAYERS)
        for path, text in files.items():
            full = os.path.join(root.name, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "w") as f:
                f.write(text)
        return root.name

    def tree(self, files):
        return check_layers.check(self.write_tree(files))

    def test_downward_and_sideways_includes_pass(self):
        problems = self.tree({
            "core/a.hpp": "#pragma once\n",
            "alpha/a.cpp": '#include "alpha/a.hpp"\n#include "core/a.hpp"\n#include "beta/b.hpp"\n#include <vector>\n',
            "alpha/tests/a_test.cpp": '#include "fixtures.hpp"\n#include "alpha/inner/x.hpp"\n',
            "alpha/inner/x.cpp": '#include "core/a.hpp"\n',
            "beta/b.hpp": '#include "core/a.hpp"\n',
            "platform/gui/g.cpp": '#include "alpha/a.hpp"\n',
            "main/main.cpp": '#include "platform/gui/g.hpp"\n#include "beta/b.hpp"\n',
        })
        self.assertEqual(problems, [])

    def test_upward_include_is_named_with_its_line(self):
        problems = self.tree({
            "alpha/a.cpp": '#include "core/a.hpp"\n  #  include "platform/gui/g.hpp"\n',
            "core/c.cpp": '#include "main/app.hpp"\n',
        })
        self.assertEqual(len(problems), 2, problems)
        self.assertIn("alpha/a.cpp:2: alpha (domain) includes platform/gui/g.hpp from the higher layer platform",
                      problems)
        self.assertIn("core/c.cpp:1: core (core) includes main/app.hpp from the higher layer main", problems)

    def test_cycle_between_modules_of_one_layer(self):
        problems = self.tree({
            "alpha/a.cpp": '#include "beta/b.hpp"\n',
            "beta/b.cpp": '#include "alpha/inner/x.hpp"\n',
            "alpha/inner/x.cpp": '#include "alpha/a.hpp"\n',
        })
        self.assertEqual(problems, ["modules include each other in a cycle: alpha -> beta -> alpha/inner -> alpha"])

    def test_folders_and_includes_outside_the_table(self):
        problems = self.tree({
            "gamma/tests/g_test.cpp": "int x;\n",
            "gamma/g.cpp": "int y;\n",
            "platform/sound/s.cpp": "int z;\n",
            "alpha/a.cpp": '#include "gamma/g.hpp"\n',
        })
        self.assertIn("gamma/: holds code but is in no layer of layers.txt", problems)
        self.assertIn("platform/sound/: holds code but is in no layer of layers.txt", problems)
        self.assertIn("alpha/a.cpp:1: gamma/g.hpp lies in no layer of layers.txt", problems)
        self.assertEqual(len(problems), 3, problems)

    def test_bare_names_of_headers_elsewhere_in_the_tree(self):
        # An include path would find these; the table would not see the edge.
        # A bare name found nowhere in the tree (another tree's, the system's) is left alone.
        problems = self.tree({
            "beta/b.hpp": "#pragma once\n",
            "alpha/a.hpp": "#pragma once\n",
            "alpha/a.cpp": '#include "a.hpp"\n#include "b.hpp"\n#include "gtest.h"\n',
            "main/main.cpp": '#include "a.hpp"\n',
        })
        self.assertEqual(problems, [
            "alpha/a.cpp:2: b.hpp is included by a bare name but lies in beta/b.hpp; name its folder",
            "main/main.cpp:1: a.hpp is included by a bare name but lies in alpha/a.hpp; name its folder",
        ])

    def test_namespaces_follow_the_folders(self):
        problems = self.tree({
            "core/c.hpp": "namespace corvane {\n}\nnamespace corvane::base64 {\n}\n",
            "alpha/a.cpp": "namespace corvane::alpha::testing {\n}\nnamespace {\n}\nnamespace fs = std::filesystem;\n",
            "alpha/inner/i.cpp": "namespace corvane::inner {\n}\nnamespace corvane::alpha {\n}\n",
            "platform/gui/g.cpp": "namespace corvane::platform {\n}\n",
            "beta/b.cpp": "namespace corvane::alpha {\n}\n  namespace corvane {\n}\nnamespace corvane::betamax {\n}\n",
        })
        self.assertEqual(problems, [
            "beta/b.cpp:1: opens namespace corvane::alpha in beta/, whose code is in corvane::beta",
            "beta/b.cpp:3: opens namespace corvane in beta/, whose code is in corvane::beta",
            "beta/b.cpp:5: opens namespace corvane::betamax in beta/, whose code is in corvane::beta",
        ])

    def test_summary_counts_edges_inside_one_layer(self):
        problems, layers, edges = check_layers.scan(self.write_tree({
            "alpha/a.cpp": '#include "beta/b.hpp"\n#include "core/c.hpp"\n#include "beta/other.hpp"\n',
            "main/main.cpp": '#include "alpha/a.hpp"\n',
        }))
        self.assertEqual(problems, [])
        self.assertEqual(check_layers.summary(layers, edges)[-1],
                         "3 edges between modules, 1 of them inside one layer: alpha -> beta")


TOOL_LAYERS = """testing: testing
library: lib
shared: shared
tools: one two
"""


class ToolLayerCheck(unittest.TestCase):
    def tree(self, files):
        root = tempfile.TemporaryDirectory()
        self.addCleanup(root.cleanup)
        with open(os.path.join(root.name, "layers.txt"), "w") as f:
            f.write(TOOL_LAYERS)
        for path, text in files.items():
            full = os.path.join(root.name, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "w") as f:
                f.write(text)
        return check_layers.check_tools(root.name)

    BASE = {
        "testing/Temp.hpp": "#pragma once\n",
        "lib/include/Image.hpp": "#pragma once\n",
        "lib/src/Image.cpp": '#include "Image.hpp"\n#include <fitsio.h>\n#include "generated.hpp"\n',
        "lib/tests/image_test.cpp": '#include "Image.hpp"\n#include "Temp.hpp"\n',
        "shared/Parser.hpp": "#pragma once\n",
        "one/One.cpp": '#include "One.hpp"\n#include "Parser.hpp"\n#include "Image.hpp"\n',
        "one/One.hpp": "#pragma once\n",
        "two/Two.hpp": '#include "shared/Parser.hpp"\n',
    }

    def test_bare_names_down_the_layers_pass(self):
        self.assertEqual(self.tree(self.BASE), [])

    def test_a_tool_reaching_into_another_and_a_library_reaching_up_are_named(self):
        cases = [
            ("two/tests/t_test.cpp", '#include "One.hpp"\n',
             "two/tests/t_test.cpp:1: two includes One.hpp from one, another module of the layer tools"),
            ("lib/src/Use.cpp", '#include <vector>\n#include "Parser.hpp"\n',
             "lib/src/Use.cpp:2: lib (library) includes Parser.hpp from the higher layer shared"),
            ("testing/Fixture.hpp", '#include "two/Two.hpp"\n',
             "testing/Fixture.hpp:1: testing (testing) includes two/Two.hpp from the higher layer tools"),
        ]
        for path, text, problem in cases:
            with self.subTest(path=path):
                self.assertEqual(self.tree({**self.BASE, path: text}), [problem])

    def test_a_folder_outside_the_table(self):
        problems = self.tree({**self.BASE, "three/Three.cpp": '#include "Image.hpp"\n'})
        self.assertEqual(problems, ["three/: holds code but is in no layer of layers.txt"])


if __name__ == "__main__":
    unittest.main()
