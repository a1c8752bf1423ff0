// The solved test over the nine tiles' positions.
#include "board/check.h"

namespace board {

void Check(BoardState& s, const Tiles& tiles) {
    s.p = 0;
    for (s.i = 0; s.i <= 2; ++s.i) {
        for (s.j = 0; s.j <= 2; ++s.j) {
            for (s.k = 0; s.k <= 8; ++s.k) {
                // Both coordinates are read for every tile; positions match exactly or not at all.
                const double top = tiles[s.k]->Top();
                const double left = tiles[s.k]->Left();
                if (top == double(s.pos[s.i]) && left == double(s.pos[s.j])) {
                    s.order[s.p] = s.k;
                    ++s.p;
                }
            }
        }
    }
    // `order` is not cleared first: places the scan did not reach keep the last run's tiles.
    s.solved = platform::False;
    for (s.i = 0; s.i <= 8; ++s.i) {
        if (s.order[s.i] != s.i) {
            s.solved = platform::False;
            return;
        }
        s.solved = platform::True;
    }
}

}  // namespace board
