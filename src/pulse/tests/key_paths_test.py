#!/usr/bin/python3
"""The per-user key's places, each in a private session bus started here
(never the user's): a Secret Service from gnome-keyring, a bus where nobody
owns the service, no bus at all, and key files that must be refused."""
import os
import select
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import time
import unittest

PROBE = sys.argv.pop(1) if len(sys.argv) > 1 else None
STORE_ID = "a" * 32 + "1" * 32
MEMBER = "b" * 64
UNLOCK = "The system could not unlock Pulse memories"
IDENTIFIER = "com.corvane.desktop.prototype"

BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path={socket}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""


SILENT_OWNER = """
from gi.repository import Gio, GLib
Gio.bus_own_name(Gio.BusType.SESSION, "org.freedesktop.secrets", Gio.BusNameOwnerFlags.NONE, None,
                 lambda conn, name: print("owned", flush=True), None)
GLib.MainLoop().run()
"""


class Session:
    """Private HOME and XDG folders, optionally a bus and a keyring."""

    def __init__(self):
        self.root = tempfile.mkdtemp(prefix="corvane-keys-")
        self.procs = []
        self.probe_limit = 60
        self.env = {
            "PATH": "/usr/bin:/bin",
            "LANG": "C.UTF-8",
            "HOME": self.path("home"),
            "XDG_DATA_HOME": self.path("data"),
            "XDG_CONFIG_HOME": self.path("config"),
            "XDG_CACHE_HOME": self.path("cache"),
            "XDG_RUNTIME_DIR": self.path("run"),
            # A socket that does not exist: GLib then reports no bus instead of autolaunching one.
            "DBUS_SESSION_BUS_ADDRESS": "unix:path=" + os.path.join(self.root, "no-bus"),
        }
        for d in ("home", "data", "config", "cache", "run"):
            os.makedirs(self.path(d), mode=0o700)

    def path(self, *parts):
        return os.path.join(self.root, *parts)

    def start_bus(self):
        socket = self.path("run", "bus")
        with open(self.path("bus.conf"), "w") as f:
            f.write(BUS_CONFIG.format(socket=socket))
        bus = subprocess.Popen(["dbus-daemon", "--nofork", "--nopidfile", "--config-file", self.path("bus.conf")],
                               env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.procs.append(bus)
        for _ in range(500):
            if os.path.exists(socket):
                break
            time.sleep(0.01)
        self.env["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=" + socket

    def has_owner(self, name):
        out = subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                              "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner", "string:" + name],
                             env=self.env, capture_output=True, text=True)
        return "boolean true" in out.stdout

    def start_keyring(self):
        keyring = subprocess.Popen(["gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets"],
                                   env=self.env, stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        self.procs.append(keyring)
        keyring.stdin.write(b"test-password")
        keyring.stdin.close()
        for _ in range(500):
            if self.has_owner("org.freedesktop.secrets"):
                return
            time.sleep(0.02)
        raise AssertionError("gnome-keyring-daemon did not take org.freedesktop.secrets")

    def start_silent_service(self):
        """Takes the Secret Service's name, then answers nothing: stopped."""
        owner = subprocess.Popen(["/usr/bin/python3", "-c", SILENT_OWNER], env=self.env, stdout=subprocess.PIPE,
                                 stderr=subprocess.DEVNULL)
        self.procs.append(owner)
        ready = select.select([owner.stdout], [], [], 20)[0]
        if not ready or owner.stdout.readline().strip() != b"owned":
            raise AssertionError("the silent service did not take org.freedesktop.secrets")
        os.kill(owner.pid, signal.SIGSTOP)

    def probe(self, action, *extra):
        out = subprocess.run([PROBE, self.path("data", IDENTIFIER), STORE_ID, action, *extra], env=self.env,
                             capture_output=True, text=True, timeout=self.probe_limit)
        return out.stdout.strip()

    @property
    def key_file(self):
        return self.path("config", IDENTIFIER, "pulse-memories.key")

    @property
    def store_file(self):
        return self.path("data", IDENTIFIER, "pulse-memories", STORE_ID + ".dpapi")

    def close(self):
        for p in reversed(self.procs):
            p.kill()
            p.wait()
        shutil.rmtree(self.root, ignore_errors=True)


class KeyPaths(unittest.TestCase):
    def setUp(self):
        self.s = Session()

    def tearDown(self):
        self.s.close()

    def assert_new_key_file(self):
        st = os.lstat(self.s.key_file)
        self.assertTrue(stat.S_ISREG(st.st_mode))
        self.assertEqual(stat.S_IMODE(st.st_mode), 0o600)
        self.assertEqual(st.st_size, 32)

    def test_secret_service_holds_the_key(self):
        self.s.start_bus()
        self.s.start_keyring()
        self.assertEqual(self.s.probe("block", MEMBER), "opened 1")
        self.assertFalse(os.path.exists(self.s.key_file))
        item = subprocess.run(["secret-tool", "search", "--all", "purpose", "pulse-memories"], env=self.s.env,
                              capture_output=True)  # the secret itself is binary
        self.assertIn(("schema = " + IDENTIFIER + ".pulse-memories").encode(), item.stdout)
        self.assertEqual(self.s.probe("open"), "opened 1")  # a second process, the same key

    def check_key_file_path(self):
        self.assertEqual(self.s.probe("block", MEMBER), "opened 1")
        self.assert_new_key_file()
        with open(self.s.key_file, "rb") as f:
            key = f.read()
        self.assertEqual(self.s.probe("open"), "opened 1")
        with open(self.s.key_file, "rb") as f:
            self.assertEqual(f.read(), key)
        # A store is there now: without its key file nothing may make a new key.
        os.unlink(self.s.key_file)
        self.assertEqual(self.s.probe("open"), UNLOCK)
        self.assertFalse(os.path.exists(self.s.key_file))

    def test_a_bus_where_nobody_owns_the_service(self):
        self.s.start_bus()
        self.assertFalse(self.s.has_owner("org.freedesktop.secrets"))
        self.check_key_file_path()

    def test_a_service_that_never_answers_counts_as_unreachable(self):
        self.s.start_bus()
        self.s.start_silent_service()
        # The look-up's own bound is a few seconds; libsecret's would hold each probe for 50.
        self.s.probe_limit = 20
        self.check_key_file_path()

    def test_no_bus_at_all(self):
        self.check_key_file_path()

    def test_key_files_of_another_shape_are_refused_and_left_alone(self):
        for data, mode in ((b"k" * 31, 0o600), (b"k" * 32, 0o644)):
            os.makedirs(os.path.dirname(self.s.key_file), exist_ok=True)
            with open(self.s.key_file, "wb") as f:
                f.write(data)
            os.chmod(self.s.key_file, mode)
            self.assertEqual(self.s.probe("block", MEMBER), UNLOCK)
            with open(self.s.key_file, "rb") as f:
                self.assertEqual(f.read(), data)
            self.assertEqual(stat.S_IMODE(os.lstat(self.s.key_file).st_mode), mode)
            self.assertFalse(os.path.exists(self.s.store_file))


if __name__ == "__main__":
    unittest.main(verbosity=2)
