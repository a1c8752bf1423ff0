// Pictures held by picture boxes and image controls, and loading them from files.
#pragma once

#include "pictures/budget.h"

#include <cstdint>
#include <memory>
#include <string>

namespace platform {

// A picture as the game sees it: its full size in pixels, whatever resolution the
// pixels are held at. A large photograph may be held downscaled; every size in twips
// still comes from the full size, so slices and previews come out the same.
class Picture {
public:
    Picture() = default;
    bool isNull() const { return !d_; }
    int pixelWidth() const;
    int pixelHeight() const;

    struct Data;
    explicit Picture(std::shared_ptr<const Data> d) : d_(std::move(d)) {}
    const Data* data() const { return d_.get(); }

private:
    std::shared_ptr<const Data> d_;
};

// Why a file could not be used as a picture.
using PictureError = loader::Error;

struct LoadResult {
    Picture picture;
    PictureError error = PictureError::None;
    bool ok() const { return error == PictureError::None; }
};

using loader::kMaxCodedBytes;
using loader::kMaxDecoderBytes;
using loader::kMaxJpegScans;
using loader::kMaxPictureFileBytes;
using loader::kMaxPicturePixels;

// Loads a BMP, JPEG, GIF or PNG picture from a file or a built-in resource (":/...").
// It never blocks on a pipe or a device, never holds the file in memory, and reads only
// the parts of it that the picture's format needs.
// While it loads, the windows paint; Escape, the close box or Ctrl+Q end the decoding at
// once, and the load answers PictureError::Cancelled, for which the player gets no message.
LoadResult LoadPicture(const std::string& path);

// Starts decoding a picture file that is about to be loaded (named on the command line, or
// dropped), so that its decoding runs while the game gets ready for it; the next
// LoadPicture of the same path takes its answer.
void startLoadingPicture(const std::string& path);
// Ends the decoding the launcher started, where no picture is named after all.
void noPictureAhead();

// Whether a handler is waiting for a picture to load.
bool waitingForPicture();

// The image of the given size from a built-in icon file (":/..."); null if it has none.
Picture iconPicture(const std::string& resource, int size);

// A picture over pixels that last as long as the program (premultiplied ARGB, row after
// row), drawn from where they lie: nothing is decoded or copied.
Picture lastingPicture(const std::uint32_t* pixels, int width, int height, bool hasAlpha, int fullWidth,
                       int fullHeight);

// `picture` with the pixels of `doubled`, the same picture drawn at twice its size, beside
// its own: a screen that shows more than one pixel for each of the picture's is drawn from
// those. Its size stays `picture`'s.
Picture withDoubledPixels(const Picture& picture, const Picture& doubled);

// Decodes a picture from bytes already in memory, with the same limits.
LoadResult decodePicture(const std::string& bytes);

// A sentence for the player saying why a picture cannot be used.
std::string describe(PictureError e);

}  // namespace platform
