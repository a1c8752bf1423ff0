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
    // A null result means nothing was prepared under this path, and the picture is then loaded by
    // its resource name below.
    if (const assets::PreparedPicture* p = assets::preparedPicture(resource))
        return platform::lastingPicture(p->pixels, p->width, p->height, p->hasAlpha, p->fullWidth, p->fullHeight);
    platform::LoadResult r = platform::LoadPicture(resource);
    assert(r.ok() && "a built-in picture is missing from the resources");
    return r.picture;
}

// The picture `name` ("finish.gif") with its pixels drawn at twice the size, from name@2x.
platform::Picture withDoubled(const std::string& name) {
    const size_t dot = name.rfind('.');
    const std::string doubled = name.substr(0, dot) + "@2x" + name.substr(dot);
    return platform::withDoubledPixels(load(":/pictures/" + name), load(":/pictures/" + doubled));
}

// Icons bypass load(), so prepared pixels are not looked up for them. Both arguments are full
// resource paths, as no prefix is added here.
platform::Picture iconWithDoubled(const std::string& resource, const std::string& doubled) {
    return platform::withDoubledPixels(platform::iconPicture(resource, 32), platform::iconPicture(doubled, 64));
}
}  // namespace

const platform::Picture& icon() {
    // Built on the first call and kept until the program exits, so callers may hold the reference.
    static const platform::Picture p = iconWithDoubled(kIconResource, kIconDoubledResource);
    return p;
}

const platform::Picture& puzzle() {
    static const platform::Picture p = withDoubled("puzzle.jpg");
    return p;
}

const platform::Picture& finish() {
    static const platform::Picture p = withDoubled("finish.gif");
    return p;
}

const platform::Picture& mascot(int frame) {
    // The first call loads all six frames, whichever one is asked for.
    static const std::array<platform::Picture, 6> frames = [] {
        std::array<platform::Picture, 6> f;
        for (int n = 0; n < 6; ++n) f[n] = withDoubled("mascot" + std::to_string(n) + ".gif");
        return f;
    }();
    // A frame outside 0 to 5 throws std::out_of_range; a negative one converts to a huge index and
    // throws too.
    return frames.at(frame);
}

const platform::Picture& mailbox() {
    static const platform::Picture p = iconWithDoubled(":/pictures/mailbox.ico", ":/pictures/mailbox@2x.ico");
    return p;
}

}  // namespace windows::pictures
