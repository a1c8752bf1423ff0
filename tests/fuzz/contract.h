// What the picture loader promises for any bytes at all: a picture within the game's
// limits, or a reason the bytes cannot be one. The fuzzer and the regression test hold
// every result to it.
#pragma once

#include "platform/picture.h"
#include "platform/widgets_p.h"

#include <string>

namespace contract {

// Empty when `r` is a fair answer to decoding `bytes`; otherwise what is wrong with it.
inline std::string broken(const std::string& bytes, const platform::LoadResult& r) {
    using platform::PictureError;
    if (bytes.empty() && r.error != PictureError::Empty) return "no bytes, yet not reported empty";
    if (r.ok()) {
        if (r.picture.isNull()) return "reported fine but gave no picture";
        const long long w = r.picture.pixelWidth(), h = r.picture.pixelHeight();
        if (w <= 0 || h <= 0) return "a picture with no area";
        if (w * h > platform::kMaxPicturePixels) return "a picture with more pixels than the game allows";
        const QImage& held = r.picture.data()->pixels;
        if (held.isNull()) return "a picture without pixels";
        if (held.width() > platform::kHeldMaxSide || held.height() > platform::kHeldMaxSide)
            return "pixels held larger than the game holds any picture";
        return {};
    }
    if (!r.picture.isNull()) return "an error that still carries a picture";
    switch (r.error) {
    case PictureError::Empty:
    case PictureError::TooManyPixels:
    case PictureError::TooManyParts:
    case PictureError::NotAPicture:
    case PictureError::Damaged:
        break;
    default:
        return "an error only a file can have, for bytes in memory";
    }
    if (platform::describe(r.error).empty()) return "an error without words for the player";
    return {};
}

}  // namespace contract
