// The solved test.
#pragma once

#include "board/state.h"

namespace board {

// Scans the nine cells in reading order, lists the tiles found on them in `order`, and
// sets `solved` when every tile, the blank included, stands in its home cell.
void Check(BoardState& s, const Tiles& tiles);

}  // namespace board
