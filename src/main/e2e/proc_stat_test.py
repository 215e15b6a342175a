#!/usr/bin/env python3
"""The /proc reader on a stat line with a name that holds brackets and
spaces, and on real processes: a tree of two levels, a web process found by
its name, a zombie and a process that is gone."""
import os
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import proc_stat  # noqa: E402

# Renames itself as the kernel shows a web process, then waits.
WEB_PROCESS = ("open('/proc/self/comm', 'w').write('WebKitWebProcess'); import time; time.sleep(60)")


def until(condition, seconds=10):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if condition():
            return True
        time.sleep(0.02)
    return condition()


class ProcStat(unittest.TestCase):
    def test_a_name_with_brackets_and_spaces(self):
        with tempfile.TemporaryDirectory() as folder:
            with open(os.path.join(folder, "stat"), "w") as f:
                f.write("4242 (a) (b c) S 17 4242 4242 0 -1 4194560 1 0 0 0 7 5 0 0 20 0 1 0 1 1 1\n")
            self.assertEqual(proc_stat.read(folder), proc_stat.Stat("a) (b c", "S", 17, 12))

    def test_a_tree_its_web_process_a_zombie_and_a_gone_process(self):
        # A shell that starts the renamed child and one that ends at once,
        # which stays a zombie: the shell never waits for it.
        shell = subprocess.Popen(["/bin/sh", "-c", "%s -c \"%s\" & /bin/true & exec sleep 60" % (sys.executable, WEB_PROCESS)])
        try:
            self.assertTrue(until(lambda: len(proc_stat.descendants(shell.pid)) == 3), proc_stat.descendants(shell.pid))
            below = proc_stat.descendants(shell.pid)
            self.assertEqual(below[0], shell.pid)
            self.assertTrue(until(lambda: len(proc_stat.web_processes(shell.pid)) == 1))
            web = proc_stat.web_processes(shell.pid).pop()
            self.assertEqual(proc_stat.stat(web).parent, shell.pid)
            self.assertEqual(proc_stat.stat(web).name, "WebKitWebProces")
            self.assertEqual(proc_stat.web_processes(web), set(), "the root itself is not below it")
            zombie = (set(below) - {shell.pid, web}).pop()
            self.assertTrue(until(lambda: proc_stat.stat(zombie).state == "Z"))
        finally:
            for pid in proc_stat.descendants(shell.pid)[1:]:
                try:
                    os.kill(pid, 9)
                except ProcessLookupError:
                    pass
            shell.kill()
            shell.wait()
        self.assertIsNone(proc_stat.stat(shell.pid))
        self.assertNotIn(shell.pid, proc_stat.table())


if __name__ == "__main__":
    unittest.main()
