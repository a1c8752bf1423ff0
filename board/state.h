// The main window's board-state record and the controls the game logic works on.
#pragma once

#include "platform/basics.h"
#include "platform/controls.h"
#include "platform/scheduler.h"

#include <array>
#include <cstdint>
#include <string>

namespace board {

using platform::Flag;

// The whole state of a game, in the order the main window declares it. Everything
// starts at zero; the scratch counters i, j, k, p and q are shared by every procedure,
// and each sets them before it reads them.
struct BoardState {
    std::int32_t H = 0;    // slice step down; in a move, the clicked tile's old Top
    std::int32_t Hl = 0;   // y offset of the slice being painted
    std::int32_t W = 0;    // slice step across; in a move, the clicked tile's old Left
    std::int32_t Wl = 0;   // x offset of the slice being painted
    Flag default_ = 0;     // True: play the built-in picture; False: the chosen one
    std::uint8_t i = 0;
    std::uint8_t j = 0;
    std::uint8_t k = 0;
    std::array<std::int32_t, 3> pos{};   // grid coordinates, the same on both axes
    std::uint8_t p = 0;    // tiles found by Check; the drawn row of a deal
    std::uint8_t q = 0;    // the drawn column of a deal
    Flag solved = 0;
    std::array<std::int16_t, 9> order{};  // tiles found on grid cells, in reading order
    std::array<std::array<Flag, 3>, 3> used{};  // (row, column): the cell has a tile
    std::string msg;
    std::int16_t idle = 0;  // timer beats since the last tile click
};

// Tile n's home is row n / 3, column n % 3; tile 8 is the blank.
inline constexpr int kTiles = 9;
inline constexpr int kBlank = 8;
inline constexpr float kTileSize = 1000.0f;

using Tiles = std::array<platform::PictureBox*, kTiles>;

// The main window's controls that the board and the timed effects act on. The window
// owns them; this only names them.
struct MainControls {
    Tiles Picture1{};
    platform::PictureBox* Picture3 = nullptr;  // the chosen picture
    platform::PictureBox* Picture4 = nullptr;  // the built-in picture
    platform::PictureBox* Picture5 = nullptr;  // the finish picture
    std::array<platform::Image*, 6> Image1{};  // the mascot's frames, 5 the laughing one
    platform::Label* Label1 = nullptr;
    platform::Timer* Timer1 = nullptr;  // reveal of the finish picture; also the board's lock
    platform::Timer* Timer2 = nullptr;  // the congratulation
    platform::Timer* Timer3 = nullptr;  // the message blinker
    platform::Timer* Timer4 = nullptr;  // the idle mascot
};

}  // namespace board
