// Tile moves and the start of the win sequence.
#include "board/moves.h"

#include "board/check.h"

namespace board {

namespace {
// Sums and differences are reduced to 32-bit floats, then compared exactly: a tile one
// twip off the grid spacing is no neighbour.
float plus(float a, double b) { return static_cast<float>(double(a) + b); }
}  // namespace

Move Picture1_Click(BoardState& s, const MainControls& c, std::int16_t Index) {
    s.idle = 0;
    if (c.Timer1->Enabled()) return Move::Locked;

    const platform::PictureBox& tile = *c.Picture1[Index];
    const platform::PictureBox& blank = *c.Picture1[kBlank];
    const bool above = plus(tile.Top(), kTileSize) == blank.Top() && blank.Left() == tile.Left();
    const bool below = plus(blank.Top(), kTileSize) == tile.Top() && blank.Left() == tile.Left();
    const bool right = plus(tile.Left(), -kTileSize) == blank.Left() && blank.Top() == tile.Top();
    const bool left = plus(blank.Left(), -kTileSize) == tile.Left() && blank.Top() == tile.Top();
    if (!(above || below || right || left)) return Move::NotBesideBlank;

    Slide(s, c, Index);
    return s.solved == platform::True ? Move::Won : Move::Slid;
}

void Slide(BoardState& s, const MainControls& c, std::int16_t Index) {
    platform::PictureBox& tile = *c.Picture1[Index];
    platform::PictureBox& blank = *c.Picture1[kBlank];
    s.H = platform::CLng(tile.Top());
    s.W = platform::CLng(tile.Left());
    tile.setTop(blank.Top());
    tile.setLeft(blank.Left());
    blank.setTop(float(s.H));
    blank.setLeft(float(s.W));

    Check(s, c.Picture1);
    if (s.solved == platform::True) {
        c.Timer1->setEnabled(true);
        c.Timer2->setEnabled(true);
        c.Timer4->setEnabled(false);
    }
}

}  // namespace board
