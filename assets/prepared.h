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

extern const PreparedPicture kPreparedPictures[];
extern const int kPreparedPictureCount;

// The prepared pixels of a built-in picture; null for a resource that has none.
const PreparedPicture* preparedPicture(std::string_view resource);

}  // namespace assets
