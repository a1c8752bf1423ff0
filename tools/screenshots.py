#!/usr/bin/env python3
"""Redraws the screenshots in docs/ from the built game: the main window after a new game,
and the picture chooser (F2) with a picture picked. It builds nothing; it runs the game in
BUILD_DIR (build/ unless given) on its own Xvfb screen, with Openbox for window frames when
it is installed, and saves what the screen shows of each window.

    tools/screenshots.py [BUILD_DIR]        (or: make screenshots)
"""

import os
import shutil
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))

from harness import Game, require_tools  # noqa: E402


def pictures(folder):
    """A few pictures for the chooser to list, made from the game's own assets."""
    assets = os.path.join(ROOT, "assets")
    for source, name in (("puzzle.jpg", "balloon.bmp"), ("finish.gif", "smiley.bmp")):
        subprocess.run(["convert", os.path.join(assets, source), os.path.join(folder, name)], check=True)
    subprocess.run(["convert", "-size", "300x200", "gradient:orange-purple", os.path.join(folder, "sunset.bmp")],
                   check=True)


def window_manager(game):
    """Openbox on the game's screen, so the windows wear frames; None where it is missing."""
    if not shutil.which("openbox"):
        return None
    wm = subprocess.Popen(["openbox", "--sm-disable"], env=game.env, stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL)
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline:
        r = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=game.env, capture_output=True,
                           text=True)
        if "window id" in r.stdout:
            return wm
        time.sleep(0.1)
    return wm


def frame_of(game, window):
    """The outermost window holding `window`: its frame under a window manager, else itself."""
    current = window
    while True:
        r = subprocess.run(["xwininfo", "-children", "-id", current], env=game.env, capture_output=True, text=True)
        parent = None
        for line in r.stdout.splitlines():
            if line.strip().startswith("Parent window id:"):
                parent = line.split(":")[1].split()[0]
        root = "(the root window)" in r.stdout.split("Parent window id:")[1].splitlines()[0]
        if root or not parent:
            return current
        current = parent


def client_origin(game, window):
    """Where the window's own area starts on the screen, inside any frame."""
    r = subprocess.run(["xwininfo", "-id", window], env=game.env, capture_output=True, text=True, check=True)
    at = {}
    for line in r.stdout.splitlines():
        key, _, value = line.strip().partition(":")
        if key in ("Absolute upper-left X", "Absolute upper-left Y"):
            at[key[-1]] = int(value)
    return at["X"], at["Y"]


def save(game, window, path):
    time.sleep(0.5)  # the last repaint reaches the screen
    subprocess.run(["import", "-display", game.display, "-window", frame_of(game, window), path], check=True)
    print("saved " + os.path.relpath(path, ROOT))


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build")
    binary = os.path.join(build, "tavelo")
    if not os.access(binary, os.X_OK):
        sys.exit("no built game at %s: run `make build` first" % binary)
    require_tools()
    docs = os.path.join(ROOT, "docs")
    os.makedirs(docs, exist_ok=True)
    # A folder of the same name on every run, so that the chooser's path label does not change.
    folder = os.path.join(tempfile.gettempdir(), "tavelo-pictures")
    os.mkdir(folder)  # fails rather than taking over a folder that is someone else's
    try:
        pictures(folder)
        game = Game(binary, workdir=folder)
        wm = None
        try:
            # The screen first, then the window manager, then the game.
            game.start_screen("800x600")
            wm = window_manager(game)
            game.start_game()
            game.wait_focus(game.window)
            game.key("F1")
            save(game, game.window, os.path.join(docs, "main_window.png"))

            game.key("F2")
            chooser = game.find_window("Select File")
            # The first picture in the file list (at 3600, 600 twips), picked for the preview.
            x, y = client_origin(game, chooser)
            game.xdotool("mousemove", "--sync", str(x + 240 + 30), str(y + 40 + 8), "click", "1")
            save(game, chooser, os.path.join(docs, "picture_chooser.png"))
        finally:
            for p in (game.proc, wm, game.xvfb):
                if p and p.poll() is None:
                    p.kill()
                    p.wait()
    finally:
        shutil.rmtree(folder)


if __name__ == "__main__":
    main()
