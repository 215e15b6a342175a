#!/usr/bin/env python3
"""The layer check on small made-up trees: it passes a downward graph and
catches an upward include, a cycle inside a layer and an unplaced folder; its
summary counts the edges that stay inside one layer."""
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

    def test_summary_counts_edges_inside_one_layer(self):
        problems, layers, edges = check_layers.scan(self.write_tree({
            "alpha/a.cpp": '#include "beta/b.hpp"\n#include "core/c.hpp"\n#include "beta/other.hpp"\n',
            "main/main.cpp": '#include "alpha/a.hpp"\n',
        }))
        self.assertEqual(problems, [])
        self.assertEqual(check_layers.summary(layers, edges)[-1],
                         "3 edges between modules, 1 of them inside one layer: alpha -> beta")


if __name__ == "__main__":
    unittest.main()
