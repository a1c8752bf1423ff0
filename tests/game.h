// A whole main window on virtual time, with helpers to lay out and read the board.
#pragma once

#include "fixtures.h"
#include "platform/application.h"
#include "platform/qt_access.h"
#include "windows/main_window.h"

#include <QImage>

#include <array>
#include <vector>

namespace fixtures {

inline QColor colourOf(platform::Colour c) { return QColor(int(c & 0xFF), int(c >> 8 & 0xFF), int(c >> 16 & 0xFF)); }

inline constexpr std::array<float, 3> kGrid = {240, 1240, 2240};

struct Game {
    platform::VirtualClock clock;
    platform::Random rnd{clock, 1};
    windows::Form1 main{clock, rnd};
    int ended = 0;

    Game() {
        platform::registerFontStandIns();
        platform::setEndHandler([this] { ++ended; });
        main.start();
    }
    ~Game() { platform::setEndHandler(nullptr); }

    // Makes `image` the chosen picture, as the chooser's Ok leaves it.
    void choose(const QImage& image) {
        main.Picture3.setPicture(platform::pictureFromImage(image));
        main.state.default_ = platform::False;
    }

    // Puts tile n on cell cells[n] (3 * row + column).
    void lay(const std::array<int, 9>& cells) {
        for (int n = 0; n < 9; ++n) {
            main.Picture1[n]->setTop(kGrid[cells[n] / 3]);
            main.Picture1[n]->setLeft(kGrid[cells[n] % 3]);
        }
    }

    // The cell tile n stands on, or -1 when it is off the grid.
    int cellOf(int n) const {
        for (int c = 0; c < 9; ++c)
            if (main.Picture1[n]->Top() == kGrid[c / 3] && main.Picture1[n]->Left() == kGrid[c % 3]) return c;
        return -1;
    }
    std::array<int, 9> cells() const {
        std::array<int, 9> out{};
        for (int n = 0; n < 9; ++n) out[n] = cellOf(n);
        return out;
    }

    // What the game shows and holds, to tell that nothing changed.
    struct Shown {
        platform::Flag flag;
        QImage chosen, preview;
        std::vector<QImage> tiles;
        bool operator==(const Shown&) const = default;
    };
    Shown shown() const {
        Shown s{main.state.default_, platform::pictureImage(main.Picture3.picture()),
                platform::canvasImage(main.Picture2), {}};
        for (const auto& t : main.Picture1) s.tiles.push_back(platform::canvasImage(*t));
        return s;
    }

    QImage tile(int n) const { return platform::canvasImage(*main.Picture1[n]); }
    // The colour in the middle of what tile n shows.
    QColor centre(int n) const {
        const QImage t = tile(n);
        return t.pixelColor(t.width() / 2, t.height() / 2);
    }
    int visibleFrames() const {
        int count = 0;
        for (int n = 0; n <= 4; ++n) count += main.Image1[n]->Visible() ? 1 : 0;
        return count;
    }
    int shownFrame() const {
        for (int n = 0; n <= 4; ++n)
            if (main.Image1[n]->Visible()) return n;
        return -1;
    }
};

// Solved, except that the blank and the tile on `cell` have traded places.
inline std::array<int, 9> solvedWithBlankAt(int cell) {
    std::array<int, 9> cells{};
    for (int n = 0; n < 9; ++n) cells[n] = n;
    std::swap(cells[cell], cells[8]);
    return cells;
}

}  // namespace fixtures
