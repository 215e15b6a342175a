#!/usr/bin/python3
"""The idle program: the test build under Xvfb on a private session bus,
offline (the service and the providers' hosts lead to a closed loopback port),
every section opened once, then left alone. Prints the processor time that the
program and all its processes (the web views' processes too) take over the
measured window, as % of one core, and who wakes: the busiest processes and
threads with their voluntary wake-ups per second.
    idle_bench.py --program PATH [--seconds 60] [--settle 10]"""
import argparse
import json
import os
import shutil
import socket
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "src", "main", "e2e"))
import desktop_e2e_test as e2e  # noqa: E402  (Xvfb, the private bus and the probe)

from gi.repository import GLib  # noqa: E402

TICKS = os.sysconf("SC_CLK_TCK")
SECTIONS = ("miner", "pulse", "notifications", "site")  # the window comes to rest on the website


def closed_port():
    """A loopback port nobody listens on: connections are refused at once."""
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def offline_settings(folder, port):
    dead = "https://" + e2e.SERVICE_HOST
    return {
        "service": {"base_url": dead},
        "http": {"connect_to": ["%s:443:127.0.0.1:%d" % (e2e.SERVICE_HOST, port)]},
        "shell": {"test_web_proxy": "http://127.0.0.1:%d" % port},
        "space": {"sdo_latest_base": dead + e2e.SDO_LATEST},
        "coronal": {"jsoc_base": dead},
        "feeds": {"swpc_base": dead, "donki_base": dead},
    }


def descendants(root):
    """root and every process below it."""
    children = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open("/proc/%s/stat" % entry) as f:
                    fields = f.read().rsplit(")", 1)[1].split()
                children.setdefault(int(fields[1]), []).append(int(entry))
            except OSError:
                pass
    found, todo = [], [root]
    while todo:
        pid = todo.pop()
        found.append(pid)
        todo.extend(children.get(pid, []))
    return found


def read_stat(path):
    with open(path + "/stat") as f:
        head, rest = f.read().rsplit(")", 1)
    fields = rest.split()
    name = head.split("(", 1)[1]
    wakes = 0
    with open(path + "/status") as f:
        for line in f:
            if line.startswith("voluntary_ctxt_switches:"):
                wakes = int(line.split()[1])
    return name, int(fields[11]) + int(fields[12]), wakes


def snapshot(root):
    """{(pid, tid): (process name, thread name, cpu ticks, wake-ups)}"""
    seen = {}
    for pid in descendants(root):
        try:
            process = read_stat("/proc/%d" % pid)[0]
            for tid in os.listdir("/proc/%d/task" % pid):
                name, ticks, wakes = read_stat("/proc/%d/task/%s" % (pid, tid))
                seen[(pid, int(tid))] = (process, name, ticks, wakes)
        except OSError:
            pass
    return seen


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--seconds", type=float, default=60)
    parser.add_argument("--settle", type=float, default=10)
    parser.add_argument("--json", help="also write the figures here")
    args = parser.parse_args()
    folder = tempfile.mkdtemp(prefix="corvane-idle-")
    processes = []
    try:
        xvfb, display = e2e.start_xvfb()
        processes.append(xvfb)
        bus_proc, address = e2e.start_bus(folder)
        processes.append(bus_proc)
        bus = e2e.Bus(address)
        settings_file = os.path.join(folder, "settings.json")
        with open(settings_file, "w") as f:
            json.dump(offline_settings(folder, closed_port()), f)
        data_home = os.path.join(folder, "data")
        os.makedirs(data_home)
        env = e2e.program_env(display, address, folder, data_home)
        log = open(os.path.join(folder, "program.log"), "w")
        program = e2e.subprocess.Popen([args.program, "--settings", settings_file], env=env, stdout=log,
                                       stderr=e2e.subprocess.STDOUT)
        processes.append(program)
        client = e2e.Probe(bus, program)
        if not client.until(lambda: "com.corvane.DesktopProbe" in bus.names(), 60):
            print("the program did not start", file=sys.stderr)
            return 1
        for section in SECTIONS:
            client.call("Dismiss", None, None)
            client.call("Menu", GLib.Variant("(s)", (section,)), None)
            time.sleep(3)
        client.call("Dismiss", None, None)
        time.sleep(args.settle)

        before, t0 = snapshot(program.pid), time.monotonic()
        time.sleep(args.seconds)
        after, t1 = snapshot(program.pid), time.monotonic()
        if program.poll() is not None:
            print("the program ended while measured", file=sys.stderr)
            return 1
        span = t1 - t0
        per_thread = []
        for key, (process, name, ticks, wakes) in after.items():
            _, _, ticks0, wakes0 = before.get(key, (process, name, 0, 0))
            per_thread.append((key, process, name, (ticks - ticks0) / TICKS / span * 100, (wakes - wakes0) / span))
        per_process = {}
        for (pid, _), process, _, cpu, wakes in per_thread:
            total = per_process.setdefault(pid, [process, 0.0, 0.0])
            total[1] += cpu
            total[2] += wakes
        total_cpu = sum(p[1] for p in per_process.values())
        print("idle %.0f s, %d processes: %.2f %% of a core" % (span, len(per_process), total_cpu))
        for pid, (process, cpu, wakes) in sorted(per_process.items(), key=lambda kv: -kv[1][1]):
            print("  process %-22s %6.2f %%  %7.1f wake-ups/s" % (process, cpu, wakes))
        print("  busiest threads (wake-ups/s):")
        for (pid, tid), process, name, cpu, wakes in sorted(per_thread, key=lambda t: -t[4])[:12]:
            print("    %-22s %-18s %6.2f %%  %7.1f" % (process, name, cpu, wakes))
        if args.json:
            with open(args.json, "w") as f:
                json.dump({"seconds": span, "percent": total_cpu,
                           "processes": [{"name": p[0], "percent": p[1], "wakeups": p[2]} for p in per_process.values()]},
                          f)
        return 0
    finally:
        for p in reversed(processes):
            if p.poll() is None:
                p.kill()
                p.wait()
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
