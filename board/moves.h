// Tile moves: a click on a tile beside the blank swaps the two.
#pragma once

#include "board/state.h"

namespace board {

// What a click on a tile did.
enum class Move {
    Slid,          // the tile and the blank traded places
    Won,           // ... and that restored the picture
    Locked,        // the board is locked from a win until the next new game
    NotBesideBlank // the blank itself, or a tile not directly beside it
};

// A click on tile `Index` (0 to 8). Every click first resets the idle count.
Move Picture1_Click(BoardState& s, const MainControls& c, std::int16_t Index);

// Makes tile `Index` and the blank trade places, then runs the solved test; a solved
// board starts the win sequence and stops the idle mascot.
void Slide(BoardState& s, const MainControls& c, std::int16_t Index);

}  // namespace board
