// The win sequence's two timers.
#include "effects/win.h"

#include "board/new_game.h"

namespace effects {

void Timer2_Timer(board::BoardState& s, const board::MainControls& c) {
    s.msg = "CONGRATULATION";
    c.Label1->setFontBold(true);
    c.Label1->setFontSize(16);
    c.Label1->setFontName("Comic Sans MS");
    s.i = 1;
    c.Label1->setCaption("");
    // Every letter costs two stores into Timer1's interval, 1 then 30000; the word is
    // whole before any other event, so the player never sees half of it.
    while (s.i < s.msg.size() + 1) {
        if (c.Timer1->Interval() == 1) {
            c.Label1->setCaption(c.Label1->Caption() + s.msg[s.i - 1]);
            c.Timer1->setInterval(30000);
            ++s.i;
        } else {
            c.Timer1->setInterval(1);
        }
    }
    c.Image1[5]->setVisible(true);
    c.Timer2->setEnabled(false);
}

void Timer1_Timer(board::BoardState& s, const board::MainControls& c) {
    s.W = platform::CLng(double(c.Picture5->Width()) / 3.0);
    s.H = platform::CLng(double(c.Picture5->Height()) / 3.0);
    s.Hl = 0;
    s.i = 0;
    while (s.i < 8) {
        s.k = static_cast<std::uint8_t>(s.i + 2);
        s.Wl = 0;
        s.j = s.i;
        while (s.j <= s.k) {
            // 150 paints this tile; every tile flips the interval, so a tick paints one half.
            if (c.Timer1->Interval() == 150) {
                board::addpic(*c.Picture1[s.j], *c.Picture5, s.Wl, s.Hl);
                c.Timer1->setInterval(300);
            } else {
                c.Timer1->setInterval(150);
            }
            s.Wl += s.W;
            ++s.j;
        }
        s.Hl += s.H;
        s.i = s.j;
    }
}

}  // namespace effects
