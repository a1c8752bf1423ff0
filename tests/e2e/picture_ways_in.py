"""A picture named on the command line, or dropped on the main window from another program,
comes in as the chooser's "Ok" takes it: the preview shows it, the tiles stay empty until the
next new game, which cuts it. A file that cannot be a picture gets a message box, and the
game goes on with the picture it had; anything but local files is refused as a drop.

A picture that takes long to decode (a planted hang, in the decoder built for the tests)
leaves the window painted and the game playing, and ends in a message at the deadline;
Escape takes it back with no message, and Ctrl+Q quits at once.

    picture_ways_in.py GAME DRAG_SOURCE CASE
        CASE: command_line, command_line_bad, command_line_slow, command_line_escape,
              command_line_quit, drop, drop_escape, drop_escape_openbox (under openbox)
    TAVELO_TEST_DECODER names the decoder built for the tests.
"""

import os
import select
import shutil
import struct
import subprocess
import sys
import time

from harness import PATIENCE, Game, require_tools, spread, temporary_folder

NINTHS = [(255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 0), (255, 0, 255), (0, 255, 255),
          (255, 128, 0), (128, 0, 255), (255, 255, 255)]
MAIN_WIDTH = 404  # the main window's client area, 6060 twips


def bmp(width, height, colour_at):
    """A 24-bit BMP, bottom row first, rows padded to four bytes."""
    pad = (4 - width * 3 % 4) % 4
    rows = b""
    for y in reversed(range(height)):
        rows += b"".join(bytes(reversed(colour_at(x, y))) for x in range(width)) + b"\0" * pad
    header = struct.pack("<2sIHHI", b"BM", 54 + len(rows), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(rows), 2835, 2835, 0, 0)
    return header + info + rows


def marked_bmp(width, height):
    """An 8-bit grey BMP whose first stored row begins with the mark that sets off the test
    decoder's planted fault: at 12 MP, its estimate gives the decoder longer than it may go
    without coming forward, so a decoder that hangs is ended by the latter."""
    rows = b"TAVELO-PLANTED-FAULT".ljust(width, b"\x80") + b"\x80" * (width * (height - 1))
    palette = b"".join(bytes((i, i, i, 0)) for i in range(256))
    header = struct.pack("<2sIHHI", b"BM", 54 + 1024 + len(rows), 0, 0, 54 + 1024)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 8, 0, len(rows), 2835, 2835, 256, 0)
    return header + info + palette + rows


