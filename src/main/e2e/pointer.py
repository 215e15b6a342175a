"""A person's pointer and keyboard on the test's X display, through the X
server's XTEST extension: the events take the whole path a hardware event
takes (the X server, GDK, the web view, its web process), so the engine
scrolls, latches and hit-tests them itself (a page's synthetic events scroll
nothing)."""
import ctypes
import time

WHEEL_UP, WHEEL_DOWN = 4, 5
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
        self.x11 = ctypes.CDLL("libX11.so.6")
        self.xtest = ctypes.CDLL("libXtst.so.6")
        x, t = self.x11, self.xtest
        x.XOpenDisplay.restype = ctypes.c_void_p
        x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x.XDefaultRootWindow.restype = ctypes.c_ulong
        x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                                 ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
                                 ctypes.POINTER(ctypes.c_uint)]
        x.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(_Attributes)]
        x.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        x.XKeysymToKeycode.restype = ctypes.c_ubyte
        x.XFree.argtypes = [ctypes.c_void_p]
        x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        t.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_ulong]
        t.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        t.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        self.display = x.XOpenDisplay(display.encode())
        if not self.display:
            raise RuntimeError("cannot open display %s" % display)

    def close(self):
        if self.display:
            self.x11.XCloseDisplay(self.display)
            self.display = None

    def window(self):
        """The program's shown top-level window as (x, y, width, height) on the
        screen: the largest viewable child of the root (the display has no
        window manager, so top-level windows are the root's children)."""
        root = self.x11.XDefaultRootWindow(self.display)
        parent, root_out = ctypes.c_ulong(), ctypes.c_ulong()
        children, count = ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
        self.x11.XQueryTree(self.display, root, ctypes.byref(root_out), ctypes.byref(parent), ctypes.byref(children),
                            ctypes.byref(count))
        best = None
        for i in range(count.value):
            a = _Attributes()
            if not self.x11.XGetWindowAttributes(self.display, children[i], ctypes.byref(a)):
                continue
            if a.map_state == IS_VIEWABLE and not a.override_redirect and a.width > 1 and a.height > 1:
                if best is None or a.width * a.height > best[2] * best[3]:
                    best = (a.x, a.y, a.width, a.height)
        if children:
            self.x11.XFree(children)
        return best

    def move_to(self, x, y):
        """To (x, y) of the screen."""
        self.xtest.XTestFakeMotionEvent(self.display, -1, int(x), int(y), 0)
        self.x11.XSync(self.display, 0)

    def move(self, x, y):
        """To (x, y) of the program's window."""
        left, top, _, _ = self.window()
        self.move_to(left + x, top + y)

    def turn(self, steps, down=True, pause=0.06):
        """Turns the wheel by steps notches (down: towards the end of a page)
        where the pointer stands, at a person's pace."""
        button = WHEEL_DOWN if down else WHEEL_UP
        for _ in range(steps):
            self.xtest.XTestFakeButtonEvent(self.display, button, 1, 0)
            self.xtest.XTestFakeButtonEvent(self.display, button, 0, 0)
            self.x11.XSync(self.display, 0)
            time.sleep(pause)

    def wheel(self, x, y, clicks, down=True, pause=0.08):
        """clicks notches with the pointer at (x, y) of the program's window."""
        self.move(x, y)
        time.sleep(0.2)
        self.turn(clicks, down, pause)

    def press(self, *keysyms):
        """Presses the keys in order and lets them go in reverse, as a chord
        (Ctrl+Q) is typed; the keys go to the window under the pointer, as the
        display has no window manager to give the focus."""
        codes = [self.x11.XKeysymToKeycode(self.display, k) for k in keysyms]
        for code in codes:
            self.xtest.XTestFakeKeyEvent(self.display, code, 1, 0)
        for code in reversed(codes):
            self.xtest.XTestFakeKeyEvent(self.display, code, 0, 0)
        self.x11.XSync(self.display, 0)
