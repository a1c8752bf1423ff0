"""Timing programs by what the screen shows, for the benchmarks that put the game beside a peer.

Each program runs under Xvfb, started by screen_watch, which sees from outside when the
program's first window is mapped and when the screen first shows what it shows once the
program has settled. Programs are compared in interleaved rounds (the order alternating
from round to round) on pinned CPUs: the display server on one, the watcher on another,
the programs measured on the same pair of their own. Each figure is the median over the
rounds; a ratio is the median of the rounds' own ratios."""

import os
import shutil
import statistics
import subprocess
import tempfile
import time

# Counted from the last CPU down, clear of the first ones that builds and the desktop favour.
# The programs measured get `programs` CPUs of their own (two unless said).
def cpu_plan(programs=2):
    cpus = sorted(os.sched_getaffinity(0))
    if len(cpus) < programs + 2:
        return None
    return {"server": str(cpus[-1]), "watcher": str(cpus[-2]),
            "program": ",".join(str(c) for c in cpus[-2 - programs:-2])}


class Display:
    """An Xvfb display of its own, optionally with Openbox managing its windows."""

    def __init__(self, cpus, window_manager=False, size="1024x768x24"):
        self.cpus = cpus
        self.window_manager = window_manager
        self.size = size

    def __enter__(self):
        self.runtime = tempfile.mkdtemp(prefix="tavelo-bench-")
        os.chmod(self.runtime, 0o700)
        read, write = os.pipe()
        pin = ["taskset", "-c", self.cpus["server"]] if self.cpus else []
        self.server = subprocess.Popen(pin + ["Xvfb", "-displayfd", str(write), "-screen", "0", self.size,
                                              "-nolisten", "tcp"],
                                       pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read) as f:
            self.name = ":" + f.readline().strip()
        self.env = dict(os.environ, DISPLAY=self.name, QT_QPA_PLATFORM="xcb", XDG_RUNTIME_DIR=self.runtime)
        self.env.pop("WAYLAND_DISPLAY", None)
        self.manager = None
        if self.window_manager:
            self.manager = subprocess.Popen(["openbox"], env=self.env, stdout=subprocess.DEVNULL,
                                            stderr=subprocess.DEVNULL)
            # Openbox owns the screen once it has selected the root window's redirection.
            for _ in range(500):
                r = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=self.env,
                                   capture_output=True, text=True)
                if "window id" in r.stdout:
                    break
                time.sleep(0.01)
        return self

    def __exit__(self, *exc):
        for proc in (self.manager, self.server):
            if proc:
                proc.kill()
                proc.wait()
        shutil.rmtree(self.runtime, ignore_errors=True)


class Watcher:
    def __init__(self, binary, display, work):
        self.binary = binary
        self.display = display
        self.work = work

    def _run(self, mode, reference, ms, command, region=None):
        cpus = self.display.cpus
        pin = ["taskset", "-c", cpus["watcher"]] if cpus else []
        own = ["--cpus", cpus["program"]] if cpus else []
        if region:
            own += ["--region", "%d,%d,%d,%d" % region]
        r = subprocess.run(pin + [self.binary] + own + [mode, reference, str(ms), "--"] + command,
                           env=self.display.env, capture_output=True, text=True)
        if r.returncode != 0:
            raise RuntimeError("%s: %s" % (" ".join(command), r.stderr.strip()[-400:]))
        return r.stdout.split()

    def settle(self, name, command, quiet_ms=1500):
        """What the screen shows once the program has settled, kept as `name`."""
        reference = os.path.join(self.work, name + ".screen")
        self._run("settle", reference, quiet_ms, command)
        return reference

    def time(self, reference, command, timeout_ms=30000, region=None):
        """(mapped, painted, shown) in milliseconds after the program was started, the
        program's page faults until shown and the most memory it held until then (KiB);
        shown is when the screen, or the `region` (x, y, width, height) of it, is as in
        `reference`."""
        words = self._run("time", reference, timeout_ms, command, region)
        return float(words[1]), float(words[3]), float(words[5]), int(words[7]), int(words[9])


def paired(watcher, programs, rounds, references=None, regions=None):
    """Interleaved rounds over the programs {name: command}: {name: [(mapped, painted, shown, faults, peak), ...]}.
    Each program's settled screen is taken first unless `references` gives it; `regions`
    may name the part of the screen that counts for a program."""
    references = dict(references or {})
    for name, command in programs.items():
        if name not in references:
            references[name] = watcher.settle(name, command)
    regions = regions or {}
    results = {name: [] for name in programs}
    names = list(programs)
    for k in range(rounds):
        for name in (names if k % 2 == 0 else names[::-1]):
            results[name].append(watcher.time(references[name], programs[name], region=regions.get(name)))
    return results


def changed_region(first, second, width=1024):
    """The bounding box (x, y, width, height) of the pixels in which two screens differ."""
    with open(first, "rb") as f:
        a = f.read()
    with open(second, "rb") as f:
        b = f.read()
    stride = width * 4
    rows = [y for y in range(len(a) // stride) if a[y * stride:(y + 1) * stride] != b[y * stride:(y + 1) * stride]]
    if not rows:
        return None
    columns = [x for x in range(width)
               if any(a[y * stride + x * 4:y * stride + x * 4 + 3] != b[y * stride + x * 4:y * stride + x * 4 + 3]
                      for y in rows)]
    return columns[0], rows[0], columns[-1] - columns[0] + 1, rows[-1] - rows[0] + 1


def median(values):
    return statistics.median(values)


def ratio(ours, theirs):
    """The median of the rounds' own ratios."""
    return statistics.median(a / b for a, b in zip(ours, theirs))
