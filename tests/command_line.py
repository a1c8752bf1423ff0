"""The game run as a plain process: what its command line answers, and what it does where no
display can be opened.   command_line.py BINARY CASE"""

import os
import socket
import signal
import subprocess
import sys
import tempfile


def _stopped(signum, frame):
    raise SystemExit("stopped by signal %d" % signum)  # the temporary folders go first


signal.signal(signal.SIGTERM, _stopped)


def free_display():
    """A display number no X server on this machine serves."""
    n = 90
    while os.path.exists("/tmp/.X11-unix/X%d" % n) or os.path.exists("/tmp/.X%d-lock" % n):
        n += 1
    return ":%d" % n


def silent_display():
    """A display that takes the connection and never answers: a listening TCP port of the
    X range that accepts nothing. The socket is the caller's to close."""
    s = socket.socket()
    for n in range(50, 200):
        try:
            s.bind(("127.0.0.1", 6000 + n))
            s.listen(4)
            return s, "localhost:%d" % n
        except OSError:
            continue
    raise AssertionError("no free port for a silent display")


def run(binary, args, env_changes):
    env = {k: v for k, v in os.environ.items()
           if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
    env.update(env_changes)
    with tempfile.TemporaryDirectory(prefix="tavelo-cli-") as cwd:
        r = subprocess.run([binary, *args], cwd=cwd, env=env, capture_output=True, text=True, timeout=30)
        # A crash would leave a core file where core_pattern names a plain file.
        leftovers = os.listdir(cwd)
    return r, leftovers


def check(condition, what, r):
    if not condition:
        print("FAIL: %s\n  status %d\n  stdout %r\n  stderr %r" % (what, r.returncode, r.stdout, r.stderr))
        sys.exit(1)


def main(binary, case):
    binary = os.path.abspath(binary)
    # With no display at all: an answer that opened a window would fail with status 1.
    nodisplay = {}
    if case == "help":
        for flag in ("--help", "-h"):
            r, _ = run(binary, [flag], nodisplay)
            check(r.returncode == 0, flag + " ends with status 0", r)
            check(r.stdout.startswith("Usage: ") and "[FILE]" in r.stdout, flag + " prints the usage", r)
            check("--version" in r.stdout and "FILE" in r.stdout, flag + " names the options and the file", r)
            check("-platform" not in r.stdout, flag + " shows only the game's own options", r)
            check(r.stderr == "", flag + " writes nothing on standard error", r)
    elif case == "version":
        for flag in ("--version", "-v"):
            r, _ = run(binary, [flag], nodisplay)
            check(r.returncode == 0, flag + " ends with status 0", r)
            check(r.stdout == "Tavelo 0.1\n", flag + " prints the name and version", r)
            check(r.stderr == "", flag + " writes nothing on standard error", r)
    elif case == "bad_option":
        for args, said in ((["--frobnicate"], "Unknown option 'frobnicate'"),
                           (["-x"], "Unknown option 'x'"),
                           (["one.bmp", "two.bmp"], "one picture file at most")):
            r, _ = run(binary, args, {"QT_QPA_PLATFORM": "offscreen"})
            check(r.returncode == 2, " ".join(args) + " ends with status 2", r)
            check(r.stdout == "", " ".join(args) + " writes nothing on standard output", r)
            check(said in r.stderr and r.stderr.count("\n") == 1, " ".join(args) + " says what is wrong in one line", r)
    elif case == "no_display":
        for changes in ({}, {"DISPLAY": free_display()}, {"DISPLAY": free_display(), "QT_QPA_PLATFORM": "xcb"},
                        {"WAYLAND_DISPLAY": "tavelo-nowhere", "QT_QPA_PLATFORM": "wayland",
                         "XDG_RUNTIME_DIR": tempfile.gettempdir()}):
            for args in ([], ["picture.bmp"]):
                what = "%s %s" % (changes or "no DISPLAY", " ".join(args))
                r, leftovers = run(binary, args, changes)
                check(r.returncode == 1, what + ": ends with status 1", r)
                lines = r.stderr.splitlines()
                check(len(lines) == 1 and "no display could be opened" in lines[0], what + ": says so in one line", r)
                check("reinstall" not in r.stderr.lower(), what + ": no talk of reinstalling", r)
                check(leftovers == [], what + ": leaves no core file", r)
        # A display that never answers: the game gives up on it after a while (ten seconds).
        silent, name = silent_display()
        try:
            r, leftovers = run(binary, [], {"DISPLAY": name})
        finally:
            silent.close()
        check(r.returncode == 1 and r.stderr.count("\n") == 1 and "no display could be opened" in r.stderr,
              "a display that does not answer: one line and status 1", r)
    else:
        print("unknown case " + case)
        sys.exit(1)
    print("ok")


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
