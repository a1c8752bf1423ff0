"""The three windows under a window manager (openbox): each opens centred on the screen
with its frame, each is a normal top-level window with no owner (the chooser kept out of
the task bar), and keys print on the main window only when they reach the window itself,
never while a control or the menu bar has them."""

import sys

from harness import Game, require_tools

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
        game.wait_for(name + " centred with its frame", lambda s: centred(game, window), timeout=10)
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


def main(binary):
    require_tools()
    with Game(binary, window_manager=True) as game:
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
        game.wait_focus(about)
        game.key("Tab", "space")
        game.wait_for("the About window to close", lambda s: not game.visible(about))

        # The picture chooser.
        game.wait_focus(game.window)
        game.key("F2")
        chooser = game.find_window("Select File")
        check_centred(game, chooser, "the picture chooser")
        check_normal_window(game, chooser, "the picture chooser", in_taskbar=False)
    print("ok")


if __name__ == "__main__":
    main(sys.argv[1])
