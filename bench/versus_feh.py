"""The time from `tavelo FILE` until the preview shows the picture, against `feh FILE` until
its window shows it, under Xvfb with no window manager, for photographs and screenshots of
the sizes players open. Both are watched from outside (bench/screen_watch): the game's
figure is when the preview's part of the screen first equals what it shows once the game
has settled with that picture; feh's is when the whole screen first equals its settled
look. Interleaved rounds on pinned CPUs; paired medians and the median of the rounds' ratios.
The pictures are written into a temporary folder by bench/make_fixtures.

With --photos, the photo formats instead: a 12 MP photo in each, and the 24 MP and 48 MP
HEIC grids phones write; --cpus N gives the programs N CPUs rather than two.

usage: versus_feh.py [--photos] [--cpus N] BUILD_DIR [ROUNDS] [GAME]
       (GAME: another build of the game to measure, for a before and after)"""

import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import screen_timing as st  # noqa: E402

PICTURES = [
    ("photo4.jpg", "4 MP JPEG"),
    ("photo12.jpg", "12 MP JPEG"),
    ("photo24.jpg", "24 MP JPEG"),
    ("photo48p.jpg", "48 MP progressive JPEG"),
    ("photo200.jpg", "200 MP JPEG"),
    ("screenshot.png", "PNG screenshot 3840 x 2160"),
    ("rgba.png", "PNG RGBA 4096 x 3124"),
]

PHOTOS = [
    ("photo12.heic", "12 MP HEIC"),
    ("photo12.avif", "12 MP AVIF"),
    ("photo12.webp", "12 MP WebP"),
    ("photo12-lossless.webp", "12 MP WebP lossless"),
    ("photo12.tif", "12 MP TIFF (LZW)"),
    ("photo12.jxl", "12 MP JPEG XL"),
    ("grid24.heic", "24 MP HEIC grid"),
    ("grid48.heic", "48 MP HEIC grid"),
]


def need_feh():
    """feh is the benchmark's own peer, installed for it when missing; the game never uses it."""
    if shutil.which("feh"):
        return shutil.which("feh")
    sudo = [] if os.geteuid() == 0 else ["sudo"]
    env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
    subprocess.run(sudo + ["apt-get", "update"], check=True, env=env)
    subprocess.run(sudo + ["apt-get", "install", "-y", "feh"], check=True, env=env)
    return shutil.which("feh")


def main():
    args = sys.argv[1:]
    photos = "--photos" in args
    if photos:
        args.remove("--photos")
    programs_cpus = 2
    if "--cpus" in args:
        at = args.index("--cpus")
        programs_cpus = int(args[at + 1])
        del args[at:at + 2]
    build = os.path.abspath(args[0])
    rounds = int(args[1]) if len(args) > 1 else 11
    feh = need_feh()
    game = os.path.abspath(args[2]) if len(args) > 2 else os.path.join(build, "tavelo")
    watch = os.path.join(build, "bench", "screen_watch")
    cpus = st.cpu_plan(programs_cpus)
    if cpus:
        print("CPUs: display server %(server)s, watcher %(watcher)s, programs %(program)s" % cpus)
    with tempfile.TemporaryDirectory(prefix="tavelo-versus-feh-") as work:
        # BENCH_PICTURES names a folder the pictures were made into before, to be used again.
        pictures = os.environ.get("BENCH_PICTURES") or os.path.join(work, "pictures")
        if not os.environ.get("BENCH_PICTURES"):
            os.mkdir(pictures)
            subprocess.run([os.path.join(build, "bench", "make_fixtures"), pictures] + (["--photos"] if photos else []),
                           check=True, env=dict(os.environ, QT_QPA_PLATFORM="offscreen"), stderr=subprocess.DEVNULL)
        print("%-28s %10s %10s %6s" % ("picture shown (ms)", "Tavelo", "feh", "ratio"))
        with st.Display(cpus) as display:
            watcher = st.Watcher(watch, display, work)
            bare_game = watcher.settle("game-alone", [game])
            for name, title in (PHOTOS if photos else PICTURES):
                path = os.path.join(pictures, name)
                programs = {"game": [game, path], "feh": [feh, path]}
                references = {k: watcher.settle(k + "-" + name, v, quiet_ms=3000) for k, v in programs.items()}
                # The preview is the part of the game's window that the picture changes.
                preview = st.changed_region(bare_game, references["game"])
                if preview is None:
                    raise SystemExit("the game never showed " + name)
                r = st.paired(watcher, programs, rounds, references, {"game": preview})
                ours, theirs = [x[2] for x in r["game"]], [x[2] for x in r["feh"]]
                print("%-28s %10.1f %10.1f %6.2f" % (title, st.median(ours), st.median(theirs),
                                                     st.ratio(ours, theirs)), flush=True)
    print("(%d interleaved rounds; the ratio is the median of the rounds' own ratios)" % rounds)


if __name__ == "__main__":
    main()
