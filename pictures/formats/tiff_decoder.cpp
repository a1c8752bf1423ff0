// TIFF through libtiff, read from the decoder's data: the first page, band after band of
// whole strips or tiles, through libtiff's colour reading (every kind of sample and
// photometric it knows), in the order the rows are stored, each band shrunk to the held
// size as it comes; the orientation is turned after.
#include "pictures/progress.h"
#include "pictures/shrink.h"
#include "pictures/formats/tiff.h"

#include <algorithm>
#include <utility>
#include <vector>

#include <tiffio.h>

namespace loader {

namespace {

// libtiff reads the decoder's data through these.
struct TiffInput {
    Source* data;
    std::int64_t at = 0;

    static tmsize_t read(thandle_t h, void* to, tmsize_t n) {
        auto* self = static_cast<TiffInput*>(h);
        const std::int64_t got = self->data->readAt(self->at, to, n);
        if (got > 0) self->at += got;
        return got;
    }
    static tmsize_t write(thandle_t, void*, tmsize_t) { return -1; }
    static toff_t seek(thandle_t h, toff_t offset, int whence) {
        auto* self = static_cast<TiffInput*>(h);
        std::int64_t to = std::int64_t(offset);
        if (whence == SEEK_CUR) to += self->at;
        else if (whence == SEEK_END) to += self->data->size();
        if (to < 0) return toff_t(-1);
        self->at = to;
        return toff_t(to);
    }
    static int close(thandle_t) { return 0; }
    static toff_t size(thandle_t h) { return toff_t(static_cast<TiffInput*>(h)->data->size()); }
    static int map(thandle_t, void**, toff_t*) { return 0; }
    static void unmap(thandle_t, void*, toff_t) {}
};

struct Tiff {
    TIFF* tiff = nullptr;
    TIFFRGBAImage image{};
    bool begun = false;
    ~Tiff() {
        if (begun) TIFFRGBAImageEnd(&image);
        if (tiff) TIFFClose(tiff);
    }
};

}  // namespace

Error decodeTiff(Source& data, const Plan& plan, Size held, Pixels& out) {
    // libtiff's messages would go to standard error; the answer says enough.
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);
    TiffInput input{&data};
    Tiff t;
    TiffShape shape;
    {
        Plan walked;
        Reader in(data);
        if (const Error e = walkTiff(in, walked, shape); e != Error::None) return e;
    }
    // Read as it lies ("m": never mapped), and a page stored plain in one strip in chopped
    // strips ("C"), as the check costed it.
    t.tiff = TIFFClientOpen("picture", "rmC", &input, TiffInput::read, TiffInput::write, TiffInput::seek,
                            TiffInput::close, TiffInput::size, TiffInput::map, TiffInput::unmap);
    if (!t.tiff) return Error::Damaged;
    char message[1024] = {};
    if (!TIFFRGBAImageOK(t.tiff, message)) return Error::NotAPicture;
    if (!TIFFRGBAImageBegin(&t.image, t.tiff, 1, message)) return Error::Damaged;
    t.begun = true;
    const int width = int(t.image.width), height = int(t.image.height);
    if (width != plan.raw.width || height != plan.raw.height) return Error::Damaged;
    // The rows as stored, top first; the orientation is turned once the picture is shrunk.
    t.image.req_orientation = t.image.orientation;
    out.orientation = t.image.orientation >= 1 && t.image.orientation <= 8 ? t.image.orientation : 1;
    std::uint32_t pieceHeight = 0;
    if (!TIFFGetField(t.tiff, TIFFIsTiled(t.tiff) ? TIFFTAG_TILELENGTH : TIFFTAG_ROWSPERSTRIP, &pieceHeight) ||
        pieceHeight == 0 || pieceHeight > std::uint32_t(height))
        pieceHeight = std::uint32_t(height);
    // Taller pieces than the check costed would take more memory than it allowed for.
    if (pieceHeight > shape.pieceHeight) return Error::TooManyPixels;
    const int band = tiffBand(int(pieceHeight), height);
    std::vector<std::uint32_t> rows(std::size_t(width) * std::size_t(band));
    RowShrinker shrinker(plan.raw, held);
    for (int y = 0; y < height; y += band) {
        const int n = std::min(band, height - y);
        t.image.row_offset = y;
        t.image.col_offset = 0;
        // libtiff decodes a band in one call, the whole picture where it is stored in one
        // strip or tile: the game is told ahead.
        stepAhead(std::int64_t(n) * width);
        if (!TIFFRGBAImageGet(&t.image, rows.data(), std::uint32_t(width), std::uint32_t(n))) return Error::Damaged;
        // libtiff's pixels are 0xAABBGGRR, premultiplied.
        for (int k = 0; k < n; ++k) {
            std::uint32_t* p = rows.data() + std::size_t(k) * std::size_t(width);
            for (int x = 0; x < width; ++x)
                p[x] = (p[x] & 0xFF00FF00u) | (p[x] & 0xFFu) << 16 | (p[x] >> 16 & 0xFFu);
            shrinker.add(p);
        }
        progressed(std::int64_t(y + n) * width);
    }
    out.image = shrinker.finish();
    return Error::None;
}

}  // namespace loader
