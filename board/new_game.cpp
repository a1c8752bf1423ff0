// Slicing the current picture into the tiles and dealing them.
#include "board/new_game.h"

#include <utility>

namespace board {

using platform::False;
using platform::True;

void addpic(platform::PictureBox& pic1, const platform::PictureBox& pic2, std::int32_t wid, std::int32_t hei) {
    // The slice is a true third of the source box's outer size; only the offsets are whole.
    const float height = pic2.Height() / 3.0f;
    const float width = pic2.Width() / 3.0f;
    pic1.PaintPicture(pic2.picture(), 0, 0, kTileSize, kTileSize, float(wid), float(hei), width, height);
}

namespace {

// The cell (3 * row + column) a tile stands on; every tile stands on one after a deal.
int cellOf(const BoardState& s, const platform::PictureBox& tile) {
    int cell = 0;
    for (int r = 0; r < 3; ++r)
        for (int col = 0; col < 3; ++col)
            if (double(tile.Top()) == double(s.pos[r]) && double(tile.Left()) == double(s.pos[col]))
                cell = 3 * r + col;
    return cell;
}

}  // namespace

bool solvable(const BoardState& s, const Tiles& tiles) {
    // On a board three cells wide a position can be solved exactly when the eight picture
    // tiles, read in reading order with the blank skipped, show an even number of inversions.
    std::array<int, kTiles> tileAt{};
    for (int n = 0; n < kTiles; ++n) tileAt[cellOf(s, *tiles[n])] = n;
    int inversions = 0;
    for (int a = 0; a < kTiles; ++a)
        for (int b = a + 1; b < kTiles; ++b)
            if (tileAt[a] != kBlank && tileAt[b] != kBlank && tileAt[a] > tileAt[b]) ++inversions;
    return inversions % 2 == 0;
}

void Command1_Click(BoardState& s, const MainControls& c, platform::Random& rnd) {
    c.Image1[5]->setVisible(false);
    platform::PictureBox& source = s.default_ ? *c.Picture4 : *c.Picture3;
    s.W = platform::CLng(double(source.Width()) / 3.0);
    s.H = platform::CLng(double(source.Height()) / 3.0);

    // Tile 3y + x shows the region from (x * W, y * H); the offsets step by whole twips.
    s.Hl = 0;
    for (int row = 0; row < 3; ++row) {
        s.Wl = 0;
        for (int n = 3 * row; n < 3 * row + 3; ++n) {
            addpic(*c.Picture1[n], source, s.Wl, s.Hl);
            s.Wl += s.W;
        }
        s.Hl += s.H;
    }
    c.Picture1[kBlank]->Cls();

    for (auto& row : s.used) row.fill(False);
    // Each tile in turn draws cells until it finds a free one, so every arrangement of
    // the nine tiles, the blank's cell included, is equally likely.
    for (s.i = 0; s.i <= 8; ++s.i) {
        do {
            s.solved = False;
            rnd.Randomize();
            s.q = static_cast<std::uint8_t>(platform::Int(double(rnd.Rnd()) * 3));
            s.p = static_cast<std::uint8_t>(platform::Int(double(rnd.Rnd()) * 3));
            if (!s.used[s.p][s.q]) {
                s.used[s.p][s.q] = True;
                s.solved = True;
            }
        } while (!s.solved);
        c.Picture1[s.i]->setTop(float(s.pos[s.p]));
        c.Picture1[s.i]->setLeft(float(s.pos[s.q]));
    }
    // Half of all arrangements can never be solved. Exchanging two picture tiles turns
    // such a deal into one that can, and pairs the two halves one to one, so every
    // solvable arrangement stays equally likely.
    if (!solvable(s, c.Picture1)) {
        platform::PictureBox& a = *c.Picture1[0];
        platform::PictureBox& b = *c.Picture1[1];
        const float top = a.Top(), left = a.Left();
        a.setTop(b.Top());
        a.setLeft(b.Left());
        b.setTop(top);
        b.setLeft(left);
    }

    c.Timer1->setEnabled(false);
    c.Timer2->setEnabled(false);
    c.Label1->setCaption("");
    c.Timer4->setEnabled(true);
}

}  // namespace board
