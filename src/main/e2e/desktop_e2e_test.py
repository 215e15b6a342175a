#!/usr/bin/env python3
"""Starts the real desktop program (its test build) under Xvfb on a private
D-Bus session bus, with a loopback HTTPS fake of the service behind a CONNECT
proxy, and checks the window, the sections, the command bridge, the tray and
the desktop notifications (python3-dbusmock's notification server) and the
exit through the program's test probe and its tray item."""
import argparse
import base64
import calendar
import json
import math
import os
import shutil
import socket
import stat
import ssl
import subprocess
import sys
import tempfile
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

import gi

gi.require_version("Gio", "2.0")
gi.require_version("GdkPixbuf", "2.0")
from gi.repository import GdkPixbuf, Gio, GLib  # noqa: E402

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pointer import Pointer  # noqa: E402

SERVICE_HOST = "corvane.test"
SESSION_TOKEN = "e2e_session-" + "k" * 31  # 43 characters: a valid passkey session
ACCESS_REPLY = {"authorized": True, "subject": "e2e-member", "since": 2024}
# The latest HMI image of the fake SDO endpoint, which the fake service also serves.
SDO_LATEST = "/assets/img/latest/"
HMI_JPEG = b"\xff\xd8\xff\xe0 e2e hmi"
PRESENCE = []  # (cookie header, body) of every heartbeat the fake received
SYNOPTIC = {}  # path on the JSOC data endpoint -> FITS bytes of the fresh synthetic triple
# Until set, the JSOC fake answers 503, so no round reaches the tools (and the
# notification store) before the test asks for one.
SYNOPTIC_OPEN = threading.Event()
SYNOPTIC_FILES = {"/data/aia/synoptic/mostrecent/AIAsynoptic0193.fits": "193.fits",
                  "/data/aia/synoptic/mostrecent/AIAsynoptic0211.fits": "211.fits",
                  "/data/hmi/images/latest/HMI_latest_Mag.fits": "hmi.fits"}
SITE_TITLE = "Corvane fake service"
# The space-weather providers' documents by path, served in the feed run only.
FEEDS = {}
PROBE = ("com.corvane.DesktopProbe", "/com/corvane/DesktopProbe", "com.corvane.DesktopProbe")
NOTIFICATIONS = ("org.freedesktop.Notifications", "/org/freedesktop/Notifications")
ICONIFIER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "iconifier.py")
WATCHER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "platform", "tray", "testing",
                       "sni_watcher.py")

failures = []


def check(condition, what):
    print(("ok   " if condition else "FAIL ") + what, flush=True)
    if not condition:
        failures.append(what)
    return condition


def utc(seconds, form="%Y-%m-%dT%H:%MZ"):
    return time.strftime(form, time.gmtime(seconds))


def feed_documents(now):
    """A DONKI CME launched a day ago towards the Earth, with a WSA-Enlil
    arrival three hours ahead (so its cloud is near the Earth), and a whole
    OVATION grid with an oval round each pole."""
    start = now - 86400
    activity = utc(start, "%Y-%m-%dT%H:%M:00-CME-001")
    cme = {"activityID": activity, "startTime": utc(start),
           "submissionTime": utc(start + 3600),
           "cmeAnalyses": [{"isMostAccurate": True, "time21_5": utc(start + 1800), "latitude": 2.0,
                            "longitude": -3.0, "halfAngle": 35.0, "speed": 900.0, "type": "C",
                            "submissionTime": utc(start + 3600),
                            "enlilList": [{"modelCompletionTime": utc(start + 7200),
                                           "estimatedShockArrivalTime": utc(now + 3 * 3600),
                                           "isEarthGB": False, "link": "https://example.invalid/run",
                                           "cmeIDs": [activity]}]}]}
    coordinates = []
    for lon in range(360):
        centre = 66 + 4 * math.cos(math.radians(lon - 180))
        for lat in range(-90, 91):
            coordinates.append([lon, lat, int(round(90 * math.exp(-((abs(lat) - centre) / 3.0) ** 2)))])
    ovation = {"Observation Time": utc(now - 600, "%Y-%m-%dT%H:%M:%SZ"),
               "Forecast Time": utc(now + 1200, "%Y-%m-%dT%H:%M:%SZ"),
               "Data Format": "[Longitude, Latitude, Aurora]", "coordinates": coordinates}
    return {"/DONKI-API/get/CME": [cme], "/json/ovation_aurora_latest.json": ovation}


def make_certificates(folder):
    def run(*args):
        subprocess.run(args, cwd=folder, check=True, capture_output=True)

    run("openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
        "-keyout", "ca.key", "-out", "ca.pem", "-days", "2", "-subj", "/CN=Corvane Test CA",
        "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign")
    run("openssl", "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
        "-keyout", "site.key", "-out", "site.csr", "-subj", "/CN=" + SERVICE_HOST)
    with open(os.path.join(folder, "site.ext"), "w") as f:
        f.write("subjectAltName=DNS:%s\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n" % SERVICE_HOST)
    run("openssl", "x509", "-req", "-in", "site.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
        "-out", "site.pem", "-days", "2", "-extfile", "site.ext")


class Site(BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def reply_json(self, value):
        body = json.dumps(value).encode()
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_POST(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length).decode()
        if self.path == "/api/desktop-heartbeat" and self.headers.get("X-CV-Desktop-Presence") == "1":
            PRESENCE.append((self.headers.get("Cookie"), body))
            return self.reply_json({"online": 7, "mining": 2})
        self.send_response(404)
        self.send_header("Content-Length", "0")
        self.end_headers()

    def do_GET(self):
        if self.path == "/api/pulse/access":
            if self.headers.get("Cookie") == "cv_passkey_session=" + SESSION_TOKEN:
                return self.reply_json(ACCESS_REPLY)
            self.send_response(401)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        if self.path == SDO_LATEST + "latest_1024_HMII.jpg":
            body, kind = HMI_JPEG, "image/jpeg"
        elif self.path == "/desktop-release.json":
            body, kind = b'{"version":"0.6.38","notes":"fake"}', "application/json"
        elif self.path in SYNOPTIC and not SYNOPTIC_OPEN.is_set():
            self.send_response(503)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        elif self.path in SYNOPTIC:
            body, kind = SYNOPTIC[self.path], "application/octet-stream"
        elif self.path.split("?")[0] in FEEDS:
            body, kind = json.dumps(FEEDS[self.path.split("?")[0]]).encode(), "application/json"
        elif self.path.split("?")[0] == "/":
            body = ("<!doctype html><html><head><title>%s</title></head><body><h1>Corvane</h1>"
                    "<a id='auth-zentapay' href='/x'>old sign-in</a><script>window.chatOpened=0;"
                    "window.addEventListener('cv-desktop-open-chat',()=>{window.chatOpened++})</script>"
                    "</body></html>" % SITE_TITLE).encode()
            kind = "text/html; charset=utf-8"
        else:
            self.send_response(404)
            self.end_headers()
            return
        self.send_response(200)
        if self.path.split("?")[0] == "/":
            self.send_header("Set-Cookie", "cv_passkey_session=%s; Path=/; Secure; HttpOnly; SameSite=Lax" % SESSION_TOKEN)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)


def start_site(folder, handler=Site):
    server = ThreadingHTTPServer(("127.0.0.1", 0), handler)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(os.path.join(folder, "site.pem"), os.path.join(folder, "site.key"))
    server.socket = context.wrap_socket(server.socket, server_side=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def pump(a, b):
    """Copies what a sends to b until either ends, then ends both ways."""
    try:
        while True:
            data = a.recv(65536)
            if not data:
                break
            b.sendall(data)
    except OSError:
        pass
    finally:
        for s in (a, b):
            try:
                s.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass


def start_proxy(site_port):
    """A CONNECT proxy that sends every tunnel for the service host to the fake site."""
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(16)

    def serve(client):
        head = b""
        while b"\r\n\r\n" not in head and len(head) < 8192:
            chunk = client.recv(4096)
            if not chunk:
                client.close()
                return
            head += chunk
        line = head.split(b"\r\n", 1)[0].decode("latin-1").split()
        if len(line) < 2 or line[0] != "CONNECT" or line[1] != SERVICE_HOST + ":443":
            client.sendall(b"HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n")
            client.close()
            return
        upstream = socket.create_connection(("127.0.0.1", site_port))
        client.sendall(b"HTTP/1.1 200 Connection established\r\n\r\n")
        threading.Thread(target=pump, args=(client, upstream), daemon=True).start()
        pump(upstream, client)

    serve_each(listener, serve)
    return listener


def serve_each(listener, serve):
    """From now on each connection the listener takes is served by
    serve(connection) on a thread of its own, until the listener is shut down."""
    def accept():
        while True:
            try:
                c, _ = listener.accept()
            except OSError:
                return
            threading.Thread(target=serve, args=(c,), daemon=True).start()

    threading.Thread(target=accept, daemon=True).start()


def exit_status(program, seconds):
    """The program's exit status once it ends within seconds, or None."""
    try:
        return program.wait(timeout=seconds)
    except subprocess.TimeoutExpired:
        return None


def lit_share(path, box):
    """The share of sunlit pixels (bright, warm) in box = (x0, y0, x1, y1) of
    the section view, which fills the bottom 1200 x 800 of the window's picture."""
    picture = GdkPixbuf.Pixbuf.new_from_file(path)
    data, stride, channels = picture.get_pixels(), picture.get_rowstride(), picture.get_n_channels()
    top = picture.get_height() - 800
    x0, y0, x1, y1 = box
    lit = 0
    for y in range(y0 + top, y1 + top):
        row = y * stride
        for x in range(x0, x1):
            i = row + x * channels
            if data[i] > 180 and data[i + 1] > 60:
                lit += 1
    return lit / ((x1 - x0) * (y1 - y0))


def start_xvfb(screen="1400x1000"):
    read_fd, write_fd = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_fd), "-screen", "0", screen + "x24", "-nolisten", "tcp"],
                            pass_fds=(write_fd,), stderr=subprocess.DEVNULL)
    os.close(write_fd)
    with os.fdopen(read_fd) as f:
        display = f.readline().strip()
    return xvfb, ":" + display


def start_iconifier(display):
    """What a window manager does with a minimise, and nothing else (see
    iconifier.py), once it watches the display."""
    iconifier = subprocess.Popen(["/usr/bin/python3", ICONIFIER, display], stdout=subprocess.PIPE,
                                 stderr=subprocess.DEVNULL)
    if iconifier.stdout.readline().decode().strip() != "ready":
        raise RuntimeError("the iconifier did not start")
    return iconifier


def start_watcher(address, *flags):
    """The tests' small StatusNotifierWatcher, once it owns its name."""
    watcher = subprocess.Popen(["/usr/bin/python3", WATCHER, *flags], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL, env=dict(os.environ, DBUS_SESSION_BUS_ADDRESS=address))
    owned = watcher.stdout.readline().decode().strip()
    if owned != "owned":
        raise RuntimeError("the watcher did not start: %r" % owned)
    return watcher


