// Pictures held by picture boxes and image controls, and loading them from files.
#pragma once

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
enum class PictureError {
    None,
    Missing,        // no such file (any more)
    NotAFile,       // a folder, a pipe, a device...
    Unreadable,     // no permission, or reading failed
    LinkLoops,      // a link that leads round in a loop
    Empty,          // zero bytes
    TooBig,         // the file is larger than any picture the game accepts
    TooManyPixels,  // decoding it would take more memory than the game allows
    TooManyParts,   // stored in more scans or pieces than any camera or program writes
    NotAPicture,    // not a BMP, JPEG, GIF or PNG
    Damaged,        // a picture format, but its data is broken
};

struct LoadResult {
    Picture picture;
    PictureError error = PictureError::None;
    bool ok() const { return error == PictureError::None; }
};

// The largest file LoadPicture opens. It reads only the parts of it a decoder needs.
inline constexpr long long kMaxPictureFileBytes = 256ll << 20;
// The most pixels any picture may have: the largest photographs phones take (16320 x 12240).
// A JPEG stored in one scan decodes straight to a reduced scale, so it needs no more memory.
inline constexpr long long kMaxPicturePixels = 200'000'000;
// The most memory a decoder may hold for the whole of one picture at once. A BMP, GIF or PNG
// is decoded at full size: four bytes a pixel (eight for 16-bit PNG channels), and four more
// where a palette or grey picture is turned into colours to be scaled down. A JPEG stored in
// several scans keeps two bytes a pixel for each of its components until the last scan.
inline constexpr long long kMaxDecoderBytes = 192ll << 20;
// The most coded data a JPEG or GIF decoder is given. Decoding takes time in proportion to
// it, about 10 ms a megabyte here; the largest photographs phones take need well under half.
inline constexpr long long kMaxCodedBytes = 128ll << 20;
// The most scans a JPEG may have: encoders write ten or so, a few dozen at the very most,
// and every scan costs the decoder a pass over the whole picture.
inline constexpr int kMaxJpegScans = 64;

// Loads a BMP, JPEG, GIF or PNG picture from a file or a built-in resource (":/...").
// It never blocks on a pipe or a device, never holds the file in memory, and reads only
// the parts of it that the picture's format needs.
LoadResult LoadPicture(const std::string& path);

// The image of the given size from a built-in icon file (":/..."); null if it has none.
Picture iconPicture(const std::string& resource, int size);

// Decodes a picture from bytes already in memory, with the same limits.
LoadResult decodePicture(const std::string& bytes);

// A sentence for the player saying why a picture cannot be used.
std::string describe(PictureError e);

}  // namespace platform
