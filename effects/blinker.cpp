// The message blinker's timer.
#include "effects/blinker.h"

namespace effects {

// The interval doubles as the phase: 100 means the hidden spell has just ended, any other value
// that the shown one has.
void Timer3_Timer(const board::MainControls& c, platform::Random& rnd) {
    rnd.Randomize();
    if (c.Timer3->Interval() == 100) {
        // A draw of 0.5 gives 7.5, cut to colour 7.
        const int colour = static_cast<int>(platform::Int(double(rnd.Rnd()) * 15));
        c.Label1->setForeColor(platform::QBColor(colour));
        c.Label1->setVisible(true);
        c.Timer3->setInterval(1000);
    } else {
        c.Label1->setVisible(false);
        c.Timer3->setInterval(100);
    }
}

}  // namespace effects
