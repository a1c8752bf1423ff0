"""Start-up of the game against a bare Qt window with a menu bar (bench/bare_window.cpp),
under Xvfb with no window manager and again under Openbox: the time until the main window
is mapped, until its first frame is on the screen (painted) and until the screen shows it
as it stays (the focus drawn once the window is active), in interleaved rounds on
pinned CPUs, as paired medians and their ratio. Then the memory the game holds once up.

usage: startup.py BUILD_DIR [ROUNDS] [GAME]   (GAME: another build of the game to measure, for a before and after)"""

import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import screen_timing as st  # noqa: E402


def resident_kb(binary, display):
    game = subprocess.Popen([binary], env=display.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        for _ in range(2000):
            r = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Tavelo$"],
                               env=display.env, capture_output=True, text=True)
            if r.stdout.strip():
                break
            time.sleep(0.01)
        time.sleep(1.0)  # let it settle before reading its memory
        with open("/proc/%d/status" % game.pid) as f:
            return next(int(line.split()[1]) for line in f if line.startswith("VmRSS"))
    finally:
        game.kill()
        game.wait()


def main():
    build = os.path.abspath(sys.argv[1])
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 21
    game = os.path.abspath(sys.argv[3]) if len(sys.argv) > 3 else os.path.join(build, "tavelo")
    bare = os.path.join(build, "bench", "bare_window")
    watch = os.path.join(build, "bench", "screen_watch")
    cpus = st.cpu_plan()
    if cpus:
        print("CPUs: display server %(server)s, watcher %(watcher)s, programs %(program)s" % cpus)
    print("%-38s %9s %9s %6s" % ("(ms after start)", "Tavelo", "bare Qt", "ratio"))
    for manager in (False, True):
        with tempfile.TemporaryDirectory(prefix="tavelo-startup-") as work, \
                st.Display(cpus, window_manager=manager) as display:
            watcher = st.Watcher(watch, display, work)
            r = st.paired(watcher, {"game": [game], "bare": [bare]}, rounds)
            where = "with Openbox" if manager else "no window manager"
            # Under a window manager the first change on the screen is its frame, not the window.
            figures = [(0, "window mapped"), (2, "window as it stays")] if manager else \
                [(0, "window mapped"), (1, "window painted"), (2, "window as it stays")]
            for k, what in figures:
                ours, theirs = [x[k] for x in r["game"]], [x[k] for x in r["bare"]]
                print("%-38s %9.1f %9.1f %6.3f" % (where + ", " + what, st.median(ours), st.median(theirs),
                                                   st.ratio(ours, theirs)))
            faults = [x[3] for x in r["game"]], [x[3] for x in r["bare"]]
            print("%-38s %9d %9d %6.3f" % (where + ", page faults", st.median(faults[0]), st.median(faults[1]),
                                           st.ratio(*faults)))
            if not manager:
                rss = resident_kb(game, display)
    print("(%d interleaved rounds; the ratio is the median of the rounds' own ratios)" % rounds)
    print("resident memory after start: %.1f MB" % (rss / 1024))


if __name__ == "__main__":
    main()
