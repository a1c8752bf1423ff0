"""The three windows under a window manager (openbox): each opens centred on the screen
with its frame, each is a normal top-level window with no owner (the chooser kept out of
the task bar), and keys print on the main window only when they reach the window itself,
never while a control or the menu bar has them. Each offers the window manager only the
title-bar buttons it may have; a window asked for comes back from minimised; a failure
message shows the whole of its text."""

import os
import struct
import subprocess
import sys

from harness import Game, mean, require_tools, temporary_folder

BLUE = (0, 0, 192)
# A spot of the main window's own surface, clear of every control (pixels in the client).
SURFACE = (240, 260)
# Where the first two printed lines fall, left of the first tile (which starts at 16, 16).
LINE_HEIGHT = 13


def centred(game, window, slack=2):
    """The window's frame, once it stands centred on the screen, or None."""
    frame = game.frame(window)
    if not frame:
        return None
    x, y, w, h = frame
    sw, sh = game.display_size()
    dx, dy = (2 * x + w) / 2 - sw / 2, (2 * y + h) / 2 - sh / 2
    return frame if abs(dx) <= slack and abs(dy) <= slack else None


def check_centred(game, window, name):
    try:
        game.until(name + " centred with its frame", lambda: centred(game, window))
    except AssertionError:
        raise AssertionError("%s: frame %s on a %s screen is not centred" % (name, game.frame(window),
                                                                            game.display_size()))


def check_normal_window(game, window, name, in_taskbar=True):
    kind = game.xprop(window, "_NET_WM_WINDOW_TYPE")
    assert kind == "_NET_WM_WINDOW_TYPE_NORMAL", "%s is a %s window" % (name, kind)
    owner = game.xprop(window, "WM_TRANSIENT_FOR")
    assert owner is None, "%s is tied to window %s" % (name, owner)
    state = game.xprop(window, "_NET_WM_STATE") or ""
    assert ("_NET_WM_STATE_SKIP_TASKBAR" not in state) == in_taskbar, \
        "%s: %s in the task bar (state %r)" % (name, "not" if in_taskbar else "shown", state)


def printed_lines(shot, origin):
    """Whether each of the first two print lines shows anything but the window's blue."""
    ox, oy = origin
    return tuple(any(shot.pixel(ox + x, oy + y) != BLUE for x in range(0, 15)
                     for y in range(line * LINE_HEIGHT + 1, (line + 1) * LINE_HEIGHT - 1))
                 for line in (0, 1))


# What the Motif hints say (functions, decorations), by bit.
MWM_FUNC_RESIZE, MWM_FUNC_MINIMIZE, MWM_FUNC_MAXIMIZE = 0x2, 0x8, 0x10
MWM_DECOR_RESIZEH, MWM_DECOR_MINIMIZE, MWM_DECOR_MAXIMIZE = 0x4, 0x20, 0x40

# A file whose name is wider than two thirds of the screen, and that is no picture.
LONG_NAME = ("zz holiday photos from the long summer at the seaside with grandmother and the dog, "
             "number seventeen, the very last one of them all.bmp")


def bmp(width, height, colour):
    """A 24-bit BMP of one flat colour."""
    row = bytes(colour[::-1]) * width + b"\0" * ((4 - 3 * width % 4) % 4)
    pixels = row * height
    return (b"BM" + struct.pack("<IHHI", 54 + len(pixels), 0, 0, 54) +
            struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(pixels), 2835, 2835, 0, 0) + pixels)


def check_buttons(game, window, name, minimise):
    """The buttons a window offers: close always, minimise where it may have one, never
    maximise, and a size that cannot change.

    Openbox reads a fixed size from the normal hints (minimum = maximum) and then offers
    neither resizing nor maximising; of the Motif hints it reads only whether the window
    may be moved or resized, and takes minimising away from a window by its type alone. So
    what the window asks for is read where it reaches the X server, and what openbox then
    offers where it says so (_NET_WM_ALLOWED_ACTIONS)."""
    # Openbox may give a window its frame extents before it manages it, and says what it
    # offers once it does.
    allowed = game.until("%s: the window manager's allowed actions" % name,
                         lambda: game.xprop(window, "_NET_WM_ALLOWED_ACTIONS"))
    allowed = set(allowed.replace(" ", "").split(","))
    flags, functions, decorations = (int(v, 16) for v in game.xprop(window, "_MOTIF_WM_HINTS").split(",")[:3])
    assert flags & 1 and flags & 2, "%s: Motif hints without functions or decorations (%x)" % (name, flags)
    assert not functions & (MWM_FUNC_MAXIMIZE | MWM_FUNC_RESIZE), "%s: asks to be maximised or resized" % name
    assert not decorations & (MWM_DECOR_MAXIMIZE | MWM_DECOR_RESIZEH), "%s: asks for a maximise button" % name
    assert bool(functions & MWM_FUNC_MINIMIZE) == minimise and bool(decorations & MWM_DECOR_MINIMIZE) == minimise, \
        "%s: minimise %s in the Motif hints (%x, %x)" % (name, "missing" if minimise else "asked for",
                                                          functions, decorations)
    hints = game.xprop(window, "WM_NORMAL_HINTS") or ""
    least = hints.split("minimum size:")[1].split("\n")[0].strip()
    most = hints.split("maximum size:")[1].split("\n")[0].strip()
    assert least == most, "%s: its size may change (%s to %s)" % (name, least, most)
    for action in ("_NET_WM_ACTION_MAXIMIZE_HORZ", "_NET_WM_ACTION_MAXIMIZE_VERT", "_NET_WM_ACTION_RESIZE"):
        assert action not in allowed, "%s: the window manager offers %s" % (name, action)
    assert "_NET_WM_ACTION_CLOSE" in allowed, "%s: no close box" % name
    if minimise:
        assert "_NET_WM_ACTION_MINIMIZE" in allowed, "%s: no minimise button" % name


