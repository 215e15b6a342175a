#!/usr/bin/env python3
"""iconifier.py DISPLAY: what a window manager does with a minimise and
nothing else. A window that asks for the iconic state (WM_CHANGE_STATE, as
XIconifyWindow sends it to the root window) is unmapped and stays the
program's, as on a taskbar; the program maps it again to restore it. Windows
still map by themselves, as on a display without a window manager. Prints
"ready" once it watches, then runs until the display goes."""
import ctypes
import sys

CLIENT_MESSAGE = 33
SUBSTRUCTURE_NOTIFY_MASK = 1 << 19
ICONIC_STATE = 3


class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("l", ctypes.c_long * 5)]


class Event(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("xclient", ClientMessage), ("pad", ctypes.c_long * 24)]


def main():
    x = ctypes.CDLL("libX11.so.6")
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x.XDefaultRootWindow.restype = ctypes.c_ulong
    x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x.XInternAtom.restype = ctypes.c_ulong
    x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
    x.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
    x.XUnmapWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    dpy = x.XOpenDisplay(sys.argv[1].encode())
    if not dpy:
        return 1
    change_state = x.XInternAtom(dpy, b"WM_CHANGE_STATE", 0)
    x.XSelectInput(dpy, x.XDefaultRootWindow(dpy), SUBSTRUCTURE_NOTIFY_MASK)
    x.XSync(dpy, 0)
    print("ready", flush=True)
    event = Event()
    while True:
        x.XNextEvent(dpy, ctypes.byref(event))
        c = event.xclient
        if event.type == CLIENT_MESSAGE and c.message_type == change_state and c.l[0] == ICONIC_STATE:
            x.XUnmapWindow(dpy, c.window)
            x.XSync(dpy, 0)


if __name__ == "__main__":
    sys.exit(main())
