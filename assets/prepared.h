// The built-in pictures' pixels, prepared when the game is built (tools/prepare_pictures),
// so that starting the game decodes none of them. Plain C++ with no Qt.
#pragma once

#include <cstdint>
#include <string_view>

namespace assets {

struct PreparedPicture {
    const char* resource;         // the name the picture is loaded by, ":/pictures/puzzle.jpg"
    int width, height;            // the pixels as held
    int fullWidth, fullHeight;    // the picture's own size
    bool hasAlpha;                // some pixel is not fully opaque
    const std::uint32_t* pixels;  // premultiplied ARGB, row after row, width * height of them
};

// An icon file's images as the toolkit's reader reads them, in the file's order.
struct PreparedIcon {
    struct Image {
        int width, height;
        const std::uint32_t* pixels;  // ARGB, not premultiplied, row after row
    };
    const char* resource;  // ":/pictures/tavelo.ico"
    int count;
    const Image* images;
};

extern const PreparedPicture kPreparedPictures[];
extern const int kPreparedPictureCount;
extern const PreparedIcon kPreparedIcons[];
extern const int kPreparedIconCount;

// The prepared pixels of a built-in picture; null for a resource that has none.
const PreparedPicture* preparedPicture(std::string_view resource);
// The prepared images of a built-in icon file; null for a resource that has none.
const PreparedIcon* preparedIcon(std::string_view resource);

}  // namespace assets
