// PNG: the check walks the chunks to the end chunk. The decoder has libpng read what comes
// before the image data; the rows of a picture that is not interlaced are then our own
// (png_rows.h), shrunk to the held size as they come. An interlaced picture, whose passes
// each fill rows all over it, is libpng's, held whole and shrunk once complete.
#include "pictures/formats/png.h"
#include "pictures/formats/png_rows.h"
#include "pictures/progress.h"
#include "pictures/shrink.h"

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include <png.h>
#include <zlib.h>

namespace loader {

namespace {

// What the decoder holds besides the pixels: libpng's two rows (the row being read and
// the one before it, for the filters), each as wide as the widest form a pixel takes on
// the way (64 bits for 16-bit kinds, 32 for the others, every kind being decoded to 8-bit
// colour and alpha), over a width rounded up to whole groups of eight for interlacing;
// the largest chunk it may keep, zlib's window and the data read ahead.
long long pngRowsCost(long long width, int depth) {
    const long long bits = depth == 16 ? 64 : 32;
    const long long row = ((width + 7) / 8 * 8 * bits + 7) / 8 + 1 + bits / 8 + 48;
    return 2 * row + (1 << 20) + (64 << 10) + (64 << 10);
}

// A picture without interlacing is shrunk as its rows come: it costs its rows and the held
// pixels, whatever its height. An interlaced one fills every row in each of its seven
// passes, so it is held whole, at four bytes a pixel, and shrunk once complete.
long long pngCost(long long width, long long height, int depth, bool interlaced) {
    const Size raw{int(width), int(height)};
    const long long whole = interlaced ? width * height * 4 : 0;
    return whole + pngRowsCost(width, depth) + shrinkingBytes(raw, heldSize(raw));
}

bool validKind(int depth, int colour) {
    switch (colour) {
    case 0: return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
    case 3: return depth == 1 || depth == 2 || depth == 4 || depth == 8;
    case 2:
    case 4:
    case 6: return depth == 8 || depth == 16;
    default: return false;
    }
}

// The length an iCCP chunk's profile gives itself, in its first four bytes once inflated,
// from the chunk's body of `length` bytes (a name, a compression method of 0, and the
// deflated profile); -1 where it makes no sense.
long long iccpLength(Reader& in, long long length) {
    unsigned char body[256];
    const std::int64_t n = in.read(body, std::min<long long>(length, sizeof body));
    const unsigned char* end = static_cast<const unsigned char*>(std::memchr(body, 0, std::size_t(n)));
    if (!end || end - body > 79 || end + 2 > body + n || end[1] != 0) return -1;
    unsigned char head[4];
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return -1;
    z.next_in = const_cast<unsigned char*>(end + 2);
    z.avail_in = unsigned(body + n - (end + 2));
    z.next_out = head;
    z.avail_out = sizeof head;
    const int status = inflate(&z, Z_SYNC_FLUSH);
    const bool whole = z.avail_out == 0 && (status == Z_OK || status == Z_STREAM_END);
    inflateEnd(&z);
    if (!whole) return -1;
    return (long long)head[0] << 24 | head[1] << 16 | head[2] << 8 | head[3];
}

}  // namespace

// Chunk by chunk to the end chunk. The decoder is given the chunks that make the pixels:
// the critical ones and the transparency, and those that say what its colours are (a
// profile, sRGB, or its gamma and chromaticities); text, time stamps, animation and the like
// are skipped unread.
Error checkPng(Reader& in, Plan& plan) {
    char signature[8];
    if (!in.take(signature, 8) || std::memcmp(signature, "\x89PNG\r\n\x1a\n", 8) != 0) return Error::NotAPicture;
    plan.pieces.add(0, 8);
    bool header = false;
    long long width = 0, height = 0, profileCost = 0;
    int depth = 0, interlace = 0;
    for (;;) {
        const std::int64_t chunkAt = in.at();
        const long long length = in.be(4);
        char type[4];
        if (length < 0 || !in.take(type, 4)) return Error::Damaged;  // cut short
        if (length > 0x7FFFFFFF) return Error::Damaged;
        if (!header) {
            if (std::memcmp(type, "IHDR", 4) != 0 || length != 13) return Error::Damaged;
            header = true;
            width = in.be(4), height = in.be(4);
            depth = in.byte();
            const int colour = in.byte(), compression = in.byte(), filter = in.byte();
            interlace = in.byte();
            if (interlace < 0 || !in.skip(4)) return Error::Damaged;
            if (!validKind(depth, colour) || compression != 0 || filter != 0 || interlace > 1) return Error::Damaged;
            if (width > 0x7FFFFFFF || height > 0x7FFFFFFF) return Error::Damaged;
            if (const Error e = tooCostly(width, height, 0); e != Error::None) return e;
            if (const Error e = tooCostlyBytes(width, height, pngCost(width, height, depth, interlace == 1));
                e != Error::None)
                return e;
            plan.raw = {int(width), int(height)};
            // Each pixel of each pass is made once; the seven passes of an interlaced picture
            // make the picture once between them.
            plan.work = width * height;
            plan.pieces.add(chunkAt, 8 + 13 + 4);
            continue;
        }
        const bool critical = !(static_cast<unsigned char>(type[0]) & 0x20);
        bool keep = critical || std::memcmp(type, "tRNS", 4) == 0 || std::memcmp(type, "sRGB", 4) == 0 ||
                    std::memcmp(type, "gAMA", 4) == 0 || std::memcmp(type, "cHRM", 4) == 0;
        if (std::memcmp(type, "iCCP", 4) == 0 && plan.profileBytes == 0) {
            const long long profile = iccpLength(in, length);
            if (profile > 0 && profile <= kMaxProfileBytes && length <= kMaxProfileBytes) {
                keep = true;
                // libpng holds the chunk as stored while it inflates it, the profile, and its copy.
                plan.profileBytes = profile;
                profileCost = length + 2 * profile;
            }
            in.seek(chunkAt + 8);
        }
        if (!in.skip(length + 4)) return Error::Damaged;  // cut short
        if (keep) plan.pieces.add(chunkAt, 12 + length);
        if (plan.pieces.tooMany()) return Error::TooManyParts;
        if (std::memcmp(type, "IEND", 4) == 0) break;
    }
    if (profileCost > 0) {
        if (const Error e = tooCostlyBytes(width, height, pngCost(width, height, depth, interlace == 1) + profileCost);
            e != Error::None)
            return e;
    }
    return Error::None;
}

namespace {

constexpr std::size_t kPngBuffer = 64 * 1024;

// libpng reads the decoder's data through this, 64 KiB at a time.
struct PngInput {
    Source* data = nullptr;
    std::int64_t at = 0;
    unsigned char* buffer = nullptr;
    std::size_t next = 0, length = 0;
    bool failed = false;
    bool closed = false;  // the last row is decoded: libpng is given nothing more

