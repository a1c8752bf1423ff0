"""The time from `tavelo FILE` until the preview shows the picture, against `feh FILE` until
its window shows it, under Xvfb with no window manager, for photographs and screenshots of
the sizes players open. Both are watched from outside (bench/screen_watch): the game's
figure is when the preview's part of the screen first equals what it shows once the game
has settled with that picture; feh's is when the whole screen first equals its settled
look. Interleaved rounds on pinned CPUs; paired medians and the median of the rounds' ratios.
The pictures are written into a temporary folder by bench/make_fixtures.

Beside each, the two floors the game's time stands on, in the same interleaved rounds: a bare
Qt window with a menu bar until it is painted (bench/bare_window), and the decoding process
alone on the same CPUs; "floor" is the game's time over the later of the two. Then each
decoding process's peak memory (GNU time) against feh's whole process at the moment it shows
the picture.

With --photos, the photo formats instead: a 12 MP photo in each, and the 24 MP and 48 MP
HEIC grids phones write; --cpus N gives the programs N CPUs rather than two.

usage: versus_feh.py [--photos] [--cpus N] BUILD_DIR [ROUNDS] [GAME]
       (GAME: another build of the game to measure, for a before and after)"""

import os
import shutil
import subprocess
import sys
import tempfile
import time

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


def decoder_environment():
    """The decoder's environment as the game gives it (pictures/client/decoder.cpp)."""
    env = dict(os.environ)
    env.setdefault("GLIBC_TUNABLES", "glibc.malloc.hugetlb=1")
    return env


def decode_alone(decoder, path, cpus):
    """Milliseconds from starting the decoding process on `path` to its end, on the programs' CPUs."""
    pin = ["taskset", "-c", cpus["program"]] if cpus else []
    with open(path, "rb") as picture:
        start = time.monotonic()
        subprocess.run(pin + [decoder], stdin=picture, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       env=decoder_environment(), check=False)
        return (time.monotonic() - start) * 1000


def decoder_peak(decoder, path):
    """The most memory the decoding process holds on `path`, in KiB, as GNU time measures it."""
    with open(path, "rb") as picture:
        r = subprocess.run(["/usr/bin/time", "-f", "%M", decoder], stdin=picture, stdout=subprocess.DEVNULL,
                           stderr=subprocess.PIPE, text=True, env=decoder_environment())
    return int(r.stderr.strip().splitlines()[-1])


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
        print("%-28s %8s %8s %6s %8s %8s %6s" % ("picture shown (ms)", "Tavelo", "feh", "ratio", "window", "decode",
                                                  "floor"))
        peaks = []
        with st.Display(cpus) as display:
            watcher = st.Watcher(watch, display, work)
            bare_game = watcher.settle("game-alone", [game])
            bare = [os.path.join(build, "bench", "bare_window")]
            bare_reference = watcher.settle("bare-window", bare)
            decoder = os.path.join(os.path.dirname(game), "tavelo-decoder")
            for name, title in (PHOTOS if photos else PICTURES):
                path = os.path.join(pictures, name)
                programs = {"game": [game, path], "feh": [feh, path]}
                references = {k: watcher.settle(k + "-" + name, v, quiet_ms=3000) for k, v in programs.items()}
                # The preview is the part of the game's window that the picture changes.
                preview = st.changed_region(bare_game, references["game"])
                if preview is None:
                    raise SystemExit("the game never showed " + name)
                # Interleaved rounds of the game and feh, and of the two floors the game's time
                # stands on: a bare Qt window with a menu bar until painted, and the decoding
                # process alone on the same CPUs.
                r = {"game": [], "feh": [], "window": [], "decode": []}
                for k in range(rounds):
                    order = ["game", "feh", "window", "decode"]
                    for what in (order if k % 2 == 0 else order[::-1]):
                        if what == "window":
                            r[what].append(watcher.time(bare_reference, bare)[1])
                        elif what == "decode":
                            r[what].append(decode_alone(decoder, path, cpus))
                        else:
                            r[what].append(watcher.time(references[what], programs[what],
                                                        region=preview if what == "game" else None))
                ours, theirs = [x[2] for x in r["game"]], [x[2] for x in r["feh"]]
                floors = [max(w, d) for w, d in zip(r["window"], r["decode"])]
                print("%-28s %8.1f %8.1f %6.2f %8.1f %8.1f %6.2f" % (
                    title, st.median(ours), st.median(theirs), st.ratio(ours, theirs), st.median(r["window"]),
                    st.median(r["decode"]), st.ratio(ours, floors)), flush=True)
                peaks.append((title, decoder_peak(decoder, path), st.median([x[4] for x in r["feh"]])))
    print("(%d interleaved rounds; a ratio is the median of the rounds' own ratios; floor: the game's time"
          " over the later of a bare window painted and the decoder alone)" % rounds)
    print("%-28s %12s %12s %6s" % ("peak memory (MiB)", "decoder", "feh", "ratio"))
    for title, ours, theirs in peaks:
        print("%-28s %12.1f %12.1f %6.2f" % (title, ours / 1024, theirs / 1024, ours / theirs if theirs > 0 else 0))


if __name__ == "__main__":
    main()
