"""The game run as a plain process: what its command line answers, and what it does where no
display can be opened.   command_line.py BINARY CASE"""

import os
import re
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


def run(binary, args, env_changes, argv0=None):
    """Runs the game; `argv0` is the name it is started by (its path by default)."""
    env = {k: v for k, v in os.environ.items()
           if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
    env.update(env_changes)
    with tempfile.TemporaryDirectory(prefix="tavelo-cli-") as cwd:
        r = subprocess.run([argv0 or binary, *args], executable=binary, cwd=cwd, env=env,
                           capture_output=True, text=True, timeout=30)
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
        # Whatever path or name the game was started by, the usage names it as it is typed.
        for flag, argv0 in (("--help", None), ("-h", None), ("--help", "./build/tavelo"),
                            ("--help", "/usr/games/some-other-name")):
            what = "%s started as %s" % (flag, argv0 or binary)
            r, _ = run(binary, [flag], nodisplay, argv0)
            check(r.returncode == 0, what + ": ends with status 0", r)
            check(r.stdout.splitlines()[0] == "Usage: tavelo [options] [FILE]", what + ": the usage line", r)
            check("--version" in r.stdout and "FILE" in r.stdout, what + ": names the options and the file", r)
            check("-platform" not in r.stdout, what + ": shows only the game's own options", r)
            check(r.stderr == "", what + ": writes nothing on standard error", r)
        # The help names every format the game reads, as the formats' table names them, and
        # as the README lists those a file manager's "Open With" offers the game for.
        r, _ = run(binary, ["--help"], nodisplay)
        help_words = " ".join(r.stdout.split())
        table = subprocess.run([os.environ["TAVELO_FORMATS"], "--names"], capture_output=True, text=True,
                               check=True).stdout.strip()
        names = re.split(r", | and ", table)
        check(len(names) >= 9, "the formats' table names its formats: %r" % table, r)
        readme = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "README.md")
        with open(readme) as f:
            offered = re.search(r"\*\*Open With → Tavelo\*\* on an? (.*?) picture", " ".join(f.read().split()))
        check(offered is not None, "the README says what Open With offers the game for", r)
        for name in names + re.split(r", | or ", offered.group(1)):
            check(re.search(r"(?<!\w)%s(?!\w)" % re.escape(name), help_words), "the help names " + name, r)
        # Every option the help lists works: it answers and ends with status 0, as the game
        # started with it would not (with no display, a start ends with status 1).
        r, _ = run(binary, ["--help"], nodisplay)
        listed = set(re.findall(r"(?<![\w-])(--?[a-z][\w-]*)", r.stdout.split("Options:", 1)[1]))
        check(listed == {"-h", "--help", "-v", "--version"}, "the help lists these options: %s" % sorted(listed), r)
        for option in sorted(listed):
            r, _ = run(binary, [option], nodisplay)
            check(r.returncode == 0 and r.stdout and r.stderr == "", option + " (listed in the help) works", r)
    elif case == "version":
        for flag in ("--version", "-v"):
            r, _ = run(binary, [flag], nodisplay)
            check(r.returncode == 0, flag + " ends with status 0", r)
            check(r.stdout == "Tavelo 0.1\n", flag + " prints the name and version", r)
            check(r.stderr == "", flag + " writes nothing on standard error", r)
    elif case == "bad_option":
        # Each says what is wrong in one line and points to the help, whatever path the game
        # was started by.
        for args, said in ((["--frobnicate"], "Unknown option 'frobnicate'."),
                           (["-x"], "Unknown option 'x'."),
                           (["--help-all"], "Unknown option 'help-all'."),
                           (["one.bmp", "two.bmp"], "One picture file at most.")):
            for argv0 in (None, "./build/tavelo"):
                what = "%s started as %s" % (" ".join(args), argv0 or binary)
                r, _ = run(binary, args, {"QT_QPA_PLATFORM": "offscreen"}, argv0)
                check(r.returncode == 2, what + ": ends with status 2", r)
                check(r.stdout == "", what + ": writes nothing on standard output", r)
                check(r.stderr == "tavelo: %s Try 'tavelo --help'.\n" % said, what + ": says what is wrong in one line", r)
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