def minimise(game, window):
    # xdotool's --sync gives up without a word after a while of its own; the window manager
    # says it is done in the window's state.
    game.xdotool("windowminimize", "--sync", window)
    try:
        game.until("the window to minimise", lambda: "Iconic" in (game.xprop(window, "WM_STATE") or ""))
    except AssertionError:
        raise AssertionError("the window did not minimise (state %s)" % game.xprop(window, "WM_STATE"))


def check_back(game, window, name):
    """The window is on the screen again, not minimised, and the active one; it stands where
    it stood once the window manager has drawn it growing back."""
    game.wait_focus(window)
    check_centred(game, window, name)
    assert game.visible(window), "%s is not on the screen" % name
    assert "Normal" in game.xprop(window, "WM_STATE"), "%s: %s" % (name, game.xprop(window, "WM_STATE"))
    assert "_NET_WM_STATE_HIDDEN" not in (game.xprop(window, "_NET_WM_STATE") or ""), "%s is still hidden" % name


def client_rect(game, window):
    """Where the window's own area (inside its frame) stands on the screen: x, y, w, h."""
    out = subprocess.run(["xwininfo", "-id", window], env=game.env, check=True, capture_output=True,
                         text=True).stdout
    info = dict(line.strip().split(": ", 1) for line in out.splitlines() if ": " in line)
    return (int(info["Absolute upper-left X"]), int(info["Absolute upper-left Y"]), int(info["Width"]),
            int(info["Height"]))


def next_window(game, name, besides):
    """A window of that name on the screen other than `besides`, or None."""
    r = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^%s$" % name], env=game.env,
                       capture_output=True, text=True)
    return next((w for w in r.stdout.split() if w != besides), None)


def text_width(text):
    """How wide the text is, as one line in the controls' font (ink, in pixels)."""
    font = subprocess.run(["fc-match", "-f", "%{file}", "Liberation Sans"], check=True,
                          capture_output=True, text=True).stdout
    out = subprocess.run(["convert", "-font", font, "-density", "96", "-pointsize", "8", "label:" + text,
                          "-trim", "-format", "%w", "info:"], check=True, capture_output=True, text=True).stdout
    return int(out)


def check_message_not_cut(game, box, text):
    """The message box stands on the screen whole, and its lines hold all of its text: the
    ink of its lines together is as long as the text written in one line, less only the
    spaces where the lines break.

    The box is measured on screenshots until one shows it so: the window manager maps it
    before the game has painted it, and a box cut short never gets there."""
    written = text_width(text.replace("\n", " "))
    found = []

    def whole(shot):
        found[:] = [message_fault(game, box, shot, written)]
        return found[0] is None

    try:
        game.wait_for("the whole message on the screen", whole)
    except AssertionError as e:
        raise AssertionError("%s: %s" % (found[0] if found else "not measured", e))


def message_fault(game, box, shot, written):
    """What is wrong with the message box on this screenshot, or None."""
    x, y, w, h = game.frame(box)
    sw, sh = game.display_size()
    if not (0 <= x and x + w <= sw and 0 <= y and y + h <= sh):
        return "the message %s is off the %s screen" % ((x, y, w, h), (sw, sh))
    cx, cy, cw, ch = client_rect(game, box)
    back = mean(shot.region(cx + 1, cy + 1, cx + 4, cy + 4))
    inky = lambda p: sum(abs(p[k] - back[k]) for k in range(3)) > 150
    bands, inside = [], False
    for row in range(cy, cy + ch):
        ink = [col for col in range(cx, cx + cw) if inky(shot.pixel(col, row))]
        if ink and not inside:
            bands.append([min(ink), max(ink)])
        elif ink:
            bands[-1] = [min(bands[-1][0], min(ink)), max(bands[-1][1], max(ink))]
        inside = bool(ink)
    lines = bands[:-1]  # the last is the OK button
    if len(lines) < 3:
        return "the message shows %d lines: %s" % (len(lines), bands)
    for left, right in lines:
        if right >= cx + cw - 4:
            return "a line runs to the box's edge (%d of %d)" % (right - cx, cw)
    shown = sum(right - left + 1 for left, right in lines)
    spaces = 4 * (len(lines) - 1)  # a space and the ink's edges at each break, generously
    if not written - spaces - 0.04 * written <= shown <= written + 0.04 * written:
        return "the message's lines hold %d px of ink, its text %d px" % (shown, written)
    return None