def nine_colours(size=150):
    return bmp(size, size, lambda x, y: NINTHS[3 * (3 * y // size) + 3 * x // size])


def near(a, b, tolerance=40):
    return all(abs(p - q) < tolerance for p, q in zip(a, b))


class Desk:
    """A folder of pictures, good and bad, made for one run and removed after it."""

    def __init__(self):
        self.dir = temporary_folder("tavelo-ways-in-")
        self.write("nine.bmp", nine_colours())
        self.write("red.bmp", bmp(60, 40, lambda x, y: (255, 0, 0)))
        self.write("notes.txt", b"not a picture\n")
        # With the decoder's planted fault set, this one hangs its decoder.
        self.write("slow.bmp", marked_bmp(4000, 3000))
        jpeg = subprocess.run(["convert", "-size", "90x90", "xc:red", "jpg:-"], check=True,
                              capture_output=True).stdout
        self.write("damaged.jpg", jpeg[:60] + b"Z" * 200)  # a JPEG's start, then no picture
        with open(self.path("big.bmp"), "wb") as f:
            f.truncate(256 * 1024 * 1024 + 1)  # sparse: larger than any picture, takes no room
        os.mkfifo(self.path("pipe.bmp"))
        os.mkdir(self.path("folder.bmp"))

    def write(self, name, data):
        with open(self.path(name), "wb") as f:
            f.write(data)

    def path(self, name):
        return os.path.join(self.dir, name)


def main_window(game):
    """The main window among the game's windows named "Tavelo" (a message box is one too)."""
    for w in tavelo_windows(game):
        if game.geometry(w)[2] == MAIN_WIDTH:
            return w
    raise AssertionError("no main window")


def tavelo_windows(game):
    r = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Tavelo$"], env=game.env,
                       capture_output=True, text=True)
    return r.stdout.split()


def message_box(game, timeout=PATIENCE):
    """Waits for a message box over the main window and returns it."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        others = [w for w in tavelo_windows(game) if w != game.window]
        if others:
            return others[0]
        time.sleep(0.05)
    raise AssertionError("no message box appeared")


def dismiss(game, box):
    game.wait_focus(box)
    game.key("Return")
    deadline = time.monotonic() + PATIENCE
    while box in tavelo_windows(game):
        if time.monotonic() > deadline:
            raise AssertionError("the message box stayed")
        time.sleep(0.05)


def preview_inner(game, origin):
    """The inner area of the main preview, at 3960, 120 twips, inside its two-pixel border."""
    ox, oy = origin
    return ox + 264 + 2, oy + 8 + 2


def shows_nine_colours(game, origin, shot):
    """The preview shows the 150-pixel nine-colour picture, each ninth where it belongs."""
    x0, y0 = preview_inner(game, origin)
    across, down = 121 * 150 / 154, 129 * 150 / 154
    for n in range(9):
        x = x0 + int((n % 3 + 0.5) * across / 3)
        y = y0 + int((n // 3 + 0.5) * down / 3)
        if not near(shot.pixel(x, y), NINTHS[n]):
            return False
    return True


def preview_pixels(game, origin, shot):
    x0, y0 = preview_inner(game, origin)
    return shot.region(x0, y0, x0 + 117, y0 + 125)


def click_button(game, origin, top):
    """Clicks the main window's button at `top` twips (they all stand at left 4200)."""
    ox, oy = origin
    game.xdotool("mousemove", "--sync", str(ox + 280 + 40), str(oy + round(top / 15) + 12), "click", "1")


def blanks(game, origin, shot):
    return sum(spread(shot.region(*game.cell_box(origin, r, c))) < 6 for r in range(3) for c in range(3))


def as_if_never_named(game, origin, preview):
    """A picture taken back leaves the game as if it had never been named: a new game deals
    the built-in picture, shown as `preview` was, and no message ever comes (one would block
    the new game)."""
    click_button(game, origin, 2280)
    game.wait_for("a game on the built-in picture", lambda s: blanks(game, origin, s) == 1)
    assert preview_pixels(game, origin, game.screen()) == preview
    assert tavelo_windows(game) == [game.window], "a message came for a picture taken back"


def empty_tiles(game, origin, shot):
    return all(spread(shot.region(*game.cell_box(origin, r, c))) < 6 for r in range(3) for c in range(3))


def new_game_cuts_nine_colours(game, origin):
    """F1 deals the chosen picture: every painted tile shows one of its ninths."""
    game.wait_focus(game.window)
    game.key("F1")

    def dealt(shot):
        seen = set()
        for r in range(3):
            for c in range(3):
                box = game.cell_box(origin, r, c)
                x, y = (box[0] + box[2]) // 2, (box[1] + box[3]) // 2
                for n, colour in enumerate(NINTHS[:8]):
                    if near(shot.pixel(x, y), colour):
                        seen.add(n)
        return len(seen) == 8

    game.wait_for("a new game on the nine colours", dealt)


def started(game):
    """The main window, once it has painted: the top-left of its client area."""
    game.window = main_window(game)

    def painted(shot):
        try:
            return game.client_origin(shot)
        except AssertionError:
            return None

    return game.wait_for("the main window painted", painted)


def built_in_preview(binary, desk):
    """What the preview shows at a plain start: the built-in picture."""
    with Game(binary, workdir=desk.dir) as game:
        origin = started(game)
        shot = game.wait_for("the built-in preview", lambda s: spread(preview_pixels(game, origin, s)) > 40 and s)
        return preview_pixels(game, origin, shot)


def command_line(binary, desk):
    # Named by its full path, and relative to the folder the game starts in.
    for arg in (desk.path("nine.bmp"), "nine.bmp"):
        with Game(binary, workdir=desk.dir, args=[arg]) as game:
            origin = started(game)
            game.wait_for("the named picture in the preview, the tiles empty",
                          lambda s: shows_nine_colours(game, origin, s) and empty_tiles(game, origin, s))
            new_game_cuts_nine_colours(game, origin)
            game.key("ctrl+q")
            game.wait_exit()


def command_line_bad(binary, desk):
    reference = built_in_preview(binary, desk)
    for name in ("nowhere.bmp", "folder.bmp", "pipe.bmp", "damaged.jpg", "big.bmp", "notes.txt"):
        with Game(binary, workdir=desk.dir, args=[desk.path(name)]) as game:
            origin = started(game)
            box = message_box(game)
            dismiss(game, box)
            game.wait_for("%s: the built-in picture in the preview" % name,
                          lambda s: preview_pixels(game, origin, s) == reference and empty_tiles(game, origin, s))
            # The game goes on: "&Start/New" deals the built-in picture, "&End" ends it.
            click_button(game, origin, 2280)
            game.wait_for("%s: a game on the built-in picture" % name, lambda s: blanks(game, origin, s) == 1)
            click_button(game, origin, 3240)
            game.wait_exit()


def with_test_decoder(binary):
    """A copy of the game (the program started and the game it becomes) beside the decoder
    built for the tests, which it then runs."""
    folder = temporary_folder("tavelo-faults-")
    shutil.copy(binary, os.path.join(folder, "tavelo"))
    shutil.copy(os.path.join(os.path.dirname(binary), "tavelo-game"), os.path.join(folder, "tavelo-game"))
    shutil.copy(os.environ["TAVELO_TEST_DECODER"], os.path.join(folder, "tavelo-decoder"))
    return os.path.join(folder, "tavelo")


def command_line_taken_back(binary, desk, keys):
    """A picture whose decoder dawdles, and `keys` pressed while the game waits for it.

    The decoder comes forward for ever and says its work is more than any picture's, so the
    game gives it the longest deadline there is: a hung one would be given up on a second or
    two after the game started, which a busy machine can take to paint the window."""
    slow = with_test_decoder(binary)
    reference = built_in_preview(binary, desk)
    os.environ["TAVELO_DECODER_FAULT"] = "dawdle"
    try:
        with Game(slow, workdir=desk.dir, args=[desk.path("slow.bmp")]) as game:
            # The window stands painted while the picture is still loading.
            origin = started(game)
            assert tavelo_windows(game) == [game.window], "a message came while the picture loaded"
            # A key typed before the window has the keyboard goes to no window at all.
            game.wait_focus(game.window)
            game.key(keys)
            if keys == "ctrl+q":
                # The game quits, with no message first.
                game.wait_exit()
                return
            as_if_never_named(game, origin, reference)
            click_button(game, origin, 3240)
            game.wait_exit()
    finally:
        del os.environ["TAVELO_DECODER_FAULT"]


def command_line_slow(binary, desk):
    reference = built_in_preview(binary, desk)
    binary = with_test_decoder(binary)
    os.environ["TAVELO_DECODER_FAULT"] = "hang"
    try:
        begun = time.monotonic()
        with Game(binary, workdir=desk.dir, args=[desk.path("slow.bmp")]) as game:
            # The hung decoder is given up on a second or two after the game started, which
            # a busy machine may take to paint the window: that the window paints while a
            # picture loads is seen with a decoder that dawdles (command_line_escape).
            origin = started(game)
            box = message_box(game)
            assert time.monotonic() - begun < 60, "the deadline was not kept"
            dismiss(game, box)
            game.wait_for("the built-in picture in the preview, the tiles empty",
                          lambda s: preview_pixels(game, origin, s) == reference and empty_tiles(game, origin, s))
            click_button(game, origin, 2280)
            game.wait_for("a game on the built-in picture", lambda s: blanks(game, origin, s) == 1)
            click_button(game, origin, 3240)
            game.wait_exit()
    finally:
        del os.environ["TAVELO_DECODER_FAULT"]


class Dragging:
    """Drags `urls` from a window of another program onto `target` (x, y) and lets go once
    the target has answered: `answer` is what the target said it would do there, `said` what
    that program heard back when the drop was over ("copy", "move" or "refused"). The
    program stays until the end of the `with`, as a file manager stays, for the game to fetch
    the files."""

    def __init__(self, game, source_binary, urls, target):
        self.game, self.source_binary, self.urls, self.target = game, source_binary, urls, target
        self.source = None
        self._pending = b""

    def _line(self, what):
        """The next line the drag source prints, waited for with the game's patience."""
        deadline = time.monotonic() + PATIENCE
        fd = self.source.stdout.fileno()
        while b"\n" not in self._pending:
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([fd], [], [], left)[0]:
                raise AssertionError("the drag source never said %s" % what)
            chunk = os.read(fd, 4096)
            if not chunk:
                raise AssertionError("the drag source ended before it said %s" % what)
            self._pending += chunk
        line, self._pending = self._pending.split(b"\n", 1)
        return line.decode().strip()

    def __enter__(self):
        game = self.game
        self.source = subprocess.Popen([self.source_binary, *self.urls], env=game.env, stdout=subprocess.PIPE)
        window = game.find_window("Drag source")
        # The keyboard is with the program the files come from, as with a file manager the
        # player has just been using.
        game.xdotool("windowactivate" if game.window_manager else "windowfocus", "--sync", window)
        game.wait_focus(window)
        sx, sy, sw, sh = game.geometry(window)
        game.xdotool("mousemove", "--sync", str(sx + sw // 2), str(sy + sh // 2))
        game.xdotool("mousedown", "1")
        assert self._line("that the drag began") == "dragging"
        tx, ty = self.target
        for step in range(1, 21):
            x = sx + sw // 2 + (tx - sx - sw // 2) * step // 20
            y = sy + sh // 2 + (ty - sy - sh // 2) * step // 20
            game.xdotool("mousemove", str(x), str(y))
        # Only the game's window answers, and the same all over it.
        answer = self._line("what the target answered")
        assert answer.startswith("answer "), answer
        self.answer = answer.split(" ", 1)[1]
        game.xdotool("mouseup", "1")
        while (said := self._line("how the drop ended")).startswith("answer "):
            pass
        self.said = said
        return self

    def __exit__(self, *exc):
        self.source.kill()
        self.source.wait()
        self.source.stdout.close()


def drop(binary, source_binary, desk):
    reference = built_in_preview(binary, desk)
    with Game(binary, workdir=desk.dir) as game:
        origin = started(game)
        x, y, w, h = game.geometry()
        centre = (x + w // 2, y + h // 2)
        game.wait_for("the built-in preview", lambda s: preview_pixels(game, origin, s) == reference)

        # Anything but local files is refused, and nothing changes.
        for urls in (["https://example.org/nine.bmp"], ["file://" + desk.path("nine.bmp"), "https://example.org/red.bmp"]):
            with Dragging(game, source_binary, urls, centre) as d:
                # The game itself refuses them when asked; refused, they are never dropped
                # (the source leaves instead), and what the screen shows after the next drop
                # below is checked again.
                assert d.answer == "refused", "%s: the game answered %r" % (urls, d.answer)
                assert d.said == "refused", "%s: the source heard %r" % (urls, d.said)
                shot = game.screen()
                assert preview_pixels(game, origin, shot) == reference and empty_tiles(game, origin, shot)
                assert game.window in tavelo_windows(game) and len(tavelo_windows(game)) == 1

        # A file that is no picture: the message, and the game goes on as it was.
        with Dragging(game, source_binary, ["file://" + desk.path("notes.txt")], centre) as d:
            assert d.answer == "copy" and d.said == "copy", (d.answer, d.said)
            dismiss(game, message_box(game))
            game.wait_focus(game.window)  # the message gave the keyboard back to the game
        shot = game.screen()
        assert preview_pixels(game, origin, shot) == reference and empty_tiles(game, origin, shot)

        # Several pictures: the first is taken, as a copy (offered a move, the source keeps it).
        with Dragging(game, source_binary, ["file://" + desk.path("nine.bmp"), "file://" + desk.path("red.bmp")],
                      centre) as d:
            assert d.answer == "copy" and d.said == "copy", (d.answer, d.said)
            game.wait_for("the dropped picture in the preview, the tiles empty",
                          lambda s: shows_nine_colours(game, origin, s) and empty_tiles(game, origin, s))
            # The game asked for the keyboard as it took the drop.
            game.wait_focus(game.window)
        assert os.path.exists(desk.path("nine.bmp"))
        new_game_cuts_nine_colours(game, origin)
        game.key("ctrl+q")
        game.wait_exit()


def drop_taken_back(binary, source_binary, desk, window_manager):
    """A dropped picture whose decoder dawdles, and Escape pressed while the game waits for
    it: the game's window asks for the keyboard as it takes the drop, so the key reaches the
    load and not the program the file came from (which would leave the load to run on)."""
    slow = with_test_decoder(binary)
    os.environ["TAVELO_DECODER_FAULT"] = "dawdle"
    try:
        with Game(slow, workdir=desk.dir, window_manager=window_manager) as game:
            origin = started(game)
            shot = game.wait_for("the built-in preview", lambda s: spread(preview_pixels(game, origin, s)) > 40 and s)
            before = preview_pixels(game, origin, shot)
            x, y, w, h = game.geometry()
            with Dragging(game, source_binary, ["file://" + desk.path("slow.bmp")], (x + w // 2, y + h // 2)) as d:
                assert d.answer == "copy" and d.said == "copy", (d.answer, d.said)
                game.wait_focus(game.window)
                game.key("Escape")
                as_if_never_named(game, origin, before)
            click_button(game, origin, 3240)
            game.wait_exit()
    finally:
        del os.environ["TAVELO_DECODER_FAULT"]


def main(binary, source_binary, case):
    require_tools()  # ImageMagick's convert comes with its import
    desk = Desk()
    if case == "command_line":
        command_line(binary, desk)
    elif case == "command_line_bad":
        command_line_bad(binary, desk)
    elif case == "command_line_slow":
        command_line_slow(binary, desk)
    elif case == "command_line_escape":
        command_line_taken_back(binary, desk, "Escape")
    elif case == "command_line_quit":
        command_line_taken_back(binary, desk, "ctrl+q")
    elif case == "drop":
        drop(binary, os.path.abspath(source_binary), desk)
    elif case in ("drop_escape", "drop_escape_openbox"):
        drop_taken_back(binary, os.path.abspath(source_binary), desk, case.endswith("openbox"))
    else:
        raise AssertionError("unknown case " + case)
    print("ok")


if __name__ == "__main__":
    main(*sys.argv[1:4])
