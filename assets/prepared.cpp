// Finding a built-in picture's prepared pixels.
#include "assets/prepared.h"

namespace assets {

// The result points into the table itself, so callers never free it; if names repeat, the first
// entry wins.
const PreparedPicture* preparedPicture(std::string_view resource) {
    for (int k = 0; k < kPreparedPictureCount; ++k)
        if (kPreparedPictures[k].resource == resource) return &kPreparedPictures[k];
    return nullptr;
}

const PreparedIcon* preparedIcon(std::string_view resource) {
    // The array is declared without a size, so its separate count bounds this scan.
    for (int k = 0; k < kPreparedIconCount; ++k)
        if (kPreparedIcons[k].resource == resource) return &kPreparedIcons[k];
    return nullptr;
}

}  // namespace assets
