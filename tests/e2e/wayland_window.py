"""The game as a native Wayland client, under a headless Wayland compositor of its own. What
the client and the compositor say to each other is read from the client's protocol log
(WAYLAND_DEBUG=1), and what the player sees from the compositor's screenshots.

  wayland_window.py mapped GAME            the main window is mapped with the caption "Tavelo"
  wayland_window.py title_bars GAME SCALE  the game's own title bars, without a maximise button
  wayland_window.py buttons TEST           their buttons, by the title bar test run inside"""

import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

import screen

SOCKET = "tavelo-test"


def _stopped(signum, frame):
    raise SystemExit("stopped by signal %d" % signum)  # the compositor and the folder go first


signal.signal(signal.SIGTERM, _stopped)


def wait_until(what, condition, timeout=30, alive=()):
    deadline = time.monotonic() + timeout
    while True:
        result = condition()
        if result:
            return result
        for name, proc in alive:
            if proc.poll() is not None:
                raise AssertionError("%s exited with %s while waiting for %s" % (name, proc.returncode, what))
        if time.monotonic() > deadline:
            raise AssertionError("timed out waiting for " + what)
        time.sleep(0.1)


def listening(path):
    """Whether the compositor takes connections on its socket: the file stands there from the
    moment the socket is bound, a little before it listens."""
    s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    try:
        s.connect(path)
        return True
    except OSError:
        return False
    finally:
        s.close()


def mapped_toplevels(log, title):
    """The toplevel surfaces titled `title` that the compositor has shown on an output after
    the client answered their first configure with a buffer: their surfaces' ids."""
    mapped = []
    for m in re.finditer(r"-> xdg_wm_base@\d+\.get_xdg_surface\(new id xdg_surface@(\d+), wl_surface@(\d+)\)", log):
        xdg, surface = m.group(1), m.group(2)
        rest = log[m.end():]
        top = re.search(r"-> xdg_surface@%s\.get_toplevel\(new id xdg_toplevel@(\d+)\)" % xdg, rest)
        if not top:
            continue
        steps = [r'-> xdg_toplevel@%s\.set_title\("%s"\)' % (top.group(1), re.escape(title)),
                 r"xdg_surface@%s\.configure\(\d+\)" % xdg,
                 r"-> xdg_surface@%s\.ack_configure\(\d+\)" % xdg,
                 r"-> wl_surface@%s\.attach\(wl_buffer@\d+" % surface,
                 r"-> wl_surface@%s\.commit\(\)" % surface,
                 r"wl_surface@%s\.enter\(wl_output@\d+\)" % surface]
        at = top.end()
        for step in steps:
            found = re.compile(step).search(rest, at)
            if not found:
                break
            at = found.end()
        else:
            mapped.append(surface)
    return mapped


def minimised_titles(log):
    """The titles of the toplevels the client asked to minimise, in order. An id names the
    toplevel last made with it, and that toplevel's latest title."""
    titles, asked = {}, []
    for m in re.finditer(r'-> xdg_surface@\d+\.get_toplevel\(new id xdg_toplevel@(\d+)\)'
                         r'|-> xdg_toplevel@(\d+)\.set_title\("([^"]*)"\)'
                         r'|-> xdg_toplevel@(\d+)\.set_minimized\(\)', log):
        if m.group(1):
            titles[m.group(1)] = None
        elif m.group(2):
            titles[m.group(2)] = m.group(3)
        else:
            asked.append(titles.get(m.group(4)))
    return asked


# The desktop's own colour, which no window of the game shows, and the game's title bars:
# the bar colours of the window the player is in and of the others, and the face of a
# title bar button.
BACKGROUND = (0x20, 0x80, 0x20)
BARS = ((0, 0, 128), (128, 128, 128))
FACE = (192, 192, 192)
BAR_HEIGHT, BUTTON_TOP, BUTTON_WIDTH = 20, 3, 16  # in the game's pixels, before scaling


