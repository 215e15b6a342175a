"""What the kernel's stat file says of a process or a thread, and the
processes below one: the one reader of /proc/<pid>/stat for the end-to-end
tests and the benchmarks."""
import collections
import os

# The kernel keeps 15 characters of a name.
WEB_PROCESS = "WebKitWebProces"

# The state is one letter ("R", "S", "Z" for a zombie that waits for its reaping, ...).
Stat = collections.namedtuple("Stat", "name state parent ticks", defaults=("", "", 0, 0))


def read(folder):
    """The Stat of /proc/<pid> or /proc/<pid>/task/<tid>: the name, the state,
    the parent's pid and the processor ticks (user and system). OSError once it is
    gone. The name is whatever the program set, brackets and spaces too, so
    the fields are counted from the last ")"."""
    with open(os.path.join(folder, "stat")) as f:
        text = f.read()
    head, _, rest = text.rpartition(")")
    fields = rest.split()
    return Stat(head.partition("(")[2], fields[0], int(fields[1]), int(fields[11]) + int(fields[12]))


def stat(pid):
    """The Stat of a process, or None once it is gone."""
    try:
        return read("/proc/%d" % pid)
    except OSError:
        return None


def table():
    """{pid: Stat} of every process that is there while the list is read."""
    found = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            seen = stat(int(entry))
            if seen is not None:
                found[int(entry)] = seen
    return found


def descendants(root, processes=None):
    """root and every process below it, root first."""
    children = {}
    for pid, seen in (processes if processes is not None else table()).items():
        children.setdefault(seen.parent, []).append(pid)
    found, todo = [], [root]
    while todo:
        pid = todo.pop()
        found.append(pid)
        todo.extend(children.get(pid, []))
    return found


def web_processes(root):
    """The pids of the WebKitWebProcess processes below root."""
    processes = table()
    return {pid for pid in descendants(root, processes)
            if pid != root and processes.get(pid, Stat()).name.startswith(WEB_PROCESS)}
