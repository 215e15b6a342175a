"""A person's pointer on an Xvfb display, through the X server's XTEST
extension: the events reach the program as the hardware's would, so the
engine scrolls, latches and hit-tests them itself (a page's synthetic events
scroll nothing)."""
import ctypes
import time

WHEEL_UP, WHEEL_DOWN = 4, 5


class Pointer:
    def __init__(self, display):
        self.x11 = ctypes.CDLL("libX11.so.6")
        self.xtest = ctypes.CDLL("libXtst.so.6")
        self.x11.XOpenDisplay.restype = ctypes.c_void_p
        self.x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        for f in (self.x11.XFlush, self.x11.XCloseDisplay):
            f.argtypes = [ctypes.c_void_p]
        self.xtest.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int,
                                                    ctypes.c_ulong]
        self.xtest.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        self.display = self.x11.XOpenDisplay(display.encode())
        if not self.display:
            raise RuntimeError("cannot open display %s" % display)

    def move(self, x, y):
        """To (x, y) of the screen."""
        self.xtest.XTestFakeMotionEvent(self.display, -1, int(x), int(y), 0)
        self.x11.XFlush(self.display)

    def wheel(self, steps, down=True, pause=0.06):
        """Turns the wheel by steps notches where the pointer stands."""
        button = WHEEL_DOWN if down else WHEEL_UP
        for _ in range(steps):
            self.xtest.XTestFakeButtonEvent(self.display, button, 1, 0)
            self.xtest.XTestFakeButtonEvent(self.display, button, 0, 0)
            self.x11.XFlush(self.display)
            time.sleep(pause)

    def close(self):
        self.x11.XCloseDisplay(self.display)