def start_bus(folder):
    config = os.path.join(folder, "bus.conf")
    with open(config, "w") as f:
        f.write("""<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig><type>session</type><listen>unix:dir=%s</listen>
<policy context="default"><allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/>
<allow own="*"/></policy></busconfig>""" % folder)
    bus = subprocess.Popen(["dbus-daemon", "--config-file", config, "--nofork", "--print-address=1"],
                           stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    address = bus.stdout.readline().strip()
    return bus, address


class Bus:
    def __init__(self, address):
        flags = (Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION)
        self.conn = Gio.DBusConnection.new_for_address_sync(address, flags, None, None)

    def call(self, dest, path, iface, method, params=None, reply=None, timeout=20000):
        result = self.conn.call_sync(dest, path, iface, method, params,
                                     GLib.VariantType(reply) if reply else None,
                                     Gio.DBusCallFlags.NONE, timeout, None)
        return result.unpack() if result is not None else None

    def names(self):
        return self.call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ListNames",
                         None, "(as)")[0]


def service_settings(folder, site, proxy):
    """The test build's settings against the loopback fake of the service: its
    address, its certificate and the CONNECT proxy of the web views."""
    return {
        "service": {"base_url": "https://" + SERVICE_HOST},
        "http": {"ca_file": os.path.join(folder, "ca.pem"),
                 "connect_to": ["%s:443:127.0.0.1:%d" % (SERVICE_HOST, site.server_address[1])]},
        "shell": {"test_web_proxy": "http://127.0.0.1:%d" % proxy.getsockname()[1],
                  "test_service_certificate": os.path.join(folder, "site.pem")},
        "pulse": {"heartbeat_period_ms": 1000},
        "space": {"sdo_latest_base": "https://%s%s" % (SERVICE_HOST, SDO_LATEST)},
        # The JSOC data endpoint is the same loopback fake.
        "coronal": {"jsoc_base": "https://" + SERVICE_HOST},
    }


def program_env(display, address, folder, data_home):
    """The program's environment: the Xvfb display, the private bus, and its
    data, runtime and home folders in the test's folder."""
    env = {k: v for k, v in os.environ.items() if not k.startswith(("DBUS_", "XDG_", "WAYLAND"))}
    env.update({"DISPLAY": display, "DBUS_SESSION_BUS_ADDRESS": address, "XDG_DATA_HOME": data_home,
                "XDG_RUNTIME_DIR": folder, "NO_AT_BRIDGE": "1", "GDK_BACKEND": "x11", "HOME": folder})
    # As it ships: the engine composites as it does for a user.
    env.pop("WEBKIT_DISABLE_COMPOSITING_MODE", None)
    return env