def main(binary):
    require_tools()
    workdir = temporary_folder()
    with open(os.path.join(workdir, "a.bmp"), "wb") as f:
        f.write(bmp(30, 20, (200, 40, 40)))
    with open(os.path.join(workdir, LONG_NAME), "wb") as f:
        f.write(b"no picture at all, only words" * 4)
    with Game(binary, workdir=workdir, window_manager=True) as game:
        check_centred(game, game.window, "the main window")
        check_normal_window(game, game.window, "the main window")
        game.wait_focus(game.window)
        origin = game.client_origin()
        assert printed_lines(game.screen(), origin) == (False, False), "something printed at start-up"

        # None of these reaches the window itself: the first tile has the focus, then the
        # menu bar after a lone Alt, then again after Escape out of an open menu.
        game.key("x", "a", "Return")
        game.key("alt", "x", "Escape")
        game.key("alt+g", "Escape", "x", "Escape", "Escape")
        # A click on the window's own surface gives it the keyboard: this key prints.
        game.xdotool("mousemove", "--sync", str(origin[0] + SURFACE[0]), str(origin[1] + SURFACE[1]),
                     "click", "1")
        game.key("x")
        shot = game.wait_for("the key's code printed", lambda s: printed_lines(s, origin)[0] and s)
        # Keys are handled in order, so the earlier ones have been too: had any of them
        # printed, this code would stand on a later line.
        assert printed_lines(shot, origin) == (True, False), "a key printed that did not reach the window"

        # The About window: Tab keeps the focus on "&Ok", and space presses it.
        game.key("alt+o", "a")
        about = game.find_window("About Tavelo")
        check_centred(game, about, "the About window")
        check_normal_window(game, about, "the About window")
        check_buttons(game, about, "the About window", minimise=False)
        check_buttons(game, game.window, "the main window", minimise=True)
        # Asked for again while minimised, it comes back.
        game.wait_focus(about)
        minimise(game, about)
        game.wait_focus(game.window)
        game.key("alt+o", "a")
        check_back(game, about, "the About window")
        game.key("Tab", "space")
        game.wait_for("the About window to close", lambda s: not game.visible(about))

        # The picture chooser.
        game.wait_focus(game.window)
        game.key("F2")
        chooser = game.find_window("Select File")
        check_centred(game, chooser, "the picture chooser")
        check_normal_window(game, chooser, "the picture chooser", in_taskbar=False)
        check_buttons(game, chooser, "the picture chooser", minimise=False)

        # Minimised, the chooser comes back by F2 and by "&ChangePicture" (Alt+C).
        for keys in ("F2", "alt+c"):
            game.wait_focus(chooser)
            minimise(game, chooser)
            game.wait_focus(game.window)
            game.key(keys)
            check_back(game, chooser, "the picture chooser, asked for by %s," % keys)


        # The long name's file is the second in the file list: the first one's picture loads,
        # then the arrow key selects the second, which is no picture.
        cx, cy, _, _ = client_rect(game, chooser)
        game.xdotool("mousemove", "--sync", str(cx + 240 + 40), str(cy + 40 + 9))
        game.xdotool("click", "1")
        game.key("Down")
        box = game.wait_for("the message box", lambda s: next_window(game, "Select File", chooser))
        game.wait_for("the message framed", lambda s: game.frame(box))
        check_buttons(game, box, "a message box", minimise=False)
        check_message_not_cut(game, box, '"%s" cannot be used as a picture.\n'
                                         'The file is not a picture the game can open.' % LONG_NAME)
        game.wait_focus(box)
        game.key("Return")
        game.wait_for("the message to close", lambda s: not game.visible(box))

        # "Ok" while the main window is minimised (the first file stays chosen): the main
        # window comes back, active.
        minimise(game, game.window)
        game.xdotool("mousemove", "--sync", str(cx + 360 + 44), str(cy + 152 + 12), "click", "1")
        game.wait_for("the chooser to close", lambda s: not game.visible(chooser))
        check_back(game, game.window, "the main window after Ok in the chooser")
    print("ok")


if __name__ == "__main__":
    main(sys.argv[1])
