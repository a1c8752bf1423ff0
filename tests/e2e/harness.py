"""Drives the built game in a real X window: Xvfb for a screen, xdotool for the
player's hands, ImageMagick's import for eyes, and optionally openbox as the window
manager.

A scenario leaves nothing behind, pass or fail: its folders come from
temporary_folder() and go when the script ends, also on a failed assertion, on SIGTERM,
or when it overruns its own deadline (which falls before CTest's TIMEOUT, since CTest
stops a test that overruns with a signal no script can catch)."""

import atexit
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from screen import Screen

TWIPS_PER_PIXEL = 15
GRID = (240, 1240, 2240)
TILE = 1000

# Seconds a scenario may take before it fails on its own; CTest allows 120.
DEADLINE = int(os.environ.get("TAVELO_E2E_DEADLINE", "100"))
# Seconds one awaited event may take: long enough for a machine busy with other builds and
# test runs, or a game built with the sanitizers, and still well inside the deadline.
PATIENCE = 30

_temporary = []


def temporary_folder(prefix="tavelo-e2e-"):
    """A fresh folder, removed with everything in it when the script ends."""
    path = tempfile.mkdtemp(prefix=prefix)
    _temporary.append(path)
    return path


@atexit.register
def _remove_temporary():
    while _temporary:
        shutil.rmtree(_temporary.pop(), ignore_errors=True)


def _stopped(signum, frame):
    raise SystemExit("stopped by signal %d" % signum)  # unwinds the game's with-block first


def _overran(signum, frame):
    raise AssertionError("the scenario took longer than %d s" % DEADLINE)


signal.signal(signal.SIGTERM, _stopped)
signal.signal(signal.SIGALRM, _overran)
signal.alarm(DEADLINE)


def spread(pixels):
    """How far the colours of a region stray from their mean."""
    n = len(pixels)
    mean = [sum(p[k] for p in pixels) / n for k in range(3)]
    return max(max(abs(p[k] - mean[k]) for k in range(3)) for p in pixels)


def mean(pixels):
    n = len(pixels)
    return tuple(sum(p[k] for p in pixels) / n for k in range(3))