class Screen(screen.Screen):
    """A screenshot of the compositor's, with the searches the title bars need."""

    def runs(self, y, colour, shortest):
        """The stretches of row y in `colour` at least `shortest` long, as (first, last) x."""
        found, x = [], 0
        while x < self.width:
            if self.pixel(x, y) != colour:
                x += 1
                continue
            start = x
            while x < self.width and self.pixel(x, y) == colour:
                x += 1
            if x - start >= shortest:
                found.append((start, x - 1))
        return found


def title_bars(screen, scale):
    """The game's title bars on the screen, as (left, top, right, buttons): a bar is a band
    exactly BAR_HEIGHT high whose top and bottom rows are the bar colour from end to end;
    its buttons are the stretches of button face across the band, counted on a row just
    inside the buttons' upper bevel, above their glyphs."""
    rows = {}
    for y in range(screen.height):
        for colour in BARS:
            for run in screen.runs(y, colour, 60 * scale):
                rows.setdefault(run, []).append(y)
    height = BAR_HEIGHT * scale
    bars = []
    for (left, right), ys in rows.items():
        present = set(ys)
        for top in ys:
            if top - 1 in present or top + height - 1 not in present or top + height in present:
                continue
            row = top + (BUTTON_TOP + 1) * scale
            faces = [r for r in screen.runs(row, FACE, BUTTON_WIDTH * scale // 2) if left <= r[0] and r[1] <= right]
            bars.append((left, top, right, len(faces)))
    return sorted(bars)


class Compositor:
    """A headless weston of its own, in a runtime folder of its own that goes with it."""

    def __init__(self, scale=1):
        self.scale = scale
        self.proc = None
        self.runtime = None

    def __enter__(self):
        weston = shutil.which("weston")
        if not weston:
            raise AssertionError("weston is not installed")
        self.runtime = tempfile.mkdtemp(prefix="tavelo-wayland-")
        os.chmod(self.runtime, 0o700)
        try:
            config = os.path.join(self.runtime, "weston.ini")
            with open(config, "w") as f:
                # No panel, and no fade or zoom: what is mapped shows as it is drawn.
                f.write("[shell]\nbackground-color=0xff%02x%02x%02x\npanel-position=none\n" % BACKGROUND +
                        "startup-animation=none\nanimation=none\nclose-animation=none\nfocus-animation=none\n")
            self.env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
            self.env["XDG_RUNTIME_DIR"] = self.runtime
            # Pixman draws the output, so that it can be shot; --debug lets the screenshooter in.
            with open(os.path.join(self.runtime, "weston.log"), "w") as wlog:
                self.proc = subprocess.Popen([weston, "--backend=headless-backend.so", "--use-pixman", "--debug",
                                              "--config=" + config, "--socket=" + SOCKET, "--idle-time=0",
                                              "--width=1024", "--height=768", "--scale=%d" % self.scale],
                                             env=self.env, stdout=wlog, stderr=subprocess.STDOUT,
                                             start_new_session=True)
            wait_until("the compositor's socket", lambda: listening(os.path.join(self.runtime, SOCKET)),
                       alive=[("weston", self.proc)])
            return self
        except BaseException:
            self.__exit__(None, None, None)
            raise

    def __exit__(self, *exc):
        if self.proc and self.proc.poll() is None:
            os.killpg(self.proc.pid, signal.SIGTERM)
            try:
                self.proc.wait(timeout=20)
            except subprocess.TimeoutExpired:
                os.killpg(self.proc.pid, signal.SIGKILL)
                self.proc.wait()
        shutil.rmtree(self.runtime, ignore_errors=True)

    def client(self, command, log):
        """Starts a Wayland client of this compositor, its protocol log written to `log`."""
        env = dict(self.env, WAYLAND_DISPLAY=SOCKET, QT_QPA_PLATFORM="wayland", WAYLAND_DEBUG="1")
        # Under the sanitizers a leak's whole stack is kept: what the toolkit's Wayland
        # plugin leaves behind at exit is told apart by its own functions (.ci/lsan.supp),
        # and the quick unwinder stops in the Wayland library, which keeps no frame pointers.
        if env.get("ASAN_OPTIONS"):
            env["ASAN_OPTIONS"] += ":fast_unwind_on_malloc=0"
        with open(log, "w") as clog:
            return subprocess.Popen(command, cwd=self.runtime, env=env, stdout=subprocess.PIPE, stderr=clog)

    def screenshot(self):
        """The whole output, once the screenshooter has written it."""
        shots = os.path.join(self.runtime, "shots")
        os.mkdir(shots)
        env = dict(self.env, WAYLAND_DISPLAY=SOCKET)
        subprocess.run(["weston-screenshooter"], cwd=shots, env=env, check=True, timeout=30)
        [name] = os.listdir(shots)
        ppm = subprocess.run(["convert", os.path.join(shots, name), "ppm:-"], check=True, timeout=30,
                             stdout=subprocess.PIPE).stdout
        return Screen(ppm)


def read(path):
    with open(path, errors="replace") as f:
        return f.read()


def stop(proc):
    if proc.poll() is None:
        proc.terminate()
        try:
            proc.wait(timeout=20)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()


def mapped(binary):
    """The main window is shown, titled "Tavelo"."""
    with Compositor() as desktop:
        log = os.path.join(desktop.runtime, "client.log")
        game = desktop.client([os.path.abspath(binary)], log)
        try:
            try:
                [surface] = wait_until("the main window mapped with the caption Tavelo",
                                       lambda: mapped_toplevels(read(log), "Tavelo"),
                                       alive=[("the game", game), ("weston", desktop.proc)])
            except AssertionError:
                sys.stderr.write(read(log)[-4000:])
                raise
            print("mapped: wl_surface@%s titled \"Tavelo\"" % surface)
        finally:
            stop(game)


def shown_title_bars(binary, scale):
    """The main window and a message box over it, as the player sees them: one title bar
    each, the main window's with a minimise and a close button, the box's with a close
    button alone, and no maximise button on either; nothing of the toolkit's frame above
    the main window's bar."""
    with Compositor(scale) as desktop:
        # A file that is no picture, named on the command line: the game says so in a box.
        notPicture = os.path.join(desktop.runtime, "notes.jpg")
        with open(notPicture, "w") as f:
            f.write("not a picture\n")
        log = os.path.join(desktop.runtime, "client.log")
        game = desktop.client([os.path.abspath(binary), notPicture], log)
        try:
            try:
                wait_until("the main window and the message box mapped",
                           lambda: len(mapped_toplevels(read(log), "Tavelo")) == 2,
                           alive=[("the game", game), ("weston", desktop.proc)])
            except AssertionError:
                sys.stderr.write(read(log)[-4000:])
                raise
            screen = desktop.screenshot()
        finally:
            stop(game)
    bars = title_bars(screen, scale)
    print("title bars (left, top, right, buttons):", bars)
    assert sorted(b[3] for b in bars) == [1, 2], "wanted a bar with close alone and one with minimise and close"
    left, top, right, _ = [b for b in bars if b[3] == 2][0]
    above = {screen.pixel(x, top - 1) for x in range(left, right + 1)}
    assert above == {BACKGROUND}, "something stands over the main window's title bar: %s" % sorted(above)[:5]


def buttons(test_binary):
    """The title bars' own test, inside the game under this compositor; the minimise
    requests it makes reach the compositor for the main window alone."""
    with Compositor() as desktop:
        log = os.path.join(desktop.runtime, "client.log")
        test = desktop.client([os.path.abspath(test_binary)], log)
        try:
            out, _ = test.communicate(timeout=60)
        finally:
            stop(test)
        sys.stdout.write(out.decode(errors="replace"))
        if test.returncode != 0:
            sys.stderr.write("\n".join(l for l in read(log).splitlines() if not l.startswith("["))[-4000:])
            raise AssertionError("the title bar test failed with %s" % test.returncode)
        asked = minimised_titles(read(log))
    print("minimise requested for:", asked)
    assert asked and all(t == "Tavelo" for t in asked), asked


def main(scenario, binary, *args):
    if scenario == "mapped":
        mapped(binary)
    elif scenario == "title_bars":
        shown_title_bars(binary, int(args[0]))
    elif scenario == "buttons":
        buttons(binary)
    else:
        raise SystemExit("unknown scenario " + scenario)
    print("ok")


if __name__ == "__main__":
    main(*sys.argv[1:])
