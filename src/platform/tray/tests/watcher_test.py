#!/usr/bin/python3
"""The tray item against StatusNotifierWatchers that start after it, on a
private session bus started here: each new watcher is told of the item, and
the item names its icon so that the panel picks the size."""
import os
import select
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

PROBE = sys.argv.pop(1) if len(sys.argv) > 1 else None

# A watcher that prints every item registered with it.
WATCHER = r"""
import sys
from gi.repository import Gio, GLib
XML = '''<node><interface name="org.kde.StatusNotifierWatcher">
<method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
</interface></node>'''
def call(conn, sender, path, iface, method, params, invocation):
    print("registered " + params.unpack()[0], flush=True)
    invocation.return_value(None)
def acquired(conn, name):
    print("owned", flush=True)
def on_bus(conn, name):
    conn.register_object("/StatusNotifierWatcher", Gio.DBusNodeInfo.new_for_xml(XML).interfaces[0], call, None, None)
Gio.bus_own_name(Gio.BusType.SESSION, "org.kde.StatusNotifierWatcher", Gio.BusNameOwnerFlags.NONE,
                 on_bus, acquired, None)
GLib.MainLoop().run()
"""


class Lines:
    """A child's stdout read line by line with a bound."""

    def __init__(self, proc):
        self.proc = proc
        self.buffer = b""

    def next(self, seconds=20):
        end = time.monotonic() + seconds
        while b"\n" not in self.buffer:
            left = end - time.monotonic()
            if left <= 0 or not select.select([self.proc.stdout], [], [], left)[0]:
                return None
            chunk = os.read(self.proc.stdout.fileno(), 4096)
            if not chunk:
                return None
            self.buffer += chunk
        line, self.buffer = self.buffer.split(b"\n", 1)
        return line.decode()


class TrayWatcher(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="corvane-tray-")
        self.procs = []
        self.env = {"PATH": "/usr/bin:/bin", "LANG": "C.UTF-8", "HOME": self.root, "XDG_RUNTIME_DIR": self.root}
        # A session bus of the test's own, on the system's session configuration.
        bus = Lines(self.start(["dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1"]))
        address = bus.next()
        self.assertTrue(address, "dbus-daemon gave no address")
        self.env["DBUS_SESSION_BUS_ADDRESS"] = address

    def tearDown(self):
        for p in reversed(self.procs):
            if p.poll() is None:
                p.kill()
            p.wait()
        shutil.rmtree(self.root, ignore_errors=True)

    def start(self, argv):
        p = subprocess.Popen(argv, env=self.env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.procs.append(p)
        return p

    def start_watcher(self):
        watcher = self.start(["/usr/bin/python3", "-c", WATCHER])
        lines = Lines(watcher)
        self.assertEqual(lines.next(), "owned")
        return watcher, lines

    def test_every_watcher_that_starts_later_is_told_of_the_item(self):
        tray = Lines(self.start([PROBE]))
        name = tray.next()
        self.assertTrue(name and name.startswith("org.kde.StatusNotifierItem-"), name)
        for round in range(3):  # the panel starts after the program, then restarts twice
            watcher, lines = self.start_watcher()
            self.assertEqual(lines.next(), "registered " + name, "watcher %d" % round)
            watcher.kill()
            watcher.wait()

    def test_the_item_names_its_icon(self):
        tray = Lines(self.start([PROBE]))
        name = tray.next()
        self.assertIsNotNone(name)
        out = subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=" + name, "/StatusNotifierItem",
                              "org.freedesktop.DBus.Properties.Get", "string:org.kde.StatusNotifierItem",
                              "string:IconName"], env=self.env, capture_output=True, text=True, timeout=20)
        self.assertIn('string "com.corvane.desktop.prototype"', out.stdout, out.stderr)


if __name__ == "__main__":
    unittest.main(verbosity=2)