class Probe:
    """The test build's probe on the private bus."""

    def __init__(self, bus, program):
        self.bus, self.program = bus, program

    def call(self, method, params=None, reply="(s)", timeout=20000):
        return self.bus.call(*PROBE, method, params, reply, timeout)

    def state(self):
        return json.loads(self.call("State")[0])

    def evaluate(self, label, body, timeout=60000):
        """Runs body as an async function in the view's page; its value as JSON.
        The limit is wide because a page just hidden on a loaded machine can
        answer late; a page that does not answer at all is reported with what
        still answers, so a stalled page is told apart from a stalled program."""
        try:
            return json.loads(self.call("Evaluate", GLib.Variant("(ss)", (label, body)), timeout=timeout)[0])
        except GLib.Error as e:
            if e.matches(Gio.io_error_quark(), Gio.IOErrorEnum.TIMED_OUT):
                print("FAIL the %s page did not answer within %d s; %s" % (label, timeout // 1000, self.answering()),
                      flush=True)
            raise

    def answering(self):
        """Which of the program and its other pages still answer, for a failure's report."""
        try:
            views = json.loads(self.call("State", timeout=5000)[0]).get("views", {})
        except GLib.Error as e:
            return "the program does not answer either (%s)" % e.message
        said = []
        for other in sorted(views):
            try:
                self.call("Evaluate", GLib.Variant("(ss)", (other, "return 1")), timeout=5000)
                said.append("%s answers" % other)
            except GLib.Error:
                said.append("%s does not" % other)
        shown = [v for v, d in views.items() if d.get("visible")]
        return "the program answers, shown: %s; %s" % (", ".join(shown) or "none", ", ".join(said))

    def until(self, condition, seconds=30):
        """Polls condition until it holds (True) or the time is up or the program ends (False)."""
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            try:
                if condition():
                    return True
            except GLib.Error:
                pass
            if self.program.poll() is not None:
                break
            time.sleep(0.2)
        return False

    def wait_for(self, condition, what, seconds=30):
        """until(), as a check: a failure when the time is up or the program ended."""
        held = self.until(condition, seconds)
        check(held, what)
        return held


# Wheel steps on the globe past the Pulse range, as a person scrolls: steps of
# 100 until the space camera takes the view (it says so at once), then one more.
# The pointer stands right of the middle (780, 400 in a 1200 x 800 page).
ZOOM_TO_SPACE = ("const c = document.querySelector('#space canvas');"
                 "let entered = false;"
                 "window.addEventListener('cv-solar-focus', () => { entered = true; }, {once: true});"
                 "const step = () => c.dispatchEvent(new WheelEvent('wheel', {deltaY: 100,"
                 " clientX: Math.round(innerWidth * 0.65), clientY: Math.round(innerHeight / 2),"
                 " bubbles: true, cancelable: true}));"
                 "for (let i = 0; i < 40 && !entered; i += 1) { step(); await new Promise((r) => setTimeout(r, 60)); }"
                 "step();"
                 "return entered")
# Sixty wheel steps inward on the space view's overview, as a person scrolls.
WHEEL_IN = ("const c = document.querySelector('#space canvas');"
            "for (let i = 0; i < 60; i += 1) { c.dispatchEvent(new WheelEvent('wheel', {deltaY: -100, clientX: 600,"
            " clientY: 300, bubbles: true, cancelable: true})); await new Promise((r) => setTimeout(r, 60)); }"
            "return true")
# The camera buttons shown as chosen.
SPACE_CHOSEN = ("return [...document.querySelectorAll('.solar-tools button[aria-pressed=\"true\"]')]"
                ".map((b) => b.dataset.focus)")
SPACE_CAMERA = "return JSON.parse(document.getElementById('space').dataset.camera || '{}')"
# Where the page draws the overview's bodies: {sun: {x, y, r}, earth: ...} in CSS pixels.
SPACE_BODIES = "return JSON.parse(document.getElementById('space').dataset.bodies || '{}')"


def pair(bodies):
    """The Sun and the Earth of the drawn bodies: they rest when the camera
    does (the Moon moves on with the selected time)."""
    return {k: bodies.get(k) for k in ("sun", "earth")}


def bodies_at_rest(evaluate):
    """A condition to wait for: the overview's drawn bodies stood still over
    the last 0.3 s (a camera just told to move may still read settled)."""
    seen = {"last": None}

    def still():
        time.sleep(0.3)
        now = json.dumps(pair(evaluate("pulse", SPACE_BODIES)), sort_keys=True)
        held = now == seen["last"]
        seen["last"] = now
        return held
    return still


# The same, for a function whose own bodies_at_rest waits and returns the bodies.
still_bodies = bodies_at_rest


# The scrolling box that cuts an element laid out in it (the narrow layouts'
# column), or null: none cuts a fixed element.
CLIPPER_JS = ("const clipper = (e) => { for (let a = e; a.parentElement && getComputedStyle(a).position !== 'fixed';"
              " a = a.parentElement) if (getComputedStyle(a.parentElement).overflowY !== 'visible') return a.parentElement;"
              " return null; };")
# The boxes of the shown panels, bars and badges over the space view, in CSS
# pixels, each as far as it shows (a panel in the scrolling column ends at its
# edges; one that keeps its room unseen shows none).
SPACE_OVERLAYS = (CLIPPER_JS +
                  "return [...document.querySelectorAll('.space-panel, .solar-tools, .solar-immersive, .space-panels-toggle,"
                  " .storm-effect-status, .tools, .pulse-header .brand, .pulse-footer > span, .cme-countdown')]"
                  ".filter((e) => !e.hidden && e.getClientRects().length > 0 && getComputedStyle(e).visibility !== 'hidden')"
                  ".map((e) => { const r = e.getBoundingClientRect();"
                  " let [l, t, rt, b] = [r.left, r.top, r.right, r.bottom]; const o = clipper(e);"
                  " if (o) { const q = o.getBoundingClientRect(); l = Math.max(l, q.left + o.clientLeft);"
                  " t = Math.max(t, q.top + o.clientTop); rt = Math.min(rt, q.left + o.clientLeft + o.clientWidth);"
                  " b = Math.min(b, q.top + o.clientTop + o.clientHeight); }"
                  " return {name: e.className, x: l, y: t, width: rt - l, height: b - t}; })"
                  ".filter((b) => b.width > 0 && b.height > 0)")


def bodies_clear(bodies, boxes, width=1200, height=800):
    """The faults of the drawn Sun and Earth {x, y, r}: outside the window, too
    small to see, or under one of the boxes."""
    faults = []
    for name in ("sun", "earth"):
        c = bodies.get(name)
        if not c or c["r"] <= 8 or c["x"] - c["r"] < 0 or c["x"] + c["r"] > width or c["y"] - c["r"] < 0 or c["y"] + c["r"] > height:
            faults.append("%s not whole in the window: %s" % (name, c))
            continue
        for b in boxes:
            dx = max(b["x"] - c["x"], 0, c["x"] - (b["x"] + b["width"]))
            dy = max(b["y"] - c["y"], 0, c["y"] - (b["y"] + b["height"]))
            if dx * dx + dy * dy < c["r"] * c["r"]:
                faults.append("%s under %s" % (name, b["name"]))
    return faults
# The Pulse page has unlocked against the fake and renders its Earth.
PULSE_UNLOCKED = ("return window.cvPulseVisible === true && "
                  "!document.body.classList.contains('pulse-locked')")
PULSE_RENDERS = "return document.getElementById('performance').textContent"
PULSE_RENDERS_TEXT = "FPS \u00b7 Local rendering"
# The layers the space view draws: CME clouds and aurora curtain instances.
SPACE_LAYERS = "return JSON.parse(document.getElementById('space').dataset.layers || '{}')"


# The Earth's drawn names and the cards over the Pulse page that hold text, as
# boxes in CSS pixels.
PULSE_NAMES = ("const box = (e) => { const r = e.getBoundingClientRect();"
               " return {x: r.left, y: r.top, width: r.width, height: r.height}; };"
               "return {labels: [...document.querySelectorAll('#labels .geo-label')]"
               ".filter((e) => Number(e.style.opacity) > 0)"
               ".map((e) => ({name: e.textContent, opacity: Number(e.style.opacity), ...box(e)})),"
               " cards: [...document.querySelectorAll('.intro, .composer, .community-card, .tools, .pulse-header .brand,"
               " .connection, .pulse-footer > span')].filter((e) => e.getClientRects().length > 0)"
               ".map((e) => ({name: e.className, ...box(e)}))}")


def name_faults(seen):
    """The drawn names that overlap another or stand under a card."""
    def overlap(a, b):
        return a["x"] < b["x"] + b["width"] and b["x"] < a["x"] + a["width"] and \
            a["y"] < b["y"] + b["height"] and b["y"] < a["y"] + a["height"]
    labels = seen["labels"]
    faults = []
    for i, a in enumerate(labels):
        faults += ["%s over %s" % (a["name"], b["name"]) for b in labels[i + 1:] if overlap(a, b)]
        faults += ["%s under %s" % (a["name"], c["name"]) for c in seen["cards"] if overlap(a, c)]
    return faults


def names_at_rest(evaluate):
    """A condition to wait for: the drawn names stood still and fully shown over the last 0.5 s."""
    seen = {"last": None}

    def still():
        time.sleep(0.5)
        names = evaluate("pulse", PULSE_NAMES)["labels"]
        now = json.dumps([[n["name"], round(n["x"]), round(n["y"])] for n in names])
        held = now == seen["last"] and bool(names) and all(n["opacity"] == 1 for n in names)
        seen["last"] = now
        return held
    return still


def parse_utc(text, form="%Y-%m-%dT%H:%MZ"):
    return calendar.timegm(time.strptime(text, form))


def enter_space(probe, evaluate, wait_for, state):
    """Past the start-up update check's box, into Pulse, and out by the wheel
    to the space view."""
    wait_for(lambda: len(state()["dialogs"]) == 1, "the update box opens")
    probe("Dismiss", None, None)
    probe("Menu", GLib.Variant("(s)", ("pulse",)), None)
    wait_for(lambda: state()["views"]["pulse"]["visible"], "the menu's Pulse item shows it")
    wait_for(lambda: evaluate("pulse", PULSE_UNLOCKED) is True, "the Pulse page unlocks against the fake service")
    wait_for(lambda: evaluate("pulse", PULSE_RENDERS).endswith(PULSE_RENDERS_TEXT),
             "the Pulse page renders its Earth", seconds=40)
    evaluate("pulse", ZOOM_TO_SPACE)
    wait_for(lambda: evaluate("pulse", SPACE_CAMERA).get("blend") == 1, "the wheel opens the space view", seconds=60)


# The dashboard's card of a metric: its value, note and whether it reads stale.
CARD = ("const c = document.querySelector('[data-metric=\"%s\"]');"
        "return c && {value: c.querySelector('.solar-card-value').textContent,"
        " note: c.querySelector('.solar-card-note').textContent, stale: c.classList.contains('stale')}")
SOLAR_TIME = "return document.getElementById('solar-time').textContent"
MOON_LINE = "return document.getElementById('solar-moon-phase').textContent"
# The timeline's slider moved as a person drags it: minutes from the storm's start.
SLIDE = ("const s = document.getElementById('solar-history'); s.value = '%d';"
         " s.dispatchEvent(new Event('input', {bubbles: true})); return true")


def replay_storms(evaluate, wait_for, set_controls):
    """The bundled storms through the dashboard: "March 1989 · OMNI archive"
    chosen in the timeline and slid to 1989-03-14 02 UT reads Kp 9 and no wind;
    the guided tour "Historic Geomagnetic Storms" replays May 2024, then March
    1989 again; "Recent data" returns to the live feeds."""
    def peak(how):
        wait_for(lambda: evaluate("pulse", SOLAR_TIME) == "HISTORY · 1989-03-11 01:00 UTC",
                 "%s starts March 1989 at its first hour" % how)
        evaluate("pulse", SLIDE % ((3 * 24 + 2) * 60))
        wait_for(lambda: evaluate("pulse", SOLAR_TIME) == "HISTORY · 1989-03-14 02:00 UTC", "the slider reaches the peak")
        # The scene's astronomy follows the replay: its Moon line is of that hour.
        wait_for(lambda: "· 1989-03-14 02:00 UTC ·" in evaluate("pulse", MOON_LINE),
                 "%s: the scene is at the storm's hour (%s)" % (how, evaluate("pulse", MOON_LINE)))
        wait_for(lambda: (evaluate("pulse", CARD % "kp.kp") or {}).get("value") == "9",
                 "%s: the Kp card reads 9 at 1989-03-14 02 UT (%s)" % (how, evaluate("pulse", CARD % "kp.kp")))
        speed = evaluate("pulse", CARD % "wind.speed")
        check(speed["stale"] and speed["note"].startswith("MISSING / STALE"),
              "%s: the wind reads unavailable where OMNI2 has no sample (%s)" % (how, speed))
        dst = evaluate("pulse", CARD % "dst.dst")
        check(dst["stale"] and dst["value"] == "—", "%s: the Dst card reads unavailable (%s)" % (how, dst))

    evaluate("pulse", set_controls + "set('space-storm', 'march1989'); return true")
    peak("the storm choice")
    evaluate("pulse", "document.getElementById('space-observatory-panel').open = true; return true")
    wait_for(lambda: evaluate("pulse", "return !!document.querySelector('#space-tour-choice option[value=\"history\"]')"),
             "the storm tour is offered")
    evaluate("pulse", set_controls + "set('space-tour-choice', 'history');"
                      " document.getElementById('space-tour-start').click(); return true")
    wait_for(lambda: evaluate("pulse", SOLAR_TIME) == "HISTORY · 2024-05-10 01:00 UTC", "the tour's first step replays May 2024")
    wait_for(lambda: (evaluate("pulse", CARD % "wind.speed") or {}).get("value") == "410 km/s",
             "May 2024 shows OMNI2's first hour of wind (%s)" % evaluate("pulse", CARD % "wind.speed"))
    evaluate("pulse", "document.getElementById('tour-next').click(); return true")
    peak("the tour's second step")
    evaluate("pulse", "document.getElementById('tour-stop').click();"
                      " document.getElementById('space-observatory-panel').open = false; return true")
    evaluate("pulse", set_controls + "set('space-storm', ''); return true")
    wait_for(lambda: evaluate("pulse", SOLAR_TIME).startswith("LIVE · "), '"Recent data" returns to the live feeds')


def show_feed_layers(out, probe, evaluate, wait_for, state):
    """One feed result from request to screen: the feed engine fetches the
    DONKI CME and the OVATION grid from the fake (the settings' feeds
    section), the dashboard hands solar_state's reply to the scene, and the
    real view draws the cloud, its arrival clock and the curtains."""
    cme = FEEDS["/DONKI-API/get/CME"][0]
    arrival = parse_utc(cme["cmeAnalyses"][0]["enlilList"][0]["estimatedShockArrivalTime"])
    observed = parse_utc(FEEDS["/json/ovation_aurora_latest.json"]["Observation Time"], "%Y-%m-%dT%H:%M:%SZ")
    enter_space(probe, evaluate, wait_for, state)
    camera = evaluate("pulse", SPACE_CAMERA)
    check(camera.get("focus") == "overview", "the space view opens at the overview: %s" % camera)
    layers = {}

    def drawn():
        layers.update(evaluate("pulse", SPACE_LAYERS))
        return layers.get("clouds", 0) >= 1 and layers.get("curtains", 0) > 0
    # The engine reaches the two rows a few ticks after the session check.
    wait_for(drawn, "the view draws the CME's cloud and the aurora curtains", seconds=120)
    check(layers.get("clouds") == 1, "one cloud for the one CME: %s" % layers)
    # Near the Earth: the cloud about to arrive, the clock beside it and the
    # curtains, without the panels over them. The Earth button comes close;
    # wheel steps back off until the cloud's front is in the picture, and a
    # drag down raises the view over the northern oval.
    evaluate("pulse", "document.querySelector('button[data-focus=\"earth\"]').click();"
                      " document.getElementById('space-panels-toggle').click(); return true")
    wait_for(lambda: evaluate("pulse", SPACE_CAMERA).get("focus") == "earth", "the Earth button brings the camera there")
    evaluate("pulse", "const c = document.querySelector('#space canvas');"
                      "for (let i = 0; i < 2; i += 1) {"
                      " c.dispatchEvent(new WheelEvent('wheel', {deltaY: 400, clientX: 600, clientY: 400,"
                      " bubbles: true, cancelable: true}));"
                      " await new Promise((r) => setTimeout(r, 60)); }"
                      "const at = (y) => ({clientX: 600, clientY: y, pointerId: 1, buttons: 1, bubbles: true});"
                      "c.dispatchEvent(new PointerEvent('pointerdown', at(300)));"
                      "c.dispatchEvent(new PointerEvent('pointermove', {...at(400), movementY: 100}));"
                      "c.dispatchEvent(new PointerEvent('pointerup', {...at(400), buttons: 0}));"
                      "return true")
    wait_for(lambda: evaluate("pulse", "return document.body.classList.contains('space-panels-hidden')"),
             "the panels are hidden")
    shown = {}

    def clock_shown():
        shown.update(evaluate("pulse", "return {now: Date.now() / 1000, clocks: [...document.querySelectorAll("
                                       "'.cme-countdown')].filter((e) => !e.hidden && e.offsetWidth > 0).map((e) => ({"
                                       " event: e.dataset.event, title: e.querySelector('.cme-clock-title').textContent,"
                                       " time: e.querySelector('.cme-clock-time').textContent, tip: e.title}))}"))
        shown["clock"] = next((c for c in shown["clocks"] if c["event"] == cme["activityID"]), None)
        return shown["clock"] is not None
    if wait_for(clock_shown, "the CME's arrival clock is shown beside its cloud"):
        clock = shown["clock"]
        check(clock["title"] == "Estimated Earth arrival" and
              "Estimated Earth arrival: %s." % utc(arrival, "%Y-%m-%d %H:%M UTC") in clock["tip"],
              "the clock gives the modelled arrival: %s" % clock)
        parts = [int(p) for p in clock["time"].split(":") if p.isdigit()]
        left = parts[0] * 3600 + parts[1] * 60 + parts[2] if len(parts) == 3 else -1
        # Drawn on the last frame, so a frame or two behind the page's clock.
        check(abs(arrival - shown["now"] - left) <= 30, "the clock counts down to the arrival (%s)" % clock["time"])
    status = []

    def aurora_status():
        status[:] = [evaluate("pulse", "return document.getElementById('aurora-source-status')?.textContent || ''")]
        return status[0].startswith("OVATION \u00b7 ")
    wait_for(aurora_status, "the curtains read the OVATION forecast")
    check("Input %s" % utc(observed, "%Y-%m-%d %H:%M UTC") in status[0],
          "the aurora status names the grid's observation time: %s" % status[0][:120])
    time.sleep(2.0)
    shot = os.path.join(out, "space-layers.png")
    probe("Screenshot", GLib.Variant("(s)", (shot,)), None)
    check(os.path.getsize(shot) > 1000, "a screenshot of the feed's layers was written")


# The page test's check of whole controls, run in the real view: every shown
# control brought into view, and how it is then not whole.
CUT_CONTROLS_JS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "tests", "pages",
                               "testing", "cut-controls.js")
# The Observatory's title as a person sees it: the element at its centre, and
# what each shown panel's cue says against what its content really hides (read
# with the cues taken away for the reading).
# A panel in the scrolling column is cut where it reaches past the column's edges.
PANELS_SEEN = (CLIPPER_JS +
               "const s = document.querySelector('#space-observatory-panel > summary');"
               "const r = s.getBoundingClientRect();"
               "const box = document.getElementById('space-observatory');"
               "const at = document.elementFromPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);"
               "const cues = [...document.querySelectorAll('.space-panel')].filter((p) => p.getClientRects().length > 0)"
               ".map((p) => { const shown = [p.classList.contains('space-more-above'), p.classList.contains('space-more-below')];"
               " p.classList.remove('space-more-above', 'space-more-below');"
               " const cut = [p.scrollTop > 1, p.scrollTop + p.clientHeight < p.scrollHeight - 1];"
               " const o = clipper(p);"
               " if (o) { const q = o.getBoundingClientRect(); const e = p.getBoundingClientRect(); const top = q.top + o.clientTop;"
               " cut[0] ||= e.top < top - 1; cut[1] ||= e.bottom - p.clientTop > top + o.clientHeight + 1; }"
               " p.classList.toggle('space-more-above', shown[0]); p.classList.toggle('space-more-below', shown[1]);"
               " return {panel: p.className.split(' ')[0], shown, cut}; });"
               "const b = box.getBoundingClientRect();"
               "return {text: s.textContent, open: s.parentElement.open, atCentre: at === s || s.contains(at),"
               " inBox: r.top >= b.top - 0.5 && r.bottom <= b.bottom + 0.5, height: b.height,"
               " x: (r.left + r.right) / 2, y: (r.top + r.bottom) / 2, cues}")
