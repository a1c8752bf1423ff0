// The idle mascot's timer and its choice of faces.
#include "effects/mascot.h"

#include <limits>

namespace effects {

namespace {

// The count stops at its largest value: after twelve idle hours the mascot looks as it
// has since the count reached 30, and nothing wraps round.
void countBeat(board::BoardState& s) {
    if (s.idle < std::numeric_limits<std::int16_t>::max()) ++s.idle;
}

void showOnly(const board::MainControls& c, int frame) {
    for (int n = 0; n <= 4; ++n) c.Image1[n]->setVisible(n == frame);
}

}  // namespace

void Pics(const board::MainControls& c, std::int16_t ti) {
    if (ti < 15)
        showOnly(c, 2);  // the big smile
    else if (ti >= 30 || ti == 15)
        showOnly(c, 4);  // the yawn
    else
        showOnly(c, 1);  // the blink
}

void Timer4_Timer(board::BoardState& s, const board::MainControls& c) {
    if (c.Timer4->Interval() == 150) {
        countBeat(s);
        c.Label1->setFontSize(16);
        c.Label1->setCaption("Click  Click");
        c.Label1->setVisible(true);
        showOnly(c, s.idle >= 30 ? 3 : 0);  // annoyed once left alone long
        c.Timer4->setInterval(2500);
    } else {
        countBeat(s);
        Pics(c, s.idle);
        c.Timer4->setInterval(150);
        c.Label1->setVisible(false);
    }
}

}  // namespace effects
