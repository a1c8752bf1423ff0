// The built-in pictures.
#include "windows/pictures.h"

#include "assets/prepared.h"

#include <array>
#include <cassert>
#include <string>

namespace windows::pictures {

namespace {
// A built-in picture, from the pixels prepared when the game was built where it has them.
platform::Picture load(const std::string& resource) {
    // A null result means nothing was prepared under this name, and the resource itself is loaded
    // instead.
    if (const assets::PreparedPicture* p = assets::preparedPicture(resource))
        return platform::lastingPicture(p->pixels, p->width, p->height, p->hasAlpha, p->fullWidth, p->fullHeight);
    platform::LoadResult r = platform::LoadPicture(resource);
    assert(r.ok() && "a built-in picture is missing from the resources");
    return r.picture;
}
}  // namespace

const platform::Picture& icon() {
    // Built on the first call and kept until the program exits, so callers may hold the reference.
    static const platform::Picture p = platform::iconPicture(kIconResource, 32);
    return p;
}

const platform::Picture& puzzle() {
    static const platform::Picture p = load(":/pictures/puzzle.jpg");
    return p;
}

const platform::Picture& finish() {
    static const platform::Picture p = load(":/pictures/finish.gif");
    return p;
}

const platform::Picture& mascot(int frame) {
    // The first call loads all six frames, whichever one is asked for, so later frame changes load
    // nothing.
    static const std::array<platform::Picture, 6> frames = [] {
        std::array<platform::Picture, 6> f;
        // For n = 3 this loads ":/pictures/mascot3.gif".
        for (int n = 0; n < 6; ++n) f[n] = load(":/pictures/mascot" + std::to_string(n) + ".gif");
        return f;
    }();
    // at() throws std::out_of_range outside 0 to 5; -1 converts to a huge index and throws too.
    return frames.at(frame);
}

const platform::Picture& mailbox() {
    static const platform::Picture p = platform::iconPicture(":/pictures/mailbox.ico", 32);
    return p;
}

}  // namespace windows::pictures