    static void read(png_structp png, png_bytep to, std::size_t n) {
        auto* self = static_cast<PngInput*>(png_get_io_ptr(png));
        if (self->closed) png_error(png, "past the last row");
        while (n > 0) {
            if (self->next == self->length) {
                const std::int64_t got = self->data->readAt(self->at, self->buffer, std::int64_t(kPngBuffer));
                if (got < 0) self->failed = true;
                if (got <= 0) png_error(png, "the data ends too soon");
                self->at += got;
                self->next = 0;
                self->length = std::size_t(got);
            }
            const std::size_t take = std::min(n, self->length - self->next);
            std::memcpy(to, self->buffer + self->next, take);
            self->next += take;
            to += take;
            n -= take;
        }
    }
};

struct PngErrors {
    bool outOfMemory = false;
    static void error(png_structp png, png_const_charp message) {
        auto* self = static_cast<PngErrors*>(png_get_error_ptr(png));
        if (std::strcmp(message, "Out of memory") == 0 || std::strstr(message, "alloc") != nullptr)
            self->outOfMemory = true;
        png_longjmp(png, 1);
    }
    static void warning(png_structp, png_const_charp) {}
};

// Where alpha sits in a decoded pixel's four bytes, and its colours.
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
constexpr int kAlpha = 3, kFirstColour = 0;
#else
constexpr int kAlpha = 0, kFirstColour = 1;
#endif

// One decode. libpng's errors jump back into run(), whose frame holds nothing with a
// destructor; the structures, the shrinker and the whole picture are the decoder's.
struct PngDecoder {
    png_structp png = nullptr;
    png_infop info = nullptr;
    PngErrors errors;
    PngInput input;
    long long rowsWanted = 0, rowsDone = 0;  // over all passes
    long long pixelsDone = 0;                // over all passes, for the progress
    std::optional<RowShrinker> shrinker;     // without interlacing
    Image whole;                             // interlaced
    bool opaque = false;                     // neither alpha nor a transparent colour
    // With `own` set, run() stops for a picture that is not interlaced once libpng has read
    // up to the image data, and says so in `kind` (its width set), the data at `dataAt`.
    bool own = false;
    png::Kind kind;
    std::int64_t dataAt = 0;
    ColourSpace space;  // the colours, as the file says

