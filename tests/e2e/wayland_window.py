"""The game as a native Wayland client: under a headless Wayland compositor its main window
is mapped with the caption "Tavelo". What the client and the compositor say to each other is
read from the client's protocol log (WAYLAND_DEBUG=1).   wayland_window.py GAME"""

import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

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


def mapped_toplevel(log):
    """The toplevel surface whose caption is "Tavelo", once the compositor has shown it on an
    output after the client answered its first configure with a buffer: the surface's id."""
    for m in re.finditer(r"-> xdg_wm_base@\d+\.get_xdg_surface\(new id xdg_surface@(\d+), wl_surface@(\d+)\)", log):
        xdg, surface = m.group(1), m.group(2)
        rest = log[m.end():]
        top = re.search(r"-> xdg_surface@%s\.get_toplevel\(new id xdg_toplevel@(\d+)\)" % xdg, rest)
        if not top:
            continue
        steps = [r'-> xdg_toplevel@%s\.set_title\("Tavelo"\)' % top.group(1),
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
            return surface
    return None


def main(binary):
    weston = shutil.which("weston")
    if not weston:
        print("weston is not installed", file=sys.stderr)
        sys.exit(1)
    runtime = tempfile.mkdtemp(prefix="tavelo-wayland-")
    os.chmod(runtime, 0o700)
    compositor = game = None
    try:
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
        env["XDG_RUNTIME_DIR"] = runtime
        with open(os.path.join(runtime, "weston.log"), "w") as wlog:
            compositor = subprocess.Popen([weston, "--backend=headless-backend.so", "--socket=" + SOCKET,
                                           "--idle-time=0"], env=env, stdout=wlog, stderr=subprocess.STDOUT,
                                          start_new_session=True)
        wait_until("the compositor's socket", lambda: listening(os.path.join(runtime, SOCKET)),
                   alive=[("weston", compositor)])

        client_log = os.path.join(runtime, "client.log")
        game_env = dict(env, WAYLAND_DISPLAY=SOCKET, QT_QPA_PLATFORM="wayland", WAYLAND_DEBUG="1")
        with open(client_log, "w") as clog:
            game = subprocess.Popen([os.path.abspath(binary)], cwd=runtime, env=game_env, stdout=subprocess.DEVNULL,
                                    stderr=clog)

        def read():
            with open(client_log, errors="replace") as f:
                return f.read()

        try:
            surface = wait_until("the main window mapped with the caption Tavelo", lambda: mapped_toplevel(read()),
                                 alive=[("the game", game), ("weston", compositor)])
        except AssertionError:
            sys.stderr.write(read()[-4000:])
            raise
        print("mapped: wl_surface@%s titled \"Tavelo\"" % surface)

        game.terminate()
        game.wait(timeout=20)
        game = None
    finally:
        if game and game.poll() is None:
            game.kill()
            game.wait()
        if compositor and compositor.poll() is None:
            os.killpg(compositor.pid, signal.SIGTERM)
            try:
                compositor.wait(timeout=20)
            except subprocess.TimeoutExpired:
                os.killpg(compositor.pid, signal.SIGKILL)
                compositor.wait()
        shutil.rmtree(runtime, ignore_errors=True)
    print("ok")


if __name__ == "__main__":
    main(sys.argv[1])
