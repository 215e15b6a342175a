"""A person's pointer on the test's X display (the XTEST extension): the
pointer moved over a point of the program's window and the wheel turned there,
so the events take the whole path a real wheel takes (the X server, GDK, the
web view, its web process) rather than a script's synthetic DOM event."""
import ctypes
import time

BUTTON_WHEEL_UP = 4
BUTTON_WHEEL_DOWN = 5
IS_VIEWABLE = 2


class _Attributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int), ("height", ctypes.c_int),
                ("border_width", ctypes.c_int), ("depth", ctypes.c_int), ("visual", ctypes.c_void_p),
                ("root", ctypes.c_ulong), ("c_class", ctypes.c_int), ("bit_gravity", ctypes.c_int),
                ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int), ("backing_planes", ctypes.c_ulong),
                ("backing_pixel", ctypes.c_ulong), ("save_under", ctypes.c_int), ("colormap", ctypes.c_ulong),
                ("map_installed", ctypes.c_int), ("map_state", ctypes.c_int), ("all_event_masks", ctypes.c_long),
                ("your_event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
                ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p)]


class Pointer:
    def __init__(self, display):
        self.x = ctypes.CDLL("libX11.so.6")
        self.t = ctypes.CDLL("libXtst.so.6")
        self.x.XOpenDisplay.restype = ctypes.c_void_p
        self.x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x.XDefaultRootWindow.restype = ctypes.c_ulong
        self.x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.x.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                                      ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
                                      ctypes.POINTER(ctypes.c_uint)]
        self.x.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(_Attributes)]
        self.x.XFree.argtypes = [ctypes.c_void_p]
        self.x.XFlush.argtypes = [ctypes.c_void_p]
        self.x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.t.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int,
                                                ctypes.c_ulong]
        self.t.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        self.dpy = self.x.XOpenDisplay(display.encode())
        if not self.dpy:
            raise RuntimeError("cannot open display %s" % display)

    def close(self):
        if self.dpy:
            self.x.XCloseDisplay(self.dpy)
            self.dpy = None

    def window(self):
        """The program's shown top-level window as (x, y, width, height) on the
        screen: the largest viewable child of the root (the display has no
        window manager, so top-level windows are the root's children)."""
        root = self.x.XDefaultRootWindow(self.dpy)
        parent, root_out = ctypes.c_ulong(), ctypes.c_ulong()
        children, count = ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
        self.x.XQueryTree(self.dpy, root, ctypes.byref(root_out), ctypes.byref(parent), ctypes.byref(children),
                          ctypes.byref(count))
        best = None
        for i in range(count.value):
            a = _Attributes()
            if not self.x.XGetWindowAttributes(self.dpy, children[i], ctypes.byref(a)):
                continue
            if a.map_state == IS_VIEWABLE and not a.override_redirect and a.width > 1 and a.height > 1:
                if best is None or a.width * a.height > best[2] * best[3]:
                    best = (a.x, a.y, a.width, a.height)
        if children:
            self.x.XFree(children)
        return best

    def move(self, x, y):
        """The pointer to (x, y) of the program's window."""
        left, top, _, _ = self.window()
        self.t.XTestFakeMotionEvent(self.dpy, -1, left + int(x), top + int(y), 0)
        self.x.XSync(self.dpy, 0)

    def wheel(self, x, y, clicks, down=True, pause=0.08):
        """`clicks` wheel clicks (down: towards the end of a page) with the
        pointer at (x, y) of the program's window, at a person's pace."""
        self.move(x, y)
        time.sleep(0.2)
        button = BUTTON_WHEEL_DOWN if down else BUTTON_WHEEL_UP
        for _ in range(clicks):
            self.t.XTestFakeButtonEvent(self.dpy, button, 1, 0)
            self.t.XTestFakeButtonEvent(self.dpy, button, 0, 0)
            self.x.XSync(self.dpy, 0)
            time.sleep(pause)