    // The last of libpng's steps for each row it decodes: the colours premultiplied by
    // their alpha, and once the picture's last row is done, its data closed.
    static void rowDecoded(png_structp png, png_row_infop row, png_bytep data) {
        auto* self = static_cast<PngDecoder*>(png_get_user_transform_ptr(png));
        for (png_uint_32 x = 0; !self->opaque && x < row->width; ++x, data += 4) {
            const unsigned a = data[kAlpha];
            if (a == 255) continue;
            for (int c = kFirstColour; c < kFirstColour + 3; ++c) data[c] = png_byte((data[c] * a + 127) / 255);
        }
        if (++self->rowsDone == self->rowsWanted) self->input.closed = true;
        self->pixelsDone += row->width;
        progressed(self->pixelsDone);
    }

    // What libpng has read of the picture's kind, its palette and its transparency, as its
    // transformations would apply them.
    void describe(png_uint_32 width, png_uint_32 height, int depth, int colour) {
        kind.width = int(width);
        kind.height = int(height);
        kind.depth = depth;
        kind.colour = colour;
        png_bytep alphas = nullptr;
        int alphaCount = 0;
        png_color_16p key = nullptr;
        const bool transparency = png_get_tRNS(png, info, &alphas, &alphaCount, &key) != 0;
        if (colour == PNG_COLOR_TYPE_PALETTE) {
            png_colorp colours = nullptr;
            int count = 0;
            png_get_PLTE(png, info, &colours, &count);
            for (int i = 0; i < 256; ++i) {
                const unsigned a = transparency && alphas && i < alphaCount ? alphas[i] : 255;
                const png_color c = colours && i < count ? colours[i] : png_color{0, 0, 0};
                kind.palette[i] = premultiplied(c.red, c.green, c.blue, a);
            }
        } else if (transparency && key && !(colour & PNG_COLOR_MASK_ALPHA)) {
            kind.keyed = true;
            kind.key[0] = colour == PNG_COLOR_TYPE_GRAY ? key->gray : key->red;
            kind.key[1] = key->green;
            kind.key[2] = key->blue;
        }
    }

    // The colours the picture is in: sRGB when it says so, or as its profile says, or else
    // as its gamma and chromaticities do.
    void colourOf() {
        if (png_get_valid(png, info, PNG_INFO_sRGB)) return;
        png_charp name = nullptr;
        int compression = 0;
        png_bytep profile = nullptr;
        png_uint_32 n = 0;
        if (png_get_iCCP(png, info, &name, &compression, &profile, &n) && profile) {
            space.icc.assign(profile, profile + n);
            return;
        }
        double gamma = 0;
        if (png_get_gAMA(png, info, &gamma)) space.gamma = gamma;
        double* c = space.chromaticities;
        if (!png_get_cHRM(png, info, &c[0], &c[1], &c[2], &c[3], &c[4], &c[5], &c[6], &c[7]))
            std::fill(c, c + 8, 0.0);
    }

    ~PngDecoder() {
        if (png) png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    }

    Error run(Source& data, Size raw, Size held, unsigned char* buffer) {
        png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &errors, PngErrors::error, PngErrors::warning);
        if (!png) return Error::TooManyPixels;
        info = png_create_info_struct(png);
        if (!info) return Error::TooManyPixels;
        if (setjmp(png_jmpbuf(png))) {
            if (input.failed) return Error::Unreadable;
            // After the last row libpng reads on to the end of the data; it is refused that,
            // once the row is where it was asked to put it.
            if (rowsWanted > 0 && rowsDone == rowsWanted) {
                if (shrinker && !shrinker->done()) shrinker->rowWritten();
                return Error::None;
            }
            return errors.outOfMemory ? Error::TooManyPixels : Error::Damaged;
        }
        input.data = &data;
        input.buffer = buffer;
        png_set_read_fn(png, &input, PngInput::read);
        // The size the check measured and no more; no chunk the decoder is given is larger than
        // the largest profile taken.
        png_set_user_limits(png, png_uint_32(raw.width), png_uint_32(raw.height));
        png_set_chunk_malloc_max(png, png_alloc_size_t(std::max(1ll << 20, kMaxProfileBytes)));
        // Flaws libpng can read past (a transparency chunk too long for its palette, data
        // beyond the last row) are warnings; a chunk whose check sum is wrong is damage when
        // it is critical and passed over when it is not, as libpng does by default.
        png_set_benign_errors(png, 1);
        // The stream's own check sum comes after the last row, where decoding never goes.
        png_set_option(png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);

