#!/usr/bin/python3
"""The tray item against StatusNotifierWatchers that start after it, on a
private session bus started here: each new watcher is told of the item, the
item names its icon so that the panel picks the size, and the item's watch
tells whether a tray host is there as watchers and hosts come and go, or
when the item cannot have its name (another connection holds it, or the
bus's rules refuse it)."""
import os
import select
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

PROBE = sys.argv.pop(1) if len(sys.argv) > 1 else None

# The small watcher of the tests, beside the tray's sources.
WATCHER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "testing", "sni_watcher.py")


class Lines:
    """A child's stdout read line by line with a bound."""

    def __init__(self, proc, stream=None):
        self.stream = stream or proc.stdout
        self.buffer = b""

    def next(self, seconds=20):
        end = time.monotonic() + seconds
        while b"\n" not in self.buffer:
            left = end - time.monotonic()
            if left <= 0 or not select.select([self.stream], [], [], left)[0]:
                return None
            chunk = os.read(self.stream.fileno(), 4096)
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

    def start(self, argv, stdin=None, stderr=subprocess.DEVNULL):
        p = subprocess.Popen(argv, env=self.env, stdin=stdin, stdout=subprocess.PIPE, stderr=stderr)
        self.procs.append(p)
        return p

    def start_watcher(self, *flags):
        watcher = self.start(["/usr/bin/python3", WATCHER, *flags], stdin=subprocess.PIPE)
        lines = Lines(watcher)
        self.assertEqual(lines.next(), "owned")
        return watcher, lines

    def tell(self, watcher, lines, word):
        watcher.stdin.write((word + "\n").encode())
        watcher.stdin.flush()
        line = lines.next()
        while line is not None and line.startswith("registered "):  # the item, told in the meantime
            line = lines.next()
        self.assertEqual(line, "ok")

    def start_probe(self):
        tray = Lines(self.start([PROBE]))
        name = tray.next()
        self.assertTrue(name and name.startswith("org.kde.StatusNotifierItem-"), name)
        return tray, name

    def assert_quiet(self, tray, seconds):
        """Nothing more from the item for a while."""
        self.assertIsNone(tray.next(seconds))

    def test_every_watcher_that_starts_later_is_told_of_the_item(self):
        tray = Lines(self.start([PROBE]))
        name = tray.next()
        self.assertTrue(name and name.startswith("org.kde.StatusNotifierItem-"), name)
        for round in range(3):  # the panel starts after the program, then restarts twice
            watcher, lines = self.start_watcher()
            self.assertEqual(lines.next(), "registered " + name, "watcher %d" % round)
            watcher.kill()
            watcher.wait()

    def wait_for_owner(self, name, seconds=20):
        """The item asks for its name without waiting for the bus's answer, so
        the name it prints may not be owned yet on a busy machine."""
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            out = subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                                  "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner", "string:" + name],
                                 env=self.env, capture_output=True, text=True, timeout=20)
            if "boolean true" in out.stdout:
                return
            time.sleep(0.05)
        self.fail(name + " was never owned")

    def test_the_item_names_its_icon(self):
        tray = Lines(self.start([PROBE]))
        name = tray.next()
        self.assertIsNotNone(name)
        self.wait_for_owner(name)
        out = subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=" + name, "/StatusNotifierItem",
                              "org.freedesktop.DBus.Properties.Get", "string:org.kde.StatusNotifierItem",
                              "string:IconName"], env=self.env, capture_output=True, text=True, timeout=20)
        self.assertIn('string "com.corvane.desktop.prototype"', out.stdout, out.stderr)


    def test_no_watcher_is_no_host(self):
        tray, _ = self.start_probe()
        self.assertEqual(tray.next(), "host no")
        self.assert_quiet(tray, 1)

    def test_a_watcher_that_appears_later_with_a_host(self):
        tray, _ = self.start_probe()
        self.assertEqual(tray.next(), "host no")
        self.start_watcher("--host")
        self.assertEqual(tray.next(), "host yes")

    def test_a_watcher_without_a_host_is_no_host_until_one_registers(self):
        tray, _ = self.start_probe()
        self.assertEqual(tray.next(), "host no")
        watcher, lines = self.start_watcher()
        self.assert_quiet(tray, 1)
        self.tell(watcher, lines, "host+")
        self.assertEqual(tray.next(), "host yes")
        self.tell(watcher, lines, "host-")
        self.assertEqual(tray.next(), "host no")
        self.tell(watcher, lines, "host+")
        self.assertEqual(tray.next(), "host yes")

    def test_the_host_goes_with_its_watcher(self):
        tray, _ = self.start_probe()
        self.assertEqual(tray.next(), "host no")
        watcher, _ = self.start_watcher("--host")
        self.assertEqual(tray.next(), "host yes")
        watcher.kill()
        watcher.wait()
        self.assertEqual(tray.next(), "host no")
        self.start_watcher("--host")
        self.assertEqual(tray.next(), "host yes")

    def test_a_watcher_that_never_answers_is_no_host_and_holds_nothing(self):
        tray, name = self.start_probe()
        self.assertEqual(tray.next(), "host no")
        watcher, lines = self.start_watcher("--host")
        self.assertEqual(tray.next(), "host yes")
        # The watcher says a host left, then never answers whether another is
        # there: the question times out as no host, and the item's own loop
        # answers the bus meanwhile.
        self.tell(watcher, lines, "gone-and-stall")
        out = subprocess.run(["dbus-send", "--session", "--print-reply", "--reply-timeout=1000", "--dest=" + name,
                              "/StatusNotifierItem", "org.freedesktop.DBus.Properties.Get",
                              "string:org.kde.StatusNotifierItem", "string:Id"],
                             env=self.env, capture_output=True, text=True, timeout=20)
        self.assertIn('string "corvane-tray"', out.stdout, out.stderr)
        self.assertEqual(tray.next(10), "host no")
        watcher.kill()
        watcher.wait()
        self.assert_quiet(tray, 1)

    def test_a_name_another_holds_is_no_host_and_said(self):
        self.start_watcher("--host")
        # The probe waits at the start, so that its pid, and with it the
        # item's name, is known before it asks for the name.
        probe = self.start(["/bin/sh", "-c", 'read go && exec "$0"', PROBE], stdin=subprocess.PIPE,
                           stderr=subprocess.PIPE)
        name = "org.kde.StatusNotifierItem-%d-1" % probe.pid
        rival = self.start(["/usr/bin/python3", "-c", RIVAL, name], stdin=subprocess.PIPE)
        self.assertEqual(Lines(rival).next(), "owned")
        probe.stdin.write(b"go\n")
        probe.stdin.flush()
        tray = Lines(probe)
        self.assertEqual(tray.next(), name)
        self.assertEqual(tray.next(), "host no", "a host cannot reach an item whose name another holds")
        self.assertEqual(Lines(probe, probe.stderr).next(),
                         "The tray icon is gone: the session bus refused it the name " + name)
        self.assert_quiet(tray, 1)

    def test_a_name_the_bus_refuses_is_no_host_and_said(self):
        # A bus whose rules let only the watcher own a name.
        config = os.path.join(self.root, "bus.conf")
        with open(config, "w") as f:
            f.write("""<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig><type>session</type><listen>unix:dir=%s</listen>
<policy context="default"><allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/>
<allow own="org.kde.StatusNotifierWatcher"/></policy></busconfig>""" % self.root)
        bus = Lines(self.start(["dbus-daemon", "--config-file", config, "--nofork", "--print-address=1"]))
        self.env["DBUS_SESSION_BUS_ADDRESS"] = bus.next()
        self.start_watcher("--host")
        probe = self.start([PROBE], stderr=subprocess.PIPE)
        tray = Lines(probe)
        name = tray.next()
        self.assertEqual(tray.next(), "host no")
        self.assertEqual(Lines(probe, probe.stderr).next(),
                         "The tray icon is gone: the session bus refused it the name " + name)

    def test_a_watcher_with_a_host_is_a_host_once_the_name_is_ours(self):
        self.start_watcher("--host")
        tray, name = self.start_probe()
        self.assertEqual(tray.next(), "host yes")
        self.wait_for_owner(name)
        self.assert_quiet(tray, 1)


# A second connection that owns the name given on its command line and
# prints "owned".
RIVAL = """
import sys
from gi.repository import Gio, GLib
bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
reply = bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
                      GLib.Variant("(su)", (sys.argv[1], 4)), GLib.VariantType("(u)"), 0, -1, None)
print("owned" if reply.unpack()[0] == 1 else "refused", flush=True)
sys.stdin.read()
"""

if __name__ == "__main__":
    unittest.main(verbosity=2)
