"""One game start to finish, the way a player plays it: choose a nine-colour picture in
the chooser with the keyboard, deal, read the board off the screen, click a shortest
solution, see the congratulation and the laughing face, see the finish smiley half a
minute later, deal again, and quit with Ctrl+Q."""

import os
import struct
import subprocess
import sys
from collections import deque

from harness import GRID, TILE, TWIPS_PER_PIXEL, Game, mean, require_tools, spread, temporary_folder

HERE = os.path.dirname(os.path.abspath(__file__))
FINISH = os.path.join(HERE, "..", "..", "assets", "finish.gif")
MASCOT5 = os.path.join(HERE, "..", "..", "assets", "mascot5.gif")

# The nine flat colours of the picture's ninths, in reading order.
NINTHS = [(255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 0), (255, 0, 255),
          (0, 255, 255), (255, 128, 0), (128, 0, 255), (255, 255, 255)]
BLUE = (0, 0, 192)


def write_nine_colours_bmp(path, width=150, height=150):
    """A 24-bit BMP cut into a 3 x 3 grid of flat colours."""
    row_bytes = (width * 3 + 3) // 4 * 4
    rows = []
    for y in range(height - 1, -1, -1):  # BMP rows run bottom-up
        row = bytearray()
        for x in range(width):
            r, g, b = NINTHS[3 * (y * 3 // height) + x * 3 // width]
            row += bytes((b, g, r))
        rows.append(bytes(row) + b"\0" * (row_bytes - len(row)))
    pixels = b"".join(rows)
    header = struct.pack("<2sIHHI", b"BM", 54 + len(pixels), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    with open(path, "wb") as f:
        f.write(header + info + pixels)


def near(a, b, tolerance=40):
    return all(abs(x - y) <= tolerance for x, y in zip(a, b))


def read_board(game, origin, shot):
    """The tile on each cell, or None when some cell shows no tile we know."""
    board = []
    for r in range(3):
        for c in range(3):
            region = shot.region(*game.cell_box(origin, r, c, inset=12))
            if spread(region) > 12:
                return None
            colour = mean(region)
            # The picture is a BMP of flat colours, so its ninths show exactly.
            found = [n for n in range(8) if near(colour, NINTHS[n], 8)]
            if found:
                board.append(found[0])
            elif near(colour, NINTHS[8], 8):
                return None  # the bottom-right ninth never shows during play
            else:
                board.append(8)  # the blank's plain background
    return board if sorted(board) == list(range(9)) else None


def shortest_solution(board):
    """Tiles to click, breadth-first over the positions reachable from `board`."""
    start, goal = tuple(board), tuple(range(9))
    came = {start: None}
    todo = deque([start])
    while todo and goal not in came:
        pos = todo.popleft()
        blank = pos.index(8)
        r, c = divmod(blank, 3)
        for nr, nc in ((r - 1, c), (r + 1, c), (r, c - 1), (r, c + 1)):
            if 0 <= nr < 3 and 0 <= nc < 3:
                nxt = list(pos)
                nxt[blank], nxt[3 * nr + nc] = nxt[3 * nr + nc], 8
                nxt = tuple(nxt)
                if nxt not in came:
                    came[nxt] = (pos, pos[3 * nr + nc])
                    todo.append(nxt)
    if goal not in came:
        raise AssertionError("the dealt board %s cannot be solved" % (board,))
    clicks, pos = [], goal
    while came[pos]:
        pos, tile = came[pos]
        clicks.append(tile)
    return clicks[::-1]


def rgba(path):
    """A picture's pixels as (width, height, bytes of RGBA)."""
    out = subprocess.run(["convert", path, "-depth", "8", "rgba:-"], check=True, capture_output=True).stdout
    size = subprocess.run(["identify", "-format", "%w %h", path + "[0]"], check=True,
                          capture_output=True, text=True).stdout.split()
    return int(size[0]), int(size[1]), out


def finish_matches(game, origin, shot):
    """Where the finish smiley is opaque the board shows it; elsewhere the puzzle picture."""
    w, h, px = rgba(FINISH)
    step = 1010 / TWIPS_PER_PIXEL          # a third of the smiley's box, in its pixels
    scale = step / (TILE / TWIPS_PER_PIXEL)  # smiley pixels per screen pixel
    checked = wrong = 0
    for n in range(9):
        r, c = divmod(n, 3)
        for fy in (0.25, 0.4, 0.55, 0.7):
            for fx in (0.25, 0.4, 0.55, 0.7):
                # A point of the tile's canvas, which starts inside its 2-pixel border.
                cx, cy = int(fx * 60), int(fy * 60)
                sx, sy = int(c * step + (cx + 0.5) * scale), int(r * step + (cy + 0.5) * scale)
                around = [px[4 * (y * w + x):4 * (y * w + x) + 4]
                          for y in range(max(0, sy - 3), min(h, sy + 4)) for x in range(max(0, sx - 3), min(w, sx + 4))]
                if not (all(p[3] == 255 for p in around) or all(p[3] == 0 for p in around)):
                    continue  # too near the smiley's outline
                if around[0][3] == 255:
                    if max(max(p[k] for p in around) - min(p[k] for p in around) for k in range(3)) > 40:
                        continue  # too near an eye or the mouth
                    i = 4 * (sy * w + sx)
                    expected = tuple(px[i:i + 3])
                elif n < 8:
                    expected = NINTHS[n]
                else:
                    continue  # the blank keeps its plain background
                x = origin[0] + round(GRID[c] / TWIPS_PER_PIXEL) + 2 + cx
                y = origin[1] + round(GRID[r] / TWIPS_PER_PIXEL) + 2 + cy
                checked += 1
                wrong += not near(shot.pixel(x, y), expected, 60)
    return checked >= 40 and wrong == 0


def laughing(game, origin, shot):
    """The mascot's spot shows the laughing face over the window's blue."""
    w, h, px = rgba(MASCOT5)
    x0, y0 = origin[0] + 120 // TWIPS_PER_PIXEL, origin[1] + 3360 // TWIPS_PER_PIXEL
    checked = wrong = 0
    for y in range(0, h, 3):
        for x in range(0, w, 3):
            i = 4 * (y * w + x)
            if px[i + 3] != 255:
                continue
            checked += 1
            wrong += not near(shot.pixel(x0 + x, y0 + y), tuple(px[i:i + 3]), 50)
    return checked > 50 and wrong <= checked // 20


def message_width(origin, shot):
    """How wide the message line's text is right now, in pixels."""
    x0, y0 = origin[0] + 2070 // TWIPS_PER_PIXEL, origin[1] + 3360 // TWIPS_PER_PIXEL
    columns = [x for x in range(x0, x0 + 260)
               if any(shot.pixel(x, y) != BLUE for y in range(y0 + 2, y0 + 28))]
    return columns[-1] - columns[0] if columns else 0


def main(binary):
    require_tools()
    folder = temporary_folder("tavelo-play-")
    write_nine_colours_bmp(os.path.join(folder, "ninths.bmp"))
    with Game(binary, workdir=folder) as game:
        origin = game.client_origin()

        # Choose the picture with the keyboard alone.
        game.wait_focus(game.window)
        game.key("F2")
        chooser = game.find_window("Select File")
        game.wait_focus(chooser)
        game.key("Tab", "Tab")      # from the drive list through the folders to the files
        game.key("Down")            # the first (and only) BMP: it loads and previews
        game.key("Tab", "Tab")      # past the type box to Ok
        game.key("space")
        game.wait_for("the chooser to close", lambda s: not game.visible(chooser))
        game.wait_focus(game.window)

        game.key("alt+s")
        board = game.wait_for("a dealt board of the chosen picture", lambda s: read_board(game, origin, s))
        for tile in shortest_solution(board):
            cell = board.index(tile)
            game.click_cell(origin, *divmod(cell, 3))
            blank = board.index(8)
            board[blank], board[cell] = tile, 8
            expected = list(board)
            game.wait_for("tile %d to slide" % tile, lambda s: read_board(game, origin, s) == expected)

        game.wait_for("the laughing face", lambda s: laughing(game, origin, s))
        game.wait_for("CONGRATULATION on the message line", lambda s: message_width(origin, s) > 150)
        game.wait_for("the finish smiley over the board", lambda s: finish_matches(game, origin, s), timeout=45)

        game.key("F1")
        game.wait_for("a new deal without the smiley", lambda s: read_board(game, origin, s))
        game.key("ctrl+q")
        game.wait_exit()
    print("ok")


if __name__ == "__main__":
    main(sys.argv[1])