# A person's click on the title: whatever is drawn at its centre gets it.
CLICK_TITLE = ("const s = document.querySelector('#space-observatory-panel > summary').getBoundingClientRect();"
               "const at = document.elementFromPoint((s.left + s.right) / 2, (s.top + s.bottom) / 2);"
               "if (!at) return null;"
               "at.click();"
               "await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));"
               "return document.getElementById('space-observatory-panel').open")
# A click on "Reset view" where a person sees it: whatever is drawn at the
# button's centre takes it. True when that was the button.
CLICK_RESET = ("const b = document.getElementById('reset'); const r = b.getBoundingClientRect();"
               "const at = document.elementFromPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);"
               "if (at !== b) return at ? at.className || at.tagName : null;"
               "at.click(); return true")
# The Observatory scrolled to its end as a person's wheel takes it there, a
# notch at a time (a section that opens late makes it longer); the cues follow
# on the scroll event. Returns how far it scrolled and whether it is at its end.
SCROLL_BOX = ("const b = document.getElementById('space-observatory');"
              "const frame = () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));"
              "const atEnd = () => b.scrollTop + b.clientHeight >= b.scrollHeight - 1;"
              "for (let notch = 0; notch < 60 && !atEnd(); notch += 1) { b.scrollBy(0, 120); await frame(); }"
              "await frame();"
              "return {top: b.scrollTop, end: atEnd()}")
PANEL_SIZES = ((1024, 640), (1200, 800), (1600, 900), (1920, 1080))
# The one-column layout: windows (menu bar included) at the smallest size, 560 and 700 px wide.
NARROW_WINDOWS = ((420, 600), (560, 700), (700, 600))
# The two-column band under 1000 px (the section view's size).
BAND_SIZES = ((760, 640), (860, 640))
# A point of the Pulse page where the globe's canvas takes the pointer, from the middle out.
CANVAS_POINT = ("const c = document.querySelector('#space canvas');"
                "for (let dy = 0; dy < innerHeight / 2; dy += 20) for (const y of [innerHeight / 2 + dy, innerHeight / 2 - dy])"
                " for (let x = innerWidth / 2; x < innerWidth - 10; x += 20) if (document.elementFromPoint(x, y) === c)"
                " return {x, y};"
                "return null")
# The shown controls of the page's tools row whose four corners (inside their
# rounded borders) are not theirs: what covers each.
TOOLS_CORNERS = ("return [...document.querySelectorAll('.tools button, .tools select, .tools input')]"
                 ".filter((e) => e.getClientRects().length > 0 && getComputedStyle(e).visibility === 'visible')"
                 ".flatMap((e) => { const r = e.getBoundingClientRect();"
                 " const k = Math.min(parseFloat(getComputedStyle(e).borderTopLeftRadius) || 0, r.width / 2, r.height / 2) * 0.3 + 1.5;"
                 " const own = (x, y) => { const at = document.elementFromPoint(x, y);"
                 " return !!at && (e.contains(at) || [...(e.labels || [])].some((l) => l.contains(at))); };"
                 " return [[r.left + k, r.top + k], [r.right - k, r.top + k], [r.left + k, r.bottom - k], [r.right - k, r.bottom - k]]"
                 ".filter(([x, y]) => !own(x, y)).map(([x, y]) => `${e.id || e.textContent.trim() || e.tagName} at"
                 " ${Math.round(x)},${Math.round(y)} under ${(document.elementFromPoint(x, y) || {}).className}`); })")
# The camera buttons' row, in CSS pixels.
CAMERA_ROW = ("const r = document.querySelector('.solar-tools').getBoundingClientRect();"
              "return {x: r.left, y: r.top, width: r.width, height: r.height}")
# The shown information box: its box, its title's and its button's, and
# whether its text is whole or says it scrolls.
INFO_SEEN = ("const b = document.getElementById('solar-object-info'); if (b.hidden) return null;"
             "const box = (e) => { const r = e.getBoundingClientRect(); return {x: r.left, y: r.top, width: r.width, height: r.height}; };"
             "const r = b.getBoundingClientRect(); const text = b.querySelector('.solar-object-text').getBoundingClientRect();"
             "const shown = r.top + b.clientTop + b.clientHeight;"
             "return {object: b.dataset.object, box: box(b), title: box(b.querySelector('.solar-object-title')),"
             " close: box(b.querySelector('.solar-object-close')), whole: text.bottom <= shown + 1,"
             " cue: b.classList.contains('more-below') && b.scrollHeight > b.clientHeight}")
# A person's click at a point of the page (press and release on what is there); the box's object then.
CLICK_AT = ("const [x, y] = [%f, %f]; const at = document.elementFromPoint(x, y);"
            "const o = {clientX: x, clientY: y, button: 0, bubbles: true, pointerId: 1, isPrimary: true};"
            "at.dispatchEvent(new PointerEvent('pointerdown', {...o, buttons: 1}));"
            "at.dispatchEvent(new PointerEvent('pointerup', {...o, buttons: 0}));"
            "await new Promise((r) => setTimeout(r, 300));"
            "const b = document.getElementById('solar-object-info'); return b.hidden ? null : b.dataset.object")


def circle_under(c, b):
    """Whether the disc c {x, y, r} and the box b {x, y, width, height} share any part."""
    dx = max(b["x"] - c["x"], 0, c["x"] - (b["x"] + b["width"]))
    dy = max(b["y"] - c["y"], 0, c["y"] - (b["y"] + b["height"]))
    return dx * dx + dy * dy < c["r"] * c["r"]


def lit_pixels(path, box, view_height):
    """The share of pixels in box {x, y, width, height} (CSS pixels of the
    section view, the bottom view_height rows of the picture) brighter than
    the dark sky: a drawn button's text and border."""
    picture = GdkPixbuf.Pixbuf.new_from_file(path)
    data, stride, channels = picture.get_pixels(), picture.get_rowstride(), picture.get_n_channels()
    top = picture.get_height() - view_height
    x0, y0 = max(0, int(box["x"])), max(0, int(box["y"]))
    x1, y1 = min(picture.get_width(), int(box["x"] + box["width"])), int(box["y"] + box["height"])
    lit = total = 0
    for y in range(y0 + top, min(picture.get_height(), y1 + top)):
        for x in range(x0, x1):
            i = y * stride + x * channels
            total += 1
            lit += max(data[i], data[i + 1], data[i + 2]) > 140
    return lit / total if total else 0.0
# Ten wheel steps in, as a person turns the wheel over the scene between the
# Sun and the Earth: to whatever is drawn there, which must be the scene's.
WHEEL_IN_BETWEEN = ("const b = JSON.parse(document.getElementById('space').dataset.bodies);"
                    "const x = (b.sun.x + b.earth.x) / 2; const y = (b.sun.y + b.earth.y) / 2;"
                    "const at = document.elementFromPoint(x, y);"
                    "if (!document.getElementById('space').contains(at)) return at ? at.className || at.tagName : null;"
                    "for (let i = 0; i < 10; i += 1) { at.dispatchEvent(new WheelEvent('wheel', {deltaY: -100, clientX: x,"
                    " clientY: y, bubbles: true, cancelable: true})); await new Promise((r) => setTimeout(r, 60)); }"
                    "return true")