        png_read_info(png, info);
        colourOf();
        png_uint_32 width = 0, height = 0;
        int depth = 0, colour = 0, interlace = 0;
        png_get_IHDR(png, info, &width, &height, &depth, &colour, &interlace, nullptr, nullptr);
        if (int(width) != raw.width || int(height) != raw.height) return Error::Damaged;
        opaque = !(colour & PNG_COLOR_MASK_ALPHA) && !png_get_valid(png, info, PNG_INFO_tRNS);
        if (own && interlace == PNG_INTERLACE_NONE) {
            describe(width, height, depth, colour);
            // Past the first data chunk's length and type, which libpng has read.
            dataAt = input.at - std::int64_t(input.length - input.next);
            return Error::None;
        }

        // Every kind to 8-bit colour and alpha: palettes, grey of fewer bits and the
        // transparency expanded, 16 bits scaled down, grey made colour, opaque pictures
        // given an opaque alpha; in memory blue, green, red, alpha, which is 0xAARRGGBB.
        png_set_expand(png);
        if (depth == 16) png_set_scale_16(png);
        if (!(colour & PNG_COLOR_MASK_COLOR)) png_set_gray_to_rgb(png);
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
        png_set_bgr(png);
        png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
#else
        png_set_swap_alpha(png);
        png_set_filler(png, 0xFF, PNG_FILLER_BEFORE);
#endif
        const int passes = png_set_interlace_handling(png);
        png_set_read_user_transform_fn(png, rowDecoded);
        png_set_user_transform_info(png, this, 8, 4);
        png_read_update_info(png, info);
        if (png_get_rowbytes(png, info) != std::size_t(width) * 4) return Error::Damaged;

        rowsWanted = 0;
        for (int pass = 0; pass < passes; ++pass) {
            if (passes == 1) rowsWanted = raw.height;
            else if (PNG_PASS_COLS(width, pass) > 0) rowsWanted += PNG_PASS_ROWS(height, pass);
        }
        // Row by row, pass by pass, to the last row of the last pass and no further: data
        // beyond it is never inflated, and the end chunk is never read.
        if (passes == 1) {
            shrinker.emplace(raw, held);
            for (int y = 0; y < raw.height; ++y) {
                png_read_row(png, reinterpret_cast<png_bytep>(shrinker->nextRow()), nullptr);
                shrinker->rowWritten();
            }
        } else {
            whole.allocate(raw);
            for (int pass = 0; pass < passes; ++pass) {
                for (int y = 0; y < raw.height; ++y)
                    png_read_row(png, reinterpret_cast<png_bytep>(whole.row(y)), nullptr);
            }
        }
        return input.failed ? Error::Unreadable : rowsDone == rowsWanted ? Error::None : Error::Damaged;
    }
};

}  // namespace

namespace png {

Error decodeWith(Source& data, const Plan& plan, Size held, Pixels& out, Rows rows) {
    std::vector<unsigned char> buffer(kPngBuffer);
    Kind kind;
    std::int64_t at = 0;
    {
        PngDecoder decoder;
        decoder.own = rows == Rows::Own;
        const Error e = decoder.run(data, plan.raw, held, buffer.data());
        if (e != Error::None) return e;
        out.colour = std::move(decoder.space);
        // Read by libpng to its last row: rows shrunk as they came, or the whole picture.
        if (decoder.kind.width == 0) {
            out.image = decoder.shrinker ? decoder.shrinker->finish() : shrunk(std::move(decoder.whole), held);
            return Error::None;
        }
        kind = decoder.kind;
        at = decoder.dataAt;
    }
    unsigned char length[4];
    if (at < 8 || data.readAt(at - 8, length, 4) != 4) return Error::Damaged;
    // Each row goes into the shrinker as it is decoded: the picture is never held whole.
    RowShrinker shrinker(plan.raw, held);
    struct IntoShrinker final : RowSink {
        RowShrinker& shrinker;
        explicit IntoShrinker(RowShrinker& s) : shrinker(s) {}
        std::uint32_t* place(int) override { return shrinker.nextRow(); }
        void take(int) override { shrinker.rowWritten(); }
    } sink(shrinker);
    const Error e =
        readRows(data, at, std::uint32_t(length[0]) << 24 | std::uint32_t(length[1]) << 16 | std::uint32_t(length[2]) << 8 | length[3],
                 kind, sink);
    if (e == Error::None) out.image = shrinker.finish();
    return e;
}

}  // namespace png

Error decodePng(Source& data, const Plan& plan, Size held, Pixels& out) {
    return png::decodeWith(data, plan, held, out, png::Rows::Own);
}

}  // namespace loader
