"""A message box belongs to the window it was raised from: it is transient for that window
(so the window manager keeps it over it and out of the task bar), carries the game's icon,
and once the player presses Enter on it the keyboard is back in that window, where the
next key does what it would have done before the box came. A window closed by the
keyboard gives the keyboard back the same way, to the window the player was in before.

    message_boxes.py BINARY CASE WM
        CASE: prompt (Ok with no file chosen), pick (a file that is no picture, chosen with
              the arrow keys), ok (Ok on a file that went since it was chosen),
              command_line (a name on the command line that leads to no file),
              close (the chooser's "Close", by the keyboard)
        WM:   openbox, or none"""

import os
import subprocess
import sys

from harness import Game, mean, require_tools, temporary_folder
from window_manager import bmp, client_rect

RED, GREEN, BLUE = (200, 40, 40), (40, 200, 40), (40, 40, 200)
# The chooser's preview, in pixels of its client area: its inside, away from the border.
PREVIEW = (120 + 20, 232 + 20, 120 + 180, 232 + 113)


def game_windows(game, name):
    r = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^%s$" % name], env=game.env,
                       capture_output=True, text=True)
    return r.stdout.split()


def focus(game):
    r = subprocess.run(["xdotool", "getwindowfocus"], env=game.env, capture_output=True, text=True)
    return r.stdout.strip()


def message_box(game, title, besides=()):
    """The message box of that title once it is framed (or mapped, without a window manager)
    and has the keyboard."""
    box = game.wait_for("a message box titled %r" % title,
                        lambda s: next((w for w in game_windows(game, title) if w not in besides), None))
    if game.window_manager:
        game.wait_for("the message framed", lambda s: game.frame(box))
    game.wait_focus(box)
    return box


def check_belongs(game, box, owner, what):
    """The box is transient for its window, and carries an icon of its own."""
    transient = game.xprop(box, "WM_TRANSIENT_FOR")
    assert transient and int(transient.split("#")[-1].strip(), 16) == int(owner), \
        "%s: the box is transient for %s, not for its window %s" % (what, transient, owner)
    assert game.xprop(box, "_NET_WM_ICON"), "%s: the box has no icon" % what
    state = game.xprop(box, "_NET_WM_STATE") or ""
    assert "_NET_WM_STATE_SKIP_TASKBAR" in state, "%s: the box asks for a task-bar entry (%r)" % (what, state)


def close_with_enter(game, box, owner, what):
    game.key("Return")
    game.wait_for("%s: the box to close" % what, lambda s: not game.visible(box))
    try:
        game.wait_focus(owner)
    except AssertionError:
        raise AssertionError("%s: after the box the keyboard is in window %s, not in %s" % (what, focus(game), owner))
    if game.window_manager:
        r = subprocess.run(["xdotool", "getactivewindow"], env=game.env, capture_output=True, text=True)
        assert r.stdout.strip() == owner, "%s: the active window is %s, not %s" % (what, r.stdout.strip(), owner)


def preview_colour(game, chooser, shot):
    cx, cy, _, _ = client_rect(game, chooser)
    x0, y0, x1, y1 = PREVIEW
    return mean(shot.region(cx + x0, cy + y0, cx + x1, cy + y1))


def near(a, b, tolerance=30):
    return all(abs(a[k] - b[k]) <= tolerance for k in range(3))


def wait_preview(game, chooser, colour, what):
    try:
        game.wait_for(what, lambda s: near(preview_colour(game, chooser, s), colour))
    except AssertionError:
        raise AssertionError("%s: the preview shows %s" % (what, preview_colour(game, chooser, game.screen())))


def chooser_case(binary, case, wm):
    workdir = temporary_folder()
    for name, colour in (("a.bmp", RED), ("b.bmp", GREEN), ("d.bmp", BLUE)):
        with open(os.path.join(workdir, name), "wb") as f:
            f.write(bmp(30, 20, colour))
    with open(os.path.join(workdir, "c.bmp"), "wb") as f:
        f.write(b"only words, no picture")
    with Game(binary, workdir=workdir, window_manager=wm) as game:
        game.wait_focus(game.window)
        game.key("F2")
        chooser = game.find_window("Select File")
        game.wait_focus(chooser)
        # The focus starts on the drive list; Tab twice reaches the file list, where the
        # arrow keys choose a file.
        if case == "prompt":
            game.key("Tab", "Tab", "Tab", "Tab", "space")  # "Ok" with nothing chosen
            box = message_box(game, "Choose FileName")
            check_belongs(game, box, chooser, case)
            close_with_enter(game, box, chooser, case)
            # Back on "Ok": two steps back to the file list, where Down chooses the first file.
            game.key("shift+Tab", "shift+Tab", "Down")
            wait_preview(game, chooser, RED, "the first file after the prompt")
        elif case == "pick":
            game.key("Tab", "Tab", "Down")
            wait_preview(game, chooser, RED, "the first file")
            game.key("Down")
            wait_preview(game, chooser, GREEN, "the second file")
            game.key("Down")  # the third is no picture
            box = message_box(game, "Select File", besides=(chooser,))
            check_belongs(game, box, chooser, case)
            close_with_enter(game, box, chooser, case)
            game.key("Down")
            wait_preview(game, chooser, BLUE, "the fourth file after the failure")
        else:
            game.key("Tab", "Tab", "Down")
            wait_preview(game, chooser, RED, "the first file")
            os.remove(os.path.join(workdir, "a.bmp"))  # gone before "Ok"
            game.key("Tab", "Tab", "space")
            box = message_box(game, "Select File", besides=(chooser,))
            check_belongs(game, box, chooser, case)
            close_with_enter(game, box, chooser, case)
            # The chooser stays open on the file that went; back on the file list, Down
            # chooses the next one.
            assert game.visible(chooser), "the chooser closed"
            game.key("shift+Tab", "shift+Tab", "Down")
            wait_preview(game, chooser, GREEN, "the next file after the failure on Ok")


def close_case(binary, wm):
    with Game(binary, window_manager=wm) as game:
        for n in range(2):  # the second time, the keyboard came back by the first
            game.wait_focus(game.window)
            game.key("F2")
            chooser = game.find_window("Select File")
            game.wait_focus(chooser)
            game.key("Tab", "Tab", "Tab", "Tab", "Tab", "space")  # "Close"
            game.wait_for("the chooser to close", lambda s: not game.visible(chooser))
            try:
                game.wait_focus(game.window)
            except AssertionError:
                raise AssertionError("after Close the keyboard is in window %s, not in the main window %s"
                                     % (focus(game), game.window))


def command_line_case(binary, wm):
    workdir = temporary_folder()
    with Game(binary, workdir=workdir, window_manager=wm, args=[os.path.join(workdir, "nowhere.bmp")]) as game:
        box = message_box(game, "Tavelo", besides=(game.window,))
        check_belongs(game, box, game.window, "command line")
        close_with_enter(game, box, game.window, "command line")
        # The keyboard is the main window's: F2 opens the chooser.
        game.key("F2")
        game.find_window("Select File")


def main(binary, case, wm):
    require_tools()
    with_wm = {"openbox": True, "none": False}[wm]
    if case == "command_line":
        command_line_case(binary, with_wm)
    elif case == "close":
        close_case(binary, with_wm)
    else:
        chooser_case(binary, case, with_wm)
    print("ok")


if __name__ == "__main__":
    main(*sys.argv[1:4])