def show_panels(out, probe, evaluate, wait_for, state, display):
    """The space view's panels after the wheel entry at several window sizes:
    the Observatory opened, scrolled and closed keeps its title in view with
    nothing over it, a panel's cue says exactly which side is cut; in the
    one-column layout (420 x 600 and 700 x 600 windows) the Sun and the Earth
    stay whole under no panel and the wheel over the scene zooms; at the
    smallest size and at 1024 x 640 every control of every local section shows
    whole; screenshots of each step."""
    enter_space(probe, evaluate, wait_for, state)
    with open(CUT_CONTROLS_JS) as f:
        cut_controls = f.read()
    s = state()
    menu = s["height"] - s["views"]["pulse"]["height"]

    def resize(width, height):
        probe("Resize", GLib.Variant("(ii)", (width, height + menu)), None)
        return wait_for(lambda: (lambda v: v["width"] == width and v["height"] <= height)(state()["views"]["pulse"]),
                        "the window takes %d x %d" % (width, height))

    def seen(when, size):
        view = evaluate("pulse", PANELS_SEEN)
        check(view["atCentre"] and view["inBox"] and view["text"] == "Observatory",
              "%s at %dx%d: the Observatory's title is in view with nothing over it: %s"
              % (when, size[0], size[1], {k: view[k] for k in ("text", "atCentre", "inBox", "height")}))
        wrong = [c for c in view["cues"] if c["shown"] != c["cut"]]
        check(not wrong, "%s at %dx%d: each panel's cue says what is cut: %s" % (when, size[0], size[1], wrong))
        return view

    def shot(name):
        time.sleep(0.5)
        path = os.path.join(out, name)
        probe("Screenshot", GLib.Variant("(s)", (path,)), None)
        check(os.path.getsize(path) > 1000, "a screenshot %s was written" % name)

    pointer = Pointer(display)

    def wheel_entry(tag):
        """Back to Pulse, then a person's wheel over the globe into the space
        view, the turn going on a few notches past the entry as a hand's does.
        The column then stands at its top."""
        evaluate("pulse", "window.dispatchEvent(new CustomEvent('cv-solar-camera', {detail: 'pulse'})); return true")
        wait_for(lambda: evaluate("pulse", SPACE_CAMERA).get("space") is False, "at %s Back to Pulse leaves the space view" % tag)
        wait_for(lambda: evaluate("pulse", SPACE_CAMERA).get("blend") == 0, "at %s the Pulse view is back" % tag)
        at = evaluate("pulse", CANVAS_POINT)
        if not check(at is not None, "at %s the globe takes the pointer somewhere" % tag):
            return
        # The window stands at the screen's origin; the section view under the
        # menu bar. The hand turns on evenly while another thread watches for
        # the entry (a look between notches would pause the turn).
        pointer.move_to(at["x"], at["y"] + menu)
        entered = threading.Event()

        def watch():
            deadline = time.monotonic() + 30
            while not entered.is_set() and time.monotonic() < deadline:
                try:
                    if evaluate("pulse", SPACE_CAMERA).get("space"):
                        entered.set()
                except GLib.Error:
                    pass
                time.sleep(0.05)
        watcher = threading.Thread(target=watch, daemon=True)
        watcher.start()
        for _ in range(80):
            pointer.turn(1)
            if entered.is_set():
                break
        pointer.turn(8)
        entered.set()
        watcher.join()
        wait_for(lambda: evaluate("pulse", SPACE_CAMERA).get("blend") == 1, "at %s the wheel opens the space view" % tag,
                 seconds=60)
        scrolled = evaluate("pulse", "return document.querySelector('.solar-panel').scrollTop")
        check(scrolled == 0, "at %s the wheel that opened the view left the column at its top (%s)" % (tag, scrolled))
        # The hand leaves the wheel: the panels take the pointer again.
        pointer.move_to(at["x"] + 40, at["y"] + menu + 10)
        wait_for(lambda: evaluate("pulse", "return document.body.classList.contains('scene-wheel')") is False,
                 "at %s the panels take the pointer again once it moves" % tag)

    def camera_row_drawn(tag, page_height):
        row = evaluate("pulse", CAMERA_ROW)
        time.sleep(1.0)
        path = os.path.join(out, "camera-row-%s.png" % tag)
        probe("Screenshot", GLib.Variant("(s)", (path,)), None)
        share = lit_pixels(path, row, page_height)
        check(share > 0.03, "at %s the camera buttons are drawn (%.3f of the row's pixels lit)" % (tag, share))

    def info_box_seen(tag):
        """The Sun picked: its box clear of the Earth, its text whole or cued,
        its button clear of its title; then a click on the Earth's centre opens the Earth's."""
        bodies = evaluate("pulse", SPACE_BODIES)
        sun, earth = bodies.get("sun"), bodies.get("earth")
        if not check(sun and earth, "at %s the Sun and the Earth are drawn: %s" % (tag, bodies)):
            return
        check(evaluate("pulse", CLICK_AT % (sun["x"], sun["y"])) == "sun", "at %s a click on the Sun picks it" % tag)
        time.sleep(1.0)
        seen = evaluate("pulse", INFO_SEEN)
        if not check(seen is not None, "at %s the Sun's box is shown" % tag):
            return
        check(not circle_under(earth, seen["box"]), "at %s the Sun's box covers no part of the Earth: %s %s"
              % (tag, seen["box"], earth))
        check(seen["whole"] or seen["cue"], "at %s the box's text is whole or says it scrolls: %s" % (tag, seen))
        t, c = seen["title"], seen["close"]
        check(not (min(t["x"] + t["width"], c["x"] + c["width"]) > max(t["x"], c["x"]) and
                   min(t["y"] + t["height"], c["y"] + c["height"]) > max(t["y"], c["y"])),
              "at %s the Close button is clear of the title: %s %s" % (tag, t, c))
        shot("info-%s-sun.png" % tag)
        check(evaluate("pulse", CLICK_AT % (earth["x"], earth["y"])) == "earth",
              "at %s a click on the Earth's centre opens the Earth's box" % tag)
        evaluate("pulse", "document.querySelector('.solar-object-close').click(); return true")

    for size in PANEL_SIZES:
        if not resize(*size):
            continue
        time.sleep(1.0)
        tag = "%dx%d" % size
        seen("after the entry", size)
        check(evaluate("pulse", CLICK_TITLE) is True, "at %s a click on the title opens the Observatory" % tag)
        seen("opened", size)
        shot("panels-%s-open.png" % tag)
        # One click to open and one to close, as a person first tries it.
        check(evaluate("pulse", CLICK_TITLE) is False, "at %s a second click on the title closes the Observatory" % tag)
        seen("closed after opening", size)
        check(evaluate("pulse", CLICK_TITLE) is True, "at %s a click on the title opens the Observatory again" % tag)
        scrolled = evaluate("pulse", SCROLL_BOX)
        if scrolled["top"] > 0:
            check(scrolled["end"], "at %s the Observatory scrolls to its end" % tag)
            view = seen("scrolled", size)
            check(next(c for c in view["cues"] if c["panel"] == "space-observatory")["shown"] == [True, False],
                  "at %s the Observatory scrolled to its end shows its top cue only" % tag)
            shot("panels-%s-scrolled.png" % tag)
        check(evaluate("pulse", CLICK_TITLE) is False, "at %s a click on the title closes the Observatory" % tag)
        view = seen("closed", size)
        check(next(c for c in view["cues"] if c["panel"] == "space-observatory")["shown"] == [False, False],
              "at %s the closed Observatory shows no cue" % tag)
        shot("panels-%s-closed.png" % tag)
        if size == (1024, 640):
            wait_for(still_bodies(evaluate), "at %s the overview's bodies come to rest" % tag, seconds=60)
            info_box_seen(tag)

    # The two-column band: the tools row whole under its four corners; with
    # the Observatory open the Sun, the Earth and the Moon whole in the window,
    # the Sun no smaller than 18 px.
    for size in BAND_SIZES:
        if not resize(*size):
            continue
        tag = "%dx%d" % size
        wheel_entry(tag)
        wait_for(still_bodies(evaluate), "at %s the overview's bodies come to rest" % tag, seconds=60)
        camera_row_drawn(tag, size[1])
        faults = evaluate("pulse", TOOLS_CORNERS)
        check(faults == [], "at %s every control of the tools row is whole under its corners: %s" % (tag, faults))
        # The hand's notches past the entry zoomed the overview out, by as many
        # as the entry took to be seen; the fitted overview is the nearest one,
        # the one the Observatory's layout must keep whole and large enough.
        clicked = evaluate("pulse", CLICK_RESET)
        check(clicked is True, "at %s a click on Reset view reaches it: %s" % (tag, clicked))
        check(evaluate("pulse", CLICK_TITLE) is True, "at %s a click on the title opens the Observatory" % tag)
        seen("opened", size)
        wait_for(still_bodies(evaluate), "at %s the bodies come to rest with the Observatory open" % tag, seconds=60)
        bodies = evaluate("pulse", SPACE_BODIES)
        outside = [n for n in ("sun", "earth", "moon") if not bodies.get(n) or bodies[n]["x"] - bodies[n]["r"] < 0 or
                   bodies[n]["x"] + bodies[n]["r"] > size[0] or bodies[n]["y"] - bodies[n]["r"] < 0 or
                   bodies[n]["y"] + bodies[n]["r"] > size[1]]
        check(not outside, "at %s with the Observatory open the Sun, the Earth and the Moon are whole: %s" % (tag, bodies))
        check((bodies.get("sun") or {}).get("r", 0) >= 18, "at %s the Sun keeps a radius of 18 px at least: %s"
              % (tag, bodies.get("sun")))
        shot("panels-%s-open.png" % tag)
        check(evaluate("pulse", CLICK_TITLE) is False, "at %s a second click on the title closes the Observatory" % tag)

    # The one-column layout, entered by the wheel at its size: the scene keeps
    # a band of its own, so the Sun and the Earth stand whole under no panel
    # after the entry and while the Observatory opens and closes, and the wheel
    # over the scene zooms it.
    def bodies_at_rest():
        last = None
        for _ in range(120):
            time.sleep(0.6)
            drawn = evaluate("pulse", SPACE_BODIES)
            now = json.dumps(pair(drawn), sort_keys=True)
            if now == last and evaluate("pulse", SPACE_CAMERA).get("settled"):
                return drawn
            last = now
        check(False, "the overview's bodies come to rest")
        return evaluate("pulse", SPACE_BODIES)

    def bodies_seen(when, size, page):
        bodies = bodies_at_rest()
        faults = bodies_clear(bodies, evaluate("pulse", SPACE_OVERLAYS), *page)
        check(not faults, "%s in a %dx%d window, the Sun and the Earth are whole under no panel: %s %s"
              % (when, size[0], size[1], faults, bodies))
        return bodies

    for size in NARROW_WINDOWS:
        probe("Resize", GLib.Variant("(ii)", size), None)
        if not wait_for(lambda: state()["views"]["pulse"]["width"] == size[0], "the window takes %d x %d" % size):
            continue
        view = state()["views"]["pulse"]
        page = (view["width"], view["height"])
        tag = "%dx%d" % page
        wheel_entry(tag)
        bodies_seen("after the wheel entry", size, page)
        seen("after the entry", page)
        camera_row_drawn(tag, page[1])
        shot("panels-%s-entry.png" % tag)
        check(evaluate("pulse", CLICK_TITLE) is True, "at %s a click on the title opens the Observatory" % tag)
        bodies_seen("with the Observatory open", size, page)
        seen("opened", page)
        shot("panels-%s-open.png" % tag)
        check(evaluate("pulse", CLICK_TITLE) is False, "at %s a second click on the title closes the Observatory" % tag)
        before = bodies_seen("after the Observatory closed", size, page)
        seen("closed", page)
        shot("panels-%s-closed.png" % tag)
        if size == (420, 600):
            info_box_seen(tag)
            bodies_at_rest()
        wheeled = evaluate("pulse", WHEEL_IN_BETWEEN)
        check(wheeled is True, "at %s the scene is drawn between the Sun and the Earth, not %s" % (tag, wheeled))
        after = bodies_seen("after ten wheel steps in", size, page)
        check(after["sun"]["r"] > before["sun"]["r"] + 0.5,
              "at %s ten wheel steps in over the scene bring the Sun nearer: %s from %s" % (tag, after["sun"], before["sun"]))
        shot("panels-%s-wheeled-in.png" % tag)

    # The smallest window (its minimum size holds) and 1024 x 640: every
    # control of each local section whole, the space view's with the
    # Observatory and all its sections open.
    open_all = "document.querySelectorAll('#space-observatory details').forEach((d) => { d.open = true; }); return true"
    sizes = ((1, 1), (1024, 640))

    def at_size(size):
        probe("Resize", GLib.Variant("(ii)", (size[0], size[1] + menu)), None)
        probe("Sync", None, None)
        time.sleep(1.0)
        # A hidden view keeps the size it had when shown: the shown one tells.
        view = next(v for v in state()["views"].values() if v["visible"])
        return "%dx%d" % (view["width"], view["height"])

    def controls_whole(label, item, tag, what, picture=None):
        probe("Menu", GLib.Variant("(s)", (item,)), None)
        wait_for(lambda: state()["views"][label]["visible"], "the menu shows %s" % label)
        time.sleep(0.5)
        faults = evaluate(label, cut_controls)
        check(faults == [], "at %s every control of %s shows whole: %s" % (tag, what, faults))
        if picture:
            shot(picture)

    # The space view with the Observatory and all its sections open, at each size.
    for size in sizes:
        tag = at_size(size)
        probe("Menu", GLib.Variant("(s)", ("pulse",)), None)
        wait_for(lambda: state()["views"]["pulse"]["visible"], "the menu shows pulse")
        evaluate("pulse", open_all)
        controls_whole("pulse", "pulse", tag, "the space view")
    # Back to Pulse: the Pulse section, the mining and the notifications sections.
    evaluate("pulse", "document.querySelector('.solar-tools button[data-focus=\"pulse\"]').click(); return true")
    wait_for(lambda: evaluate("pulse", SPACE_CAMERA).get("blend") == 0, "Back to Pulse leaves the space view", seconds=30)
    for size in sizes:
        tag = at_size(size)
        for label, item in (("pulse", "pulse"), ("mining", "miner"), ("notifications", "notifications")):
            controls_whole(label, item, tag, label, "controls-%s-%s.png" % (label, tag))
    probe("Menu", GLib.Variant("(s)", ("pulse",)), None)


# The sizes at which a person's wheel must scroll each long section: a
# common window and the smallest one.
WHEEL_SIZES = ((1200, 800), (420, 600))
WHEEL_CLICKS = 8
WHEEL_LEAST = 200
PAGE_SCROLL = "return {y: Math.round(scrollY), end: document.scrollingElement.scrollHeight - innerHeight}"


