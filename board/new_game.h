// A new game: cutting the picture into the tiles and dealing them onto the board.
#pragma once

#include "board/state.h"
#include "platform/basics.h"

namespace board {

// Paints the third-by-third slice of `pic2` whose top-left lies at (wid, hei) twips
// over the whole of tile `pic1`.
void addpic(platform::PictureBox& pic1, const platform::PictureBox& pic2, std::int32_t wid, std::int32_t hei);

// The new game: paints the slices, wipes the blank, deals the tiles at random onto the
// nine cells (always an arrangement that can be solved), ends a running win sequence
// and starts the idle mascot.
void Command1_Click(BoardState& s, const MainControls& c, platform::Random& rnd);

// True when the arrangement of the tiles on the grid can be slid back to the picture.
bool solvable(const BoardState& s, const Tiles& tiles);

}  // namespace board
