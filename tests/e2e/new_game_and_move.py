"""A new game in a real window shows one blank cell and eight painted ones, and a
click on a tile beside the blank moves it there."""

import sys

from harness import Game, mean, require_tools, spread


def blank_cells(game, origin, shot):
    """The cells that show one flat colour: blank tiles."""
    flat = []
    for r in range(3):
        for c in range(3):
            if spread(shot.region(*game.cell_box(origin, r, c))) < 6:
                flat.append((r, c))
    return flat


def main(binary):
    require_tools()
    with Game(binary) as game:
        origin = game.client_origin()
        # Before the first game all nine tiles are empty.
        game.wait_for("nine empty tiles", lambda s: len(blank_cells(game, origin, s)) == 9)
        game.wait_focus(game.window)
        game.key("F1")
        cells = game.wait_for("exactly one blank", lambda s: (b := blank_cells(game, origin, s)) and len(b) == 1 and b)
        (br, bc), = cells
        # A neighbour of the blank: the cell above, else below.
        nr = br - 1 if br > 0 else br + 1
        game.click_cell(origin, nr, bc)
        moved = game.wait_for("the blank to move where the tile was",
                              lambda s: blank_cells(game, origin, s) == [(nr, bc)] and s)
        # The Start/New button's access key deals again.
        board = [mean(moved.region(*game.cell_box(origin, r, c))) for r in range(3) for c in range(3)]
        game.key("alt+s")
        game.wait_for("a new deal", lambda s: len(blank_cells(game, origin, s)) == 1 and
                      [mean(s.region(*game.cell_box(origin, r, c))) for r in range(3) for c in range(3)] != board)
        game.key("ctrl+q")
        game.wait_exit()
    print("ok")


if __name__ == "__main__":
    main(sys.argv[1])