def wheel_scrolls(display, probe, evaluate, wait_for, state, label, item):
    """Eight clicks of a real wheel (XTEST) over the middle of the section
    `label` (shown by the window menu's `item`) scroll its page down, at each
    of WHEEL_SIZES of the window; the window's size is restored after."""
    before = state()
    pointer = Pointer(display)
    try:
        for width, height in WHEEL_SIZES:
            probe("Resize", GLib.Variant("(ii)", (width, height)), None)
            probe("Menu", GLib.Variant("(s)", (item,)), None)
            if not wait_for(lambda: (lambda s: s["width"] == width and s["views"][label]["visible"])(state()),
                            "the window takes %d x %d on %s" % (width, height, label)):
                continue
            evaluate(label, "scrollTo(0, 0); return true")
            wait_for(lambda: evaluate(label, PAGE_SCROLL)["y"] == 0, "%s starts at its top" % label, seconds=10)
            start = evaluate(label, PAGE_SCROLL)
            check(start["end"] > 0, "at %dx%d the %s page is longer than its window (%s)"
                  % (width, height, label, start))
            s = state()
            view = s["views"][label]
            # The view fills the window below the menu bar.
            pointer.wheel(view["width"] // 2, s["height"] - view["height"] // 2, WHEEL_CLICKS)
            # Eight clicks go well past one screen line each (or to the page's end).
            moved = wait_for(lambda: evaluate(label, PAGE_SCROLL)["y"] >= min(start["end"], WHEEL_LEAST),
                             "at %dx%d %d wheel clicks scroll the %s page (%s)"
                             % (width, height, WHEEL_CLICKS, label, evaluate(label, PAGE_SCROLL)), seconds=10)
            if moved:
                pointer.wheel(view["width"] // 2, s["height"] - view["height"] // 2, WHEEL_CLICKS, down=False)
                wait_for(lambda: evaluate(label, PAGE_SCROLL)["y"] == 0,
                         "at %dx%d the wheel takes the %s page back to its top" % (width, height, label), seconds=10)
    finally:
        pointer.close()
        probe("Resize", GLib.Variant("(ii)", (before["width"], before["height"])), None)


def stop_all(processes, folder):
    """Ends what a run started, the last started first, and removes its folder."""
    for p in reversed(processes):
        if p.poll() is None:
            p.kill()
            p.wait()
    shutil.rmtree(folder, ignore_errors=True)


def start_desktop(folder, processes, screen="1400x1000"):
    """The display and the private session bus a run needs, both added to
    processes so that stop_all ends them: (display, bus address, Bus)."""
    xvfb, display = start_xvfb(screen)
    processes.append(xvfb)
    bus_proc, address = start_bus(folder)
    processes.append(bus_proc)
    return display, address, Bus(address)


def end_run(processes, folder, probe=None, proxy=None, site=None):
    """Every end-to-end run's tail: the window closed through the probe (an
    ended program answers nothing, which is fine), the proxy (a listener, or a
    list of them) and the fake site stopped, then stop_all. A listener is shut
    down before it is closed: close() alone leaves a thread blocked in accept()
    that takes the next connection, and one taken while the interpreter exits
    starts a thread then, which crashes it."""
    if probe is not None:
        try:
            probe("Close", None, None)
        except GLib.Error:
            pass
    for listener in proxy if isinstance(proxy, list) else [proxy] if proxy is not None else []:
        try:
            listener.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        listener.close()
    if site is not None:
        site.shutdown()
    stop_all(processes, folder)


def report():
    if failures:
        print("%d check(s) failed" % len(failures))
        return 1
    return 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--triple", required=True, help="the synthetic-triple program")
    parser.add_argument("--no-local-detection", action="store_true", help="leave the detection round out")
    parser.add_argument("--panels", action="store_true",
                        help="a run of its own: the space view's panels and every section's controls at several "
                             "window sizes")
    parser.add_argument("--feed-layers", action="store_true",
                        help="a run of its own: the feed engine fetches a CME and an aurora grid from the fake, "
                             "drawn in the space view")
    args = parser.parse_args()
    os.makedirs(args.out, exist_ok=True)

    folder = tempfile.mkdtemp(prefix="corvane-e2e-")
    processes = []
    probe = proxy = site = None
    try:
        make_certificates(folder)
        if args.feed_layers:
            FEEDS.update(feed_documents(int(time.time())))
        else:
            # A fresh SDO triple, five minutes old, for the local detection round.
            triple = os.path.join(folder, "triple")
            subprocess.run([args.triple, triple, str(int(time.time()) - 300), "1024"], check=True)
            for path, name in SYNOPTIC_FILES.items():
                with open(os.path.join(triple, name), "rb") as f:
                    SYNOPTIC[path] = f.read()
        site = start_site(folder)
        proxy = start_proxy(site.server_address[1])
        xvfb, display = start_xvfb("1920x1200" if args.panels else "1400x1000")
        processes.append(xvfb)
        processes.append(start_iconifier(display))
        bus_proc, address = start_bus(folder)
        processes.append(bus_proc)
        bus = Bus(address)
        notifier = subprocess.Popen(["/usr/bin/python3", "-m", "dbusmock", "--template", "notification_daemon"],
                                    env=dict(os.environ, DBUS_SESSION_BUS_ADDRESS=address),
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        processes.append(notifier)

        settings = service_settings(folder, site, proxy)
        if args.feed_layers:
            # The NOAA SWPC and DONKI rows ask the fake.
            settings["feeds"] = {"swpc_base": "https://" + SERVICE_HOST, "donki_base": "https://" + SERVICE_HOST}
        elif not args.no_local_detection:
            settings["coronal"]["round_spacing_ms"] = 2000
        settings_file = os.path.join(folder, "settings.json")
        with open(settings_file, "w") as f:
            json.dump(settings, f)

        data_home = os.path.join(folder, "data")
        # FIFOs in place of the two stored files must not stall start-up.
        app_data = os.path.join(data_home, "com.corvane.desktop.prototype")
        os.makedirs(app_data)
        for name in ("solar-notifications-v1.json", "solar-cache-v2.json") if not args.feed_layers else ():
            os.mkfifo(os.path.join(app_data, name))
        env = program_env(display, address, folder, data_home)
        log = open(os.path.join(args.out, "program.log"), "w")
        program = subprocess.Popen([args.program, "--settings", settings_file], env=env, stdout=log,
                                   stderr=subprocess.STDOUT)
        processes.append(program)

        client = Probe(bus, program)
        probe, state, evaluate = client.call, client.state, client.evaluate

        wait_for = client.wait_for

        if not wait_for(lambda: "com.corvane.DesktopProbe" in bus.names(), "the program starts and sets up"):
            return 1
        if args.feed_layers:
            show_feed_layers(args.out, probe, evaluate, wait_for, state)
            return report()
        if args.panels:
            show_panels(args.out, probe, evaluate, wait_for, state, display)
            return report()
        # The update check asks the fake service over HTTPS and offers 0.6.38.
        wait_for(lambda: any(d["title"] == "Update Corvane Desktop" and d.get("text") ==
                             "Corvane Desktop 0.6.38 is available. You have 0.6.37. Open the download page?"
                             for d in state()["dialogs"]), "the update box offers the newer release")
        probe("Dismiss", None, None)
        wait_for(lambda: state()["dialogs"] == [], "No closes the update box")
        # On a loaded machine the first allocation can come after the dialog closes.
        wait_for(lambda: (lambda v: (v["width"], v["height"]) == (1200, 800))(state()["views"]["main"]),
                 "the section view is laid out")
        s = state()
        check(s["title"] == "Corvane Desktop", "window title is Corvane Desktop")
        check(s["visible"] and s["width"] == 1200 and s["height"] > 800, "window shown 1200 wide with its menu bar")
        check((s["views"]["main"]["width"], s["views"]["main"]["height"]) == (1200, 800),
              "the section view gets the full 1200 x 800: %s" % s["views"]["main"])
        check(s["icon"] == [32, 32], "the window has the application icon")
        check(s["views"]["main"]["visible"], "main is visible")
        check(all(not s["views"][l]["visible"] for l in ("mining", "pulse", "notifications")),
              "the three local views are hidden")
        check(s["views"]["main"]["url"] == "https://%s/" % SERVICE_HOST, "main shows the service base URL")
        wait_for(lambda: evaluate("main", "return document.title") == SITE_TITLE, "main shows the fake website")
        check(evaluate("main", "return window.cvDesktopChat === true") is True, "the chat flag is set on the website")
        check("cv_passkey_session" not in evaluate("main", "return document.cookie"), "the session cookie is HttpOnly")
        jar = json.loads(probe("Cookies", GLib.Variant("(ss)", ("main", "https://%s/" % SERVICE_HOST)))[0])
        check({"name": "cv_passkey_session", "value": SESSION_TOKEN, "httpOnly": True} in jar,
              "the shell reads the website's HttpOnly session cookie")
        local_jar = json.loads(probe("Cookies", GLib.Variant("(ss)", ("mining", "https://%s/" % SERVICE_HOST)))[0])
        check(local_jar == [], "the local views keep their own cookies")

        # The presence heartbeat: the badge in main shows the fake's counts,
        # and the signed-in copy sends its session along.
        wait_for(lambda: evaluate("main", "return document.getElementById('cv-desktop-stats')?.textContent ?? null")
                 == "Online: 7  \u00b7  Mining: 2", "the presence badge in main shows the fake's counts")
        # Beats sent before the website set its cookie go without; the next ones carry it.
        wait_for(lambda: bool(PRESENCE) and PRESENCE[-1][0] == "cv_passkey_session=" + SESSION_TOKEN, "the heartbeat carries the session cookie")
        last = PRESENCE[-1]
        body = json.loads(last[1])
        check(list(body) == ["instance", "mining"] and len(body["instance"]) == 32 and body["mining"] is False,
              "the heartbeat body is the instance and the mining flag: %s" % last[1])
        # The session gate: pulse_access from the Pulse page resolves with the
        # service's access reply.
        # On a loaded machine the Pulse view may still be loading its page.
        wait_for(lambda: evaluate("pulse", "return typeof cvInvoke === 'function'") is True,
                 "the Pulse view has its command bridge")
        access = evaluate("pulse", "return await cvInvoke('pulse_access', {})")
        check(access == ACCESS_REPLY, "pulse_access resolves with the fake's reply: %s" % access)
        # A space-view command in the unlocked Pulse view: the fake's JPEG as a data URL.
        image = evaluate("pulse", "return await cvInvoke('solar_image', {channel: 'hmi'})")
        check(isinstance(image, dict) and image.get("image") == "data:image/jpeg;base64," +
              base64.b64encode(HMI_JPEG).decode() and image.get("channel") == "hmi",
              "solar_image resolves with the fake's JPEG as a data URL: %s" % str(image)[:200])
        # A hidden view may still be loading its page; storage is refused until the local origin is in.
        for label in ("mining", "notifications", "pulse"):
            wait_for(lambda label=label: evaluate(label, "return location.protocol === 'corvane:' && "
                                                         "document.readyState === 'complete'") is True,
                     "%s has loaded its local page" % label)
        wait_for(lambda: evaluate("mining", "localStorage.setItem('cv-e2e', 'shared'); return true") is True,
                 "mining writes its storage")
        # Storage reaches the other views' processes shortly after the write.
        wait_for(lambda: evaluate("notifications", "return localStorage.getItem('cv-e2e')") == "shared",
                 "mining and notifications share their storage", seconds=10)
        check(evaluate("pulse", "return localStorage.getItem('cv-e2e')") is None, "pulse keeps its own storage")
        check(evaluate("main", "return document.getElementById('auth-zentapay').style.display") == "none",
              "the old sign-in element is hidden")

        csp = evaluate("mining", "const r = await fetch('corvane://localhost/index.html');"
                                 "return [r.headers.get('content-security-policy'), r.headers.get('content-type')]")
        check(csp[0] is not None and csp[0].startswith("default-src 'self'; script-src 'self'; style-src 'self'")
              and "https://" + SERVICE_HOST in csp[0] and "base-uri 'none'" in csp[0],
              "local pages carry the content-security policy header: %s" % csp[0])
        check(csp[1] == "text/html; charset=utf-8", "local pages carry their MIME type")
        check(evaluate("pulse", "return window.cvPulseVisible") is False, "the Pulse page gets its init script")
        store = evaluate("notifications", "return await cvInvoke('notifications_state', {})")
        check(store["history"] == [] and all(v is True for k, v in store["settings"].items()
                                             if isinstance(v, bool)),
              "a FIFO in place of the store gives the default store: %s" % store)
        check(stat.S_ISFIFO(os.stat(os.path.join(app_data, "solar-notifications-v1.json")).st_mode),
              "the FIFO is left in place, not kept aside")
        # Local detection, once the FIFO has been checked (the first notification
        # baseline of a detection saves the store over it): the Pulse view shown
        # and solar_state with active true open the feed gate; the thread
        # "coronal-local" fetches the triple from the fake, runs the three tools
        # and publishes "holesLocal".
        if not args.no_local_detection:
            SYNOPTIC_OPEN.set()
            probe("Menu", GLib.Variant("(s)", ("pulse",)), None)
            wait_for(lambda: state()["views"]["pulse"]["visible"], "the menu's Pulse item shows it")
            holes = []

            def local_holes():
                reply = evaluate("pulse", "return await cvInvoke('solar_state', {active: true})")
                entry = reply.get("feeds", {}).get("holesLocal") or {}
                holes[:] = entry.get("data") or []
                return len(holes) > 0

            wait_for(local_holes, "solar_state carries the locally detected holes", seconds=90)
            check(len(holes) == 2 and all(h["id"].startswith("CV-CH-") and h["classification"] == "inferred"
                                          for h in holes),
                  "both planted holes are rows of holesLocal: %s" % [h.get("id") for h in holes])
            probe("Menu", GLib.Variant("(s)", ("site",)), None)
            wait_for(lambda: state()["views"]["main"]["visible"], "the menu's site item shows main again")

        # The tray item and its menu on the private bus.
        item = [n for n in bus.names() if n.startswith("org.kde.StatusNotifierItem-")]
        check(len(item) == 1, "the tray item is on the bus")
        item = item[0]
        props = bus.call(item, "/StatusNotifierItem", "org.freedesktop.DBus.Properties", "GetAll",
                         GLib.Variant("(s)", ("org.kde.StatusNotifierItem",)), "(a{sv})")[0]
        check(props["Id"] == "cv-miner", "the tray item's id is cv-miner")
        check(props["IconPixmap"][0][0] == 32 and props["IconPixmap"][0][1] == 32, "the tray icon is 32 x 32")
        wait_for(lambda: bus.call(item, "/StatusNotifierItem", "org.freedesktop.DBus.Properties", "Get",
                                  GLib.Variant("(ss)", ("org.kde.StatusNotifierItem", "ToolTip")), "(v)")[0][2]
                 == "Corvane \u00b7 mining stopped", "the tooltip says mining stopped within a second")
        layout = bus.call(item, props["Menu"], "com.canonical.dbusmenu", "GetLayout",
                          GLib.Variant("(iias)", (0, -1, [])), "(u(ia{sv}av))")[1]
        entries = [(child[0], child[1].get("label")) for child in layout[2]]
        labels = [label for _, label in entries]
        check(labels == ["Open Corvane", "Open CV Pulse", "Mining", "Notifications", "Quit Corvane"],
              "the tray menu has its five items: %s" % labels)
        menu_id = dict((label, i) for i, label in entries)

        def click(label):
            bus.call(item, props["Menu"], "com.canonical.dbusmenu", "Event",
                     GLib.Variant("(isvu)", (menu_id[label], "clicked", GLib.Variant("s", ""), 0)), None)

        click("Mining")
        wait_for(lambda: state()["views"]["mining"]["visible"] and not state()["views"]["main"]["visible"],
                 "the tray's Mining item shows the mining section")
        # Its picture shows the program's answer, not the page's loading text.
        wait_for(lambda: evaluate("mining", "return document.getElementById('gpu').textContent") != "Checking NVIDIA GPU\u2026",
                 "the mining page shows the program's first state")
        time.sleep(0.5)
        shot = os.path.join(args.out, "desktop-mining-section.png")
        probe("Screenshot", GLib.Variant("(s)", (shot,)), None)
        check(os.path.getsize(shot) > 1000, "a screenshot of the mining section was written")

        # The Pulse section: its page opens once the session gate confirms the
        # fake's session, and draws its Earth with WebGL.
        click("Open CV Pulse")
        wait_for(lambda: state()["views"]["pulse"]["visible"], "the tray's Open CV Pulse item shows the Pulse section")
        wait_for(lambda: evaluate("pulse", PULSE_UNLOCKED) is True, "the Pulse page unlocks against the fake service")
        wait_for(lambda: evaluate("pulse", PULSE_RENDERS).endswith(PULSE_RENDERS_TEXT),
                 "the Pulse page renders its Earth", seconds=40)
        # Its names at rest (the Earth held still by reduced motion): none over
        # another, none under a card.
        evaluate("pulse", "const m = document.getElementById('motion'); if (!m.checked) m.click(); return true")
        wait_for(names_at_rest(evaluate), "the Earth's names come to rest", seconds=30)
        named = evaluate("pulse", PULSE_NAMES)
        check(len(named["labels"]) > 5 and not name_faults(named),
              "no drawn name of the Earth overlaps another or stands under a card: %s of %s"
              % (name_faults(named), [n["name"] for n in named["labels"]]))
        shot = os.path.join(args.out, "desktop-pulse-section.png")
        probe("Screenshot", GLib.Variant("(s)", (shot,)), None)
        check(os.path.getsize(shot) > 1000, "a screenshot of the Pulse section was written")
        evaluate("pulse", "document.getElementById('motion').click(); return true")

        # The space view: wheel steps on the globe past the Pulse range open it
        # at its overview of the Sun and the Earth, drawn by the real view.
        evaluate("pulse", ZOOM_TO_SPACE)

        def space_camera():
            return evaluate("pulse", SPACE_CAMERA)
        wait_for(lambda: space_camera().get("blend") == 1, "the wheel opens the space view", seconds=60)
        view_camera = space_camera()
        check(view_camera.get("space") is True and view_camera.get("focus") == "overview",
              "the space view opens at the overview: %s" % view_camera)
        # Settled: the drawn bodies no longer move; then they stand clear of every panel.
        wait_for(bodies_at_rest(evaluate), "the overview's bodies come to rest", seconds=60)
        faults = bodies_clear(evaluate("pulse", SPACE_BODIES), evaluate("pulse", SPACE_OVERLAYS))
        check(not faults, "after the wheel, the Sun and the Earth stand clear of the panels: %s" % faults)
        time.sleep(2.0)
        shot = os.path.join(args.out, "space-view.png")
        probe("Screenshot", GLib.Variant("(s)", (shot,)), None)
        # The educational overview keeps the Sun left of the Earth, where the page says it draws it.
        at = evaluate("pulse", SPACE_BODIES).get("sun") or {"x": 512, "y": 400, "r": 40}
        x, y, half = int(at["x"]), int(at["y"]), max(4, int(0.6 * at["r"]))
        sun = lit_share(shot, (x - half, y - half, x + half, y + half))
        sky = lit_share(shot, (x - half, max(0, y - int(at["r"]) - 20 - 2 * half), x + half, max(2 * half, y - int(at["r"]) - 20)))
        check(at["x"] < (evaluate("pulse", SPACE_BODIES).get("earth") or {}).get("x", 0), "the Sun stands left of the Earth: %s" % at)
        check(sun > 0.08 and sky < 0.005, "the Sun's region of the picture is lit (%.3f lit, sky %.3f)" % (sun, sky))
        # Wheeling in on the overview stops before the Sun or the Earth would
        # leave the part of the window the panels leave free.
        evaluate("pulse", WHEEL_IN)
        wait_for(bodies_at_rest(evaluate), "the overview's bodies come to rest after wheeling in", seconds=60)
        closer = evaluate("pulse", SPACE_BODIES)
        faults = bodies_clear(closer, evaluate("pulse", SPACE_OVERLAYS))
        check(not faults, "after 60 steps in, the Sun and the Earth stand clear of the panels: %s" % faults)
        check(closer["sun"]["r"] > at["r"], "the wheel brought the Sun nearer: %s from %s" % (closer["sun"], at))
        chosen = evaluate("pulse", SPACE_CHOSEN)
        check(chosen == ["overview"] and space_camera().get("focus") == "overview",
              "after wheeling in the overview stays chosen: %s" % chosen)
        time.sleep(1.0)
        shot = os.path.join(args.out, "space-view-wheeled-in.png")
        probe("Screenshot", GLib.Variant("(s)", (shot,)), None)
        # Physical proportions at Saturn with the stars, the boundaries and the
        # Milky Way: the planet's model replaces its sphere.
        set_controls = ("const set = (id, v) => { const e = document.getElementById(id);"
                        " if (typeof v === 'boolean') e.checked = v; else e.value = v;"
                        " e.dispatchEvent(new Event('change', {bubbles: true})); };")
        evaluate("pulse", set_controls + "set('space-boundaries', true); set('space-milkyway', true);"
                          " set('space-scale', 'physical'); set('space-body', 'saturn'); return true")

        def page_data(name):
            return evaluate("pulse", "return JSON.parse(document.getElementById('space').dataset.%s || '{}')" % name)
        wait_for(lambda: space_camera().get("focus") == "saturn", "the camera travels to Saturn", seconds=60)
        wait_for(lambda: page_data("system").get("models") == 1, "Saturn's model is loaded (one model held)",
                 seconds=60)
        wait_for(lambda: page_data("sky") == {"stars": True, "boundaries": True, "milkyWay": True},
                 "stars, boundaries and the Milky Way are drawn in physical mode")
        check(page_data("system").get("physical") is True, "the scene is in physical proportions")
        time.sleep(4.0)
        shot = os.path.join(args.out, "space-true-scale.png")
        probe("Screenshot", GLib.Variant("(s)", (shot,)), None)
        check(os.path.getsize(shot) > 1000, "a screenshot of Saturn at true scale was written")
        # Venus and Mercury wear the maps the build draws; WebKit takes them as it takes the others.
        for held, body in ((2, "venus"), (3, "mercury")):
            evaluate("pulse", set_controls + "set('space-body', '%s'); return true" % body)
            wait_for(lambda: space_camera().get("focus") == body, "the camera travels to %s" % body, seconds=60)
            wait_for(lambda: page_data("system").get("models") == held, "%s's model is loaded" % body, seconds=60)
            time.sleep(3.0)
            probe("Screenshot", GLib.Variant("(s)", (os.path.join(args.out, "space-%s.png" % body),)), None)
        # The star search answers from the bundled Hipparcos rows, in physical proportions.
        evaluate("pulse", "document.querySelector('#space-star-search input').value = 'HIP 32349';"
                          " document.querySelector('#space-star-search button').click(); return true")
        wait_for(lambda: evaluate("pulse", "return document.getElementById('space-load-status').textContent")
                 == "HIP 32349 · V magnitude -1.44 · Canis Major. Catalogue position with linear proper motion;"
                    " no parallax or aberration correction.", "the star search finds Sirius")
        evaluate("pulse", set_controls + "set('space-body', 'earth'); set('space-scale', 'educational');"
                          " set('space-boundaries', false); return true")
        wait_for(lambda: page_data("system").get("physical") is False, "the scene returns to the educational scale")
        replay_storms(evaluate, wait_for, set_controls)
        evaluate("pulse", "window.dispatchEvent(new CustomEvent('cv-solar-camera', {detail: 'pulse'})); return true")
        wait_for(lambda: space_camera().get("space") is False, "Back to Pulse leaves the space view")

        # The mended fault: a local view does not leave the local origin.
        evaluate("mining", "location.href = 'https://%s/'; return true" % SERVICE_HOST)
        time.sleep(1.0)
        check(state()["views"]["mining"]["url"] == "corvane://localhost/index.html",
              "the mining view cannot navigate away from the local origin")

        check(evaluate("mining", "return window.open('corvane://localhost/pulse/index.html') === null") is True,
              "the mining page cannot open a new window")
        check(len(state()["dialogs"]) == 0, "no window was opened")
        evaluate("main", "location.href = 'https://elsewhere.test/'; return true")
        time.sleep(1.0)
        check(state()["views"]["main"]["url"] == "https://%s/" % SERVICE_HOST,
              "main does not navigate off the service's origin")

        # A page command reaches the dispatcher; open_website switches the section.
        check(evaluate("mining", "return await cvInvoke('open_website', {})") is None,
              "open_website from the mining page resolves")
        s = state()
        check(s["views"]["main"]["visible"] and not s["views"]["mining"]["visible"], "open_website shows main")
        refused = evaluate("pulse", "try { await cvInvoke('start_mining', {}); return 'ran' } catch (e) { return e }")
        check(refused == "command not allowed", "a command from the wrong view is refused (%s)" % refused)
        forged = evaluate("mining", "try { return await window.webkit.messageHandlers.cvBridge.postMessage("
                                    "JSON.stringify({token: 'x', cmd: 'open_website', args: {}})) }"
                                    " catch (e) { return String(e.message || e) }")
        check(forged == "Command refused", "a message without the view's token is refused (%s)" % forged)

        # A page that defines Object.prototype.toJSON sees every object the
        # bridge serialises, but never one that holds its token; a message it
        # forges with what it saw is refused.
        leak = evaluate("mining", "const seen = [];"
                        "Object.prototype.toJSON = function () { seen.push(this);"
                        " return this };"
                        "let answer; try { answer = await cvInvoke('open_website', {}) }"
                        " catch (e) { answer = 'rejected: ' + e }"
                        "delete Object.prototype.toJSON;"
                        "const tokens = seen.filter(o => o && typeof o.token === 'string').map(o => o.token);"
                        "let forged; try { forged = await window.webkit.messageHandlers.cvBridge.postMessage("
                        "JSON.stringify({token: tokens[0] || '', cmd: 'open_website', args: {}})) }"
                        " catch (e) { forged = String(e.message || e) }"
                        "return {answer: answer === null ? 'null' : String(answer), seen: seen.length,"
                        " tokens: tokens.length, forged: forged}")
        check(leak["answer"] == "null", "cvInvoke still works under a page's toJSON (%s)" % leak["answer"])
        check(leak["seen"] >= 1 and leak["tokens"] == 0,
              "the page's toJSON never sees the bridge token (%d objects seen)" % leak["seen"])
        check(leak["forged"] == "Command refused", "a message forged under the page's toJSON is refused (%s)"
              % leak["forged"])

        # Many calls at once, answered on task and blocking threads: every
        # reply is answered and released on the main thread (the test build
        # ends the program on a WebKit object released anywhere else).
        # Both commands ask the fake service about the session first, which
        # on a loaded machine takes longer than one probe call's usual limit.
        calls = 3000
        try:
            flood = evaluate("pulse", "const r = await Promise.all(Array.from({length: %d}, (_, i) =>"
                                      " cvInvoke(i %% 2 ? 'solar_state' : 'solar_image',"
                                      " i %% 2 ? {active: false} : {channel: 'aia'}).then(() => 1, () => 1)));"
                                      " return r.length" % calls, timeout=120000)
        except GLib.Error as e:
            flood = e.message
        check(flood == calls, "%d concurrent page calls are all answered (%s)" % (calls, flood))
        check(program.poll() is None, "no reply was released off the main thread during the calls")

        # The window menu: sections, chat on the website, the error log box.
        probe("Menu", GLib.Variant("(s)", ("notifications",)), None)
        wait_for(lambda: state()["views"]["notifications"]["visible"], "the menu's Notifications item shows it")
        wheel_scrolls(display, probe, evaluate, wait_for, state, "notifications", "notifications")
        probe("Menu", GLib.Variant("(s)", ("chat",)), None)
        wait_for(lambda: state()["views"]["main"]["visible"] and evaluate("main", "return window.chatOpened") == 1,
                 "the menu's Chat item shows main and opens the website's chat")
        probe("Menu", GLib.Variant("(s)", ("errors",)), None)
        wait_for(lambda: any(d["title"] == "Mining error log" and d.get("text") == "No mining events recorded."
                             for d in state()["dialogs"]), "the menu's Error log item opens its box")
        probe("Menu", GLib.Variant("(s)", ("info",)), None)
        wait_for(lambda: any(d["title"] == "About Corvane Desktop" and d.get("text", "").startswith(
            "Corvane Desktop\nVersion 0.6.37 \u00b7 Linux x64") for d in state()["dialogs"]),
            "the menu's About item opens its box")
        check(state()["views"]["main"]["visible"], "the boxes leave the section alone")
        probe("Dismiss", None, None)
        wait_for(lambda: state()["dialogs"] == [], "the boxes close")

        # No tray host on this bus yet: close minimises the window, which
        # stays on the taskbar; the process runs on.
        check(state().get("tray_host") is False, "no watcher on the bus: no tray host")
        probe("Close", None, None)
        wait_for(lambda: state()["minimised"], "without a tray host close minimises the window")
        probe("Sync", None, None)
        check(state()["visible"], "and leaves it on the taskbar, not hidden")
        check(program.poll() is None, "the process runs on after close")
        bus.call(item, "/StatusNotifierItem", "org.kde.StatusNotifierItem", "Activate",
                 GLib.Variant("(ii)", (0, 0)), None)
        wait_for(lambda: state()["visible"] and not state()["minimised"], "Activate restores the minimised window")

        # A tray host appears: close hides the window to the tray; the process
        # runs on; the tray brings it back.
        watcher = start_watcher(address, "--host")
        processes.append(watcher)
        wait_for(lambda: state()["tray_host"], "the watcher with its host is seen")
        probe("Close", None, None)
        wait_for(lambda: not state()["visible"], "with a tray host close hides the window")
        probe("Sync", None, None)
        check(program.poll() is None, "the process runs on after close")
        bus.call(item, "/StatusNotifierItem", "org.kde.StatusNotifierItem", "Activate",
                 GLib.Variant("(ii)", (0, 0)), None)
        wait_for(lambda: state()["visible"], "Activate on the tray item shows the window")
        check(state()["views"]["main"]["visible"], "the window comes back on the section shown last")

        # The tray host goes away while the window is hidden: the window comes
        # back. A new host for the rest of the run.
        probe("Close", None, None)
        wait_for(lambda: not state()["visible"], "close hides the window to the tray again")
        watcher.kill()
        watcher.wait()
        wait_for(lambda: state()["visible"] and not state()["minimised"] and not state()["tray_host"],
                 "the hidden window is shown again when the tray host goes away")
        watcher = start_watcher(address, "--host")
        processes.append(watcher)
        wait_for(lambda: state()["tray_host"], "a new watcher with its host is seen")

        # A notice reaches the desktop; a click on it brings the hidden window
        # back on Pulse with the notice's target.
        wait_for(lambda: evaluate("notifications", "return document.getElementById('status').textContent") ==
                 "Your notification preferences are saved on this computer.", "the notifications page has loaded")
        wait_for(lambda: NOTIFICATIONS[0] in bus.names(), "the fake notification server is on the bus")
        # The Pulse page clears the global once it has handled the target, so
        # every value set and every event is recorded as it happens.
        evaluate("pulse", "window.e2eTargets = []; window.e2eSets = []; let held = window.cvNotificationTarget; "
                          "Object.defineProperty(window, 'cvNotificationTarget', {configurable: true, "
                          "get: () => held, set: (v) => { window.e2eSets.push(v); held = v; }}); "
                          "window.addEventListener('cv-notification-target', (e) => window.e2eTargets.push(e.detail)); "
                          "return true")
        target = {"g": 3, "kind": "storm"}
        notice = {"id": "storm:1766275200:3", "category": "storm", "title": "Observed geomagnetic storm A & <B>",
                  "body": "e2e", "observed_at": 1766275200, "target": target}
        probe("RaiseNotice", GLib.Variant("(s)", (json.dumps(notice),)), None)

        def notify_calls():
            calls = bus.call(*NOTIFICATIONS, "org.freedesktop.DBus.Mock", "GetCalls", None, "(a(tsav))")[0]
            return [c for c in calls if c[1] == "Notify"]
        wait_for(lambda: len(notify_calls()) == 1, "the notice is sent to the notification server")
        sent = notify_calls()[0][2] if notify_calls() else [None] * 8
        check(sent[0] == "Corvane Desktop" and sent[3] == notice["title"], "Notify carries the app name and title")
        wait_for(lambda: evaluate("notifications", "return (await cvInvoke('notifications_state', {}))"
                                                   ".history.at(-1).delivery") == "Submitted to the desktop",
                 "the history records the delivery")
        probe("Close", None, None)
        wait_for(lambda: not state()["visible"], "close hides the window before the click")
        bus.call(*NOTIFICATIONS, "org.freedesktop.DBus.Mock", "EmitSignal",
                 GLib.Variant("(sssav)", (NOTIFICATIONS[0], "ActionInvoked", "us",
                                          [GLib.Variant("u", 1), GLib.Variant("s", "default")])), None)
        wait_for(lambda: state()["visible"] and state()["views"]["pulse"]["visible"],
                 "a click on the notice shows the window on Pulse")
        check(evaluate("pulse", "return window.e2eSets[0]") == target, "the Pulse page gets cvNotificationTarget")
        check(evaluate("pulse", "return window.e2eTargets") == [target], "and one cv-notification-target event")

        try:
            click("Quit Corvane")
        except GLib.Error as e:  # the process may end before its reply leaves
            print("note: exit click: %s" % e.message)
        code = exit_status(program, 15)
        check(code == 0, "tray-exit ends the process with code 0 (%s)" % code)
    finally:
        end_run(processes, folder, probe, proxy, site)
    return report()


if __name__ == "__main__":
    sys.exit(main())
