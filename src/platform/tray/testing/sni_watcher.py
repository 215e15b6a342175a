#!/usr/bin/python3
"""A small StatusNotifierWatcher on the session bus of its environment, for
tests: it prints "owned" once it has the name and "registered NAME" for every
item registered with it; a tray host is registered from the start with
--host. Lines on its standard input steer it: "host+" and "host-" register
and unregister the host (with the watcher's signals), "stall" stops it
answering anything from then on, and "gone-and-stall" says that a host left
(the property still says one is there) and then stalls; it prints "ok" after
each."""
import os
import sys
import time

from gi.repository import Gio, GLib

NAME = "org.kde.StatusNotifierWatcher"
PATH = "/StatusNotifierWatcher"
XML = """<node><interface name="org.kde.StatusNotifierWatcher">
<method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
<method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
<property name="RegisteredStatusNotifierItems" type="as" access="read"/>
<property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
<property name="ProtocolVersion" type="i" access="read"/>
<signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
<signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
<signal name="StatusNotifierHostRegistered"/>
<signal name="StatusNotifierHostUnregistered"/>
</interface></node>"""

state = {"host": "--host" in sys.argv[1:], "items": [], "conn": None}


def call(conn, sender, path, iface, method, params, invocation):
    if method == "RegisterStatusNotifierItem":
        item = params.unpack()[0]
        state["items"].append(item)
        print("registered " + item, flush=True)
    invocation.return_value(None)


def get_property(conn, sender, path, iface, name):
    if name == "IsStatusNotifierHostRegistered":
        return GLib.Variant("b", state["host"])
    if name == "RegisteredStatusNotifierItems":
        return GLib.Variant("as", state["items"])
    return GLib.Variant("i", 0)


def on_bus(conn, name):
    state["conn"] = conn
    conn.register_object(PATH, Gio.DBusNodeInfo.new_for_xml(XML).interfaces[0], call, get_property, None)


def acquired(conn, name):
    print("owned", flush=True)


pending = [b""]


def command(fd, condition):
    chunk = os.read(fd, 4096)
    if not chunk:
        loop.quit()
        return False
    pending[0] += chunk
    while b"\n" in pending[0]:
        line, pending[0] = pending[0].split(b"\n", 1)
        word = line.decode().strip()
        if word in ("host+", "host-"):
            state["host"] = word == "host+"
            signal = "StatusNotifierHostRegistered" if state["host"] else "StatusNotifierHostUnregistered"
            state["conn"].emit_signal(None, PATH, NAME, signal, None)
            state["conn"].flush_sync(None)
        elif word == "gone-and-stall":
            # Says a host left, then answers no question about it.
            state["conn"].emit_signal(None, PATH, NAME, "StatusNotifierHostUnregistered", None)
            state["conn"].flush_sync(None)
        print("ok", flush=True)
        if word in ("stall", "gone-and-stall"):
            while True:
                time.sleep(3600)
    return True


Gio.bus_own_name(Gio.BusType.SESSION, NAME, Gio.BusNameOwnerFlags.NONE, on_bus, acquired, None)
GLib.unix_fd_add_full(GLib.PRIORITY_DEFAULT, sys.stdin.fileno(), GLib.IOCondition.IN | GLib.IOCondition.HUP, command)
loop = GLib.MainLoop()
loop.run()