class Game:
    """The game running on its own X display."""

    def __init__(self, binary, workdir=None, window_manager=False, args=()):
        self.binary = os.path.abspath(binary)
        self.args = list(args)
        self.workdir = workdir or temporary_folder()
        self.window_manager = window_manager
        self.xvfb = None
        self.wm = None
        self.proc = None
        self.display = None
        self.window = None

    def __enter__(self):
        try:
            self.start_screen()
            self.start_game()
            return self
        except BaseException:
            self.__exit__(*sys.exc_info())  # a half-started game is stopped as well
            raise

    def start_screen(self, size="1024x768"):
        """An Xvfb screen of its own, and the environment that names it."""
        read, write = os.pipe()
        # An X server starts over whenever its last client leaves, and drops whoever connects
        # meanwhile: a window manager or a game that connects just as a probe (xprop, xdotool)
        # leaves would be cut off. -noreset keeps it as it is.
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write), "-screen", "0", size + "x24", "-nolisten", "tcp", "-noreset"],
            pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read) as f:
            self.display = ":" + f.readline().strip()
        # The game's own runtime folder, so that Qt makes none of its own in /tmp.
        env = dict(os.environ, DISPLAY=self.display, QT_QPA_PLATFORM="xcb",
                   XDG_RUNTIME_DIR=temporary_folder("tavelo-runtime-"))
        env.pop("WAYLAND_DISPLAY", None)
        self.env = env
        if self.window_manager:
            self.start_window_manager()

    def start_game(self):
        """The game on that screen, once its main window shows."""
        self.proc = subprocess.Popen([self.binary, *self.args], cwd=self.workdir, env=self.env)
        # A message box the game raises at once is called "Tavelo" too, and may stand on the
        # screen by the time the search runs: the main window is the one owned by no other.
        self.window = self.find_window("Tavelo", owned=False)

    def __exit__(self, *exc):
        for p in (self.proc, self.wm):
            if p and p.poll() is None:
                p.kill()
                p.wait()
        # Asked to stop, the X server removes its lock file and socket; killed, it cannot.
        if self.xvfb and self.xvfb.poll() is None:
            self.xvfb.terminate()
            try:
                self.xvfb.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.xvfb.kill()
                self.xvfb.wait()

    def start_window_manager(self, timeout=20):
        """Starts openbox with its stock settings; what it writes stays in the work folder."""
        env = dict(self.env, XDG_CONFIG_HOME=os.path.join(self.workdir, ".config"),
                   XDG_CACHE_HOME=os.path.join(self.workdir, ".cache"),
                   XDG_DATA_HOME=os.path.join(self.workdir, ".local"))
        self.wm_log = os.path.join(self.workdir, "openbox.log")
        with open(self.wm_log, "w") as log:
            self.wm = subprocess.Popen(["openbox", "--sm-disable"], env=env,
                                       stdout=subprocess.DEVNULL, stderr=log)
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            r = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=self.env,
                               capture_output=True, text=True)
            if "window id" in r.stdout:
                return
            if self.wm.poll() is not None:
                with open(self.wm_log) as log:
                    raise AssertionError("openbox exited with %s: %s" % (self.wm.returncode, log.read().strip()))
            time.sleep(0.05)
        raise AssertionError("openbox did not start")

    def xprop(self, window, prop):
        """The value of a window's property as xprop prints it, or None when it is not set."""
        out = subprocess.run(["xprop", "-id", window, prop], env=self.env, check=True,
                             capture_output=True, text=True).stdout.strip()
        return None if "not found" in out or "no such atom" in out else out.split("=", 1)[-1].strip()

    def frame(self, window):
        """The window's frame on the screen as (x, y, width, height), from its own place
        and the frame extents the window manager reports, or None before it reports them."""
        extents = self.xprop(window, "_NET_FRAME_EXTENTS")
        if not extents:
            return None
        left, right, top, bottom = (int(v) for v in extents.split(","))
        out = subprocess.run(["xwininfo", "-id", window], env=self.env, check=True,
                             capture_output=True, text=True).stdout
        info = dict(line.strip().split(": ", 1) for line in out.splitlines() if ": " in line)
        x, y = int(info["Absolute upper-left X"]), int(info["Absolute upper-left Y"])
        w, h = int(info["Width"]), int(info["Height"])
        return x - left, y - top, w + left + right, h + top + bottom

    def display_size(self):
        w, h = self.xdotool("getdisplaygeometry").split()
        return int(w), int(h)

    def xdotool(self, *args):
        return subprocess.run(["xdotool", *args], env=self.env, check=True,
                              capture_output=True, text=True).stdout

    def owner(self, window):
        """The window `window` is transient for, or None (also for a window that went)."""
        r = subprocess.run(["xprop", "-id", window, "WM_TRANSIENT_FOR"], env=self.env,
                           capture_output=True, text=True)
        if r.returncode != 0 or "not found" in r.stdout or "#" not in r.stdout:
            return None
        return r.stdout.split("#")[-1].strip()

    def find_window(self, name, timeout=PATIENCE, owned=None):
        """A window of that name on the screen; with `owned` False, only one that is transient
        for no other window, with True only one that is."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            r = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^" + name + "$"],
                               env=self.env, capture_output=True, text=True)
            ids = [w for w in r.stdout.split() if owned is None or (self.owner(w) is not None) == owned]
            if ids:
                return ids[0]
            if self.proc.poll() is not None:
                raise AssertionError("the game exited with %s" % self.proc.returncode)
            time.sleep(0.05)
        raise AssertionError("no window named %r appeared" % name)

    def visible(self, window):
        r = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "."], env=self.env,
                           capture_output=True, text=True)
        return window in r.stdout.split()

    def wait_focus(self, window, timeout=PATIENCE):
        """Waits until `window` has the keyboard, so that keys typed next reach it."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            r = subprocess.run(["xdotool", "getwindowfocus"], env=self.env, capture_output=True, text=True)
            if r.stdout.strip() == window:
                return
            time.sleep(0.05)
        raise AssertionError("window %s never got the keyboard" % window)

    def geometry(self, window=None):
        out = self.xdotool("getwindowgeometry", "--shell", window or self.window)
        vals = dict(line.split("=") for line in out.split())
        return int(vals["X"]), int(vals["Y"]), int(vals["WIDTH"]), int(vals["HEIGHT"])

    def screen(self):
        ppm = subprocess.run(["import", "-display", self.display, "-window", "root", "-depth", "8", "ppm:-"],
                             check=True, capture_output=True).stdout
        return Screen(ppm)

    def save_screen(self, path):
        subprocess.run(["import", "-display", self.display, "-window", "root", path], check=True)

    # ---- the main window's client area ---------------------------------------------

    def client_origin(self, shot=None):
        """The top-left pixel of the client area: the first dark-blue row below the menu bar.
        Given no screenshot, waits until the window has painted it."""
        if shot is None:
            return self.wait_for("the main window painted", self._painted_origin)
        x, y, w, h = self.geometry()
        for row in range(y, y + h):
            if shot.pixel(x + 2, row) == (0, 0, 192):
                return x, row
        raise AssertionError("the main window's dark blue client area was not found")

    def _painted_origin(self, shot):
        try:
            return self.client_origin(shot)
        except AssertionError:
            return None

    def cell_box(self, origin, row, col, inset=8):
        """The pixel rectangle inside cell (row, col), away from the tiles' borders."""
        ox, oy = origin
        x0 = round(GRID[col] / TWIPS_PER_PIXEL) + ox + inset
        y0 = round(GRID[row] / TWIPS_PER_PIXEL) + oy + inset
        x1 = round((GRID[col] + TILE) / TWIPS_PER_PIXEL) + ox - inset
        y1 = round((GRID[row] + TILE) / TWIPS_PER_PIXEL) + oy - inset
        return x0, y0, x1, y1

    def click_cell(self, origin, row, col):
        x0, y0, x1, y1 = self.cell_box(origin, row, col)
        self.xdotool("mousemove", "--sync", str((x0 + x1) // 2), str((y0 + y1) // 2), "click", "1")

    def key(self, *keys):
        self.xdotool("key", "--clearmodifiers", *keys)

    def wait_exit(self, timeout=PATIENCE):
        """Waits for the game to end of its own accord, and returns its exit status."""
        try:
            return self.proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise AssertionError("the game was still running %d s after it was told to end" % timeout)

    def until(self, what, condition, timeout=PATIENCE):
        """Asks `condition()` until it gives a true value, which it returns: for what the
        window system says, where no screenshot is needed."""
        deadline = time.monotonic() + timeout
        while True:
            result = condition()
            if result:
                return result
            if time.monotonic() > deadline:
                raise AssertionError("timed out waiting for %s" % what)
            time.sleep(0.05)

    def wait_for(self, what, condition, timeout=PATIENCE):
        """Takes screenshots until `condition(shot)` gives a true value, which it returns."""
        deadline = time.monotonic() + timeout
        while True:
            shot = self.screen()
            result = condition(shot)
            if result:
                return result
            if time.monotonic() > deadline:
                # Kept for the developer in the test's working folder (in the build tree);
                # the temporary folders go.
                shot = os.path.abspath("%s-failed.png" % os.path.splitext(os.path.basename(sys.argv[0]))[0])
                self.save_screen(shot)
                raise AssertionError("timed out waiting for %s (screen saved as %s)" % (what, shot))
            time.sleep(0.1)


def require_tools():
    missing = [t for t in ("Xvfb", "xdotool", "import") if not shutil.which(t)]
    if missing:
        print("missing tools: " + ", ".join(missing), file=sys.stderr)
        sys.exit(1)
