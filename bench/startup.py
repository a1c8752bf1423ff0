"""Time from starting the game to its main window being shown under Xvfb, and the
memory it holds once it is up. Median of several runs."""

import os
import statistics
import subprocess
import sys
import time


def xvfb():
    read, write = os.pipe()
    proc = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
                            pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write)
    with os.fdopen(read) as f:
        return proc, ":" + f.readline().strip()


def one_run(binary, env):
    start = time.monotonic()
    game = subprocess.Popen([binary], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        while True:
            r = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Tavelo$"],
                               env=env, capture_output=True, text=True)
            if r.stdout.strip():
                shown = time.monotonic() - start
                break
            if time.monotonic() - start > 20:
                raise SystemExit("the window never appeared")
            time.sleep(0.002)
        time.sleep(1.0)  # let it settle before reading its memory
        with open("/proc/%d/status" % game.pid) as f:
            rss = next(int(line.split()[1]) for line in f if line.startswith("VmRSS"))
        return shown, rss
    finally:
        game.kill()
        game.wait()


def main():
    binary = sys.argv[1]
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 7
    server, display = xvfb()
    env = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb")
    try:
        results = [one_run(binary, env) for _ in range(runs)]
    finally:
        server.kill()
    shown = statistics.median(r[0] for r in results) * 1000
    rss = statistics.median(r[1] for r in results)
    print("start to main window shown: median %.0f ms over %d runs" % (shown, runs))
    print("resident memory after start: median %.1f MB" % (rss / 1024))


if __name__ == "__main__":
    main()
