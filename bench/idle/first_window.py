"""The moment a program's first window is mapped on an X display: a second
connection to the display listens on the root window for the map of a
top-level window that is not override-redirect (menus and tooltips are) and at
least 200 px wide. Xlib through ctypes, as Debian's python has no binding."""
import ctypes
import ctypes.util
import select
import time

SUBSTRUCTURE_NOTIFY_MASK = 1 << 19
MAP_NOTIFY = 19


class XMapEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("event", ctypes.c_ulong), ("window", ctypes.c_ulong),
                ("override_redirect", ctypes.c_int)]


class XEvent(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("xmap", XMapEvent), ("pad", ctypes.c_long * 24)]


class XWindowAttributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int), ("height", ctypes.c_int),
                ("rest", ctypes.c_char * 256)]


_x = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
_x.XOpenDisplay.restype = ctypes.c_void_p
_x.XOpenDisplay.argtypes = [ctypes.c_char_p]
_x.XDefaultRootWindow.restype = ctypes.c_ulong
_x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
_x.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
_x.XPending.argtypes = [ctypes.c_void_p]
_x.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.POINTER(XEvent)]
_x.XConnectionNumber.argtypes = [ctypes.c_void_p]
_x.XFlush.argtypes = [ctypes.c_void_p]
_x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
_x.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(XWindowAttributes)]
_x.XCloseDisplay.argtypes = [ctypes.c_void_p]


class FirstWindow:
    """Open before the program starts; wait() returns the monotonic time of the first map, or None."""

    def __init__(self, display):
        self.dpy = _x.XOpenDisplay(display.encode())
        if not self.dpy:
            raise RuntimeError("cannot open the display " + display)
        _x.XSelectInput(self.dpy, _x.XDefaultRootWindow(self.dpy), SUBSTRUCTURE_NOTIFY_MASK)
        _x.XSync(self.dpy, 0)

    def wait(self, seconds):
        deadline = time.monotonic() + seconds
        fd = _x.XConnectionNumber(self.dpy)
        event = XEvent()
        while time.monotonic() < deadline:
            while _x.XPending(self.dpy):
                _x.XNextEvent(self.dpy, ctypes.byref(event))
                at = time.monotonic()
                if event.type != MAP_NOTIFY or event.xmap.override_redirect:
                    continue
                attributes = XWindowAttributes()
                if _x.XGetWindowAttributes(self.dpy, event.xmap.window, ctypes.byref(attributes)) and \
                        attributes.width >= 200:
                    return at
            select.select([fd], [], [], max(0.0, deadline - time.monotonic()))
        return None

    def close(self):
        if self.dpy:
            _x.XCloseDisplay(self.dpy)
            self.dpy = None
