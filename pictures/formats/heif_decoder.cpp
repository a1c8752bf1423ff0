// HEIF and AVIF through libheif (libde265 for HEVC and dav1d for AV1, through the game's own
// decoders on them, hevc_decoder.cpp and av1_decoder.cpp): the primary picture as coded,
// cropped as the file says and shrunk straight from libheif's colour image to the size it is
// held at. A grid of tiles alike is decoded a tile at a time (heif_tiles_decoder.cpp); one
// with an alpha plane libheif puts together whole, tile after tile reported as it is decoded.
// libheif reports nothing within a tile, nor within a picture in one piece, which the codec
// decodes in a single call: each is announced to the game as a step ahead before it starts.
// libheif is told to leave the turns and mirrorings alone (it cannot mirror every kind of
// plane): they come out of the check's walk as one orientation, turned once the picture is
// shrunk.
#include "pictures/formats/heif.h"
#include "pictures/formats/heif_decoding.h"
#include "pictures/progress.h"
#include "pictures/threads.h"
#include "pictures/shrink.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include <libheif/heif.h>

namespace loader {

namespace {

// libheif reads the decoder's data through this, by a window: it reads some boxes (a colour
// profile among them) a byte at a time.
struct HeifInput {
    Reader in;

    static std::int64_t position(void* self) { return static_cast<HeifInput*>(self)->in.at(); }
    static int read(void* to, std::size_t n, void* opaque) {
        return static_cast<HeifInput*>(opaque)->in.take(to, std::int64_t(n)) ? 0 : 1;
    }
    static int seek(std::int64_t to, void* opaque) {
        auto* self = static_cast<HeifInput*>(opaque);
        if (to < 0 || to > self->in.size()) return 1;
        self->in.seek(to);
        return 0;
    }
    static heif_reader_grow_status grow(std::int64_t size, void* opaque) {
        return size > static_cast<HeifInput*>(opaque)->in.size() ? heif_reader_grow_status_size_beyond_eof
                                                                   : heif_reader_grow_status_size_reached;
    }
};

// A grid's tiles as libheif decodes them: each one's share of the work is announced before
// it, and after the last what libheif and the decoder still do with the whole picture (its
// colours, the alpha plane, the shrinking), about a pass over it.
struct Progress {
    std::int64_t work = 0;
    int steps = 1;
    static void start(heif_progress_step, int most, void* opaque) {
        auto* self = static_cast<Progress*>(opaque);
        self->steps = std::max(1, most);
        stepAhead(self->work / self->steps);
    }
    static void on(heif_progress_step, int done, void* opaque) {
        auto* self = static_cast<Progress*>(opaque);
        progressed(self->work * done / self->steps);
        stepAhead(done < self->steps ? self->work / self->steps : self->work);
    }
    static void end(heif_progress_step, void*) {}
};


// The colours the picture is in: its ICC profile, or else its coded primaries and transfer,
// as the file gives them or, without, as the codestream does (`decoded`'s, where given).
ColourSpace colourOf(const heif_image_handle* h, const heif_image* decoded) {
    ColourSpace c;
    const heif_color_profile_type type = heif_image_handle_get_color_profile_type(h);
    if (type == heif_color_profile_type_prof || type == heif_color_profile_type_rICC) {
        const std::size_t n = heif_image_handle_get_raw_color_profile_size(h);
        if (n > 0 && (long long)n <= kMaxProfileBytes) {
            c.icc.resize(n);
            if (heif_image_handle_get_raw_color_profile(h, c.icc.data()).code != heif_error_Ok) c.icc.clear();
        }
    }
    heif_color_profile_nclx* nclx = nullptr;
    if (c.icc.empty() && (heif_image_handle_get_nclx_color_profile(h, &nclx).code == heif_error_Ok ||
                          (decoded && heif_image_get_nclx_color_profile(decoded, &nclx).code == heif_error_Ok)) &&
        nclx) {
        c.primaries = int(nclx->color_primaries);
        c.transfer = int(nclx->transfer_characteristics);
        heif_nclx_color_profile_free(nclx);
    }
    return c;
}

// `image` at `to` from the 8-bit red, green, blue and alpha rows at `from`, each row's colours
// premultiplied by their alpha as it goes to the shrinker.
void shrinkInto(const std::uint8_t* from, int stride, Size size, Image& image, Size to) {
    RowShrinker shrinker(size, to);
    for (int y = 0; y < size.height; ++y) {
        const std::uint8_t* row = from + std::size_t(y) * std::size_t(stride);
        std::uint32_t* into = shrinker.nextRow();
        for (int x = 0; x < size.width; ++x)
            into[x] = premultiplied(row[4 * x], row[4 * x + 1], row[4 * x + 2], row[4 * x + 3]);
        shrinker.rowWritten();
    }
    image = shrinker.finish();
}

// As shrinkInto, from the three planes of an 8-bit 4:2:0 picture, each row turned into
// colour as it goes to the shrinker.
void shrinkYuvInto(const YuvMatrix& m, const std::uint8_t* const planes[3], const int strides[3], int left, int top,
                   Size size, Image& image, Size to) {
    RowShrinker shrinker(size, to);
    std::vector<std::uint32_t> colour(std::size_t(size.width) + 1);
    // The crop may start on an odd pixel: each row is turned from the even one before it.
    const int odd = left & 1;
    for (int sy = 0; sy < size.height; ++sy) {
        const int py = top + sy;
        const std::size_t cy = std::size_t(py >> 1);
        m.row(planes[0] + std::size_t(py) * std::size_t(strides[0]) + (left - odd),
              planes[1] + cy * std::size_t(strides[1]) + ((left - odd) >> 1),
              planes[2] + cy * std::size_t(strides[2]) + ((left - odd) >> 1), size.width + odd, colour.data());
        shrinker.add(colour.data() + odd);
    }
    image = shrinker.finish();
}

}  // namespace

bool yuvPlanes(const heif_image* decoded, YuvMatrix& matrix, const std::uint8_t* planes[3], int strides[3]) {
    heif_color_profile_nclx* nclx = nullptr;
    if (heif_image_get_nclx_color_profile(decoded, &nclx).code != heif_error_Ok) nclx = nullptr;
    bool known = matrix.set(nclx);
    if (nclx) heif_nclx_color_profile_free(nclx);
    const heif_channel channels[3] = {heif_channel_Y, heif_channel_Cb, heif_channel_Cr};
    for (int c = 0; c < 3 && known; ++c) {
        planes[c] = heif_image_get_plane_readonly(decoded, channels[c], &strides[c]);
        known = planes[c] && heif_image_get_bits_per_pixel_range(decoded, channels[c]) == 8;
    }
    return known;
}

Error heifError(const heif_error& e) {
    if (e.code == heif_error_Ok) return Error::None;
    if (e.code == heif_error_Memory_allocation_error || e.subcode == heif_suberror_Security_limit_exceeded)
        return Error::TooManyPixels;
    if (e.code == heif_error_Unsupported_feature || e.code == heif_error_Unsupported_filetype)
        return Error::NotAPicture;
    return Error::Damaged;
}

HeifContext heifContext() {
    HeifContext context(heif_context_alloc(), heif_context_free);
    if (context) heif_context_set_max_decoding_threads(context.get(), 0);
    return context;
}

Error primaryHandle(heif_context* context, HeifHandle& handle) {
    heif_image_handle* h = nullptr;
    const Error e = heifError(heif_context_get_primary_image_handle(context, &h));
    handle.reset(h);
    return e;
}

HeifOptions heifDecodingOptions() {
    HeifOptions options(heif_decoding_options_alloc(), heif_decoding_options_free);
    if (options) {
        options->ignore_transformations = 1;
        options->convert_hdr_to_8bit = 1;
    }
    return options;
}

Error decodeHeif(Source& data, const Plan& plan, Size held, Pixels& out) {
    const HeifContext context = heifContext();
    if (!context) return Error::TooManyPixels;
    HeifInput input{Reader(data)};
    heif_reader reader{};
    reader.reader_api_version = 1;
    reader.get_position = HeifInput::position;
    reader.read = HeifInput::read;
    reader.seek = HeifInput::seek;
    reader.wait_for_file_size = HeifInput::grow;
    Plan walked;
    HeifShape shape;
    HeifTiles tiles;
    {
        Reader in(data);
        if (const Error e = walkHeif(in, walked, shape, &tiles); e != Error::None) return e;
        if (!(walked.raw == plan.raw)) return Error::Damaged;  // the file changed since
    }
    registerHevcDecoder();
    registerAv1Decoder();
    if (const Error e = heifError(heif_context_read_from_reader(context.get(), &reader, &input, nullptr));
        e != Error::None)
        return e;
    HeifHandle handle(nullptr, heif_image_handle_release);
    if (const Error e = primaryHandle(context.get(), handle); e != Error::None) return e;
    const heif_image_handle* h = handle.get();
    if (heifByTiles(shape)) {
        // The colours are the grid's own, as its properties give them.
        const Error e = decodeHeifTiles(data, plan, shape, tiles, held, out.image);
        out.orientation = shape.orientation;
        out.colour = colourOf(h, nullptr);
        return e;
    }
    // A picture in one piece: libde265's workers or dav1d's threads share it, where there are
    // threads to spare. (A grid's tiles, each decoded by a thread of its own, are each decoded
    // on that one thread alone.)
    useHevcWorkers(decoderThreads() > 1 ? decoderThreads() : 0);
    useAv1Threads(decoderThreads());
    const HeifOptions options = heifDecodingOptions();
    if (!options) return Error::TooManyPixels;
    Progress progress{plan.work};
    options->start_progress = Progress::start;
    options->on_progress = Progress::on;
    options->end_progress = Progress::end;
    options->progress_user_data = &progress;
    heif_image* decoded = nullptr;
    // The whole picture, or its first tile, before libheif says a word.
    const std::int64_t firstStep = shape.tiles > 0 ? plan.work / shape.tiles : plan.work;
    if (shape.chroma == 1 && shape.bits == 8 && !heif_image_handle_has_alpha_channel(h)) {
        // A phone's photo: its planes as coded, turned into colour here.
        stepAhead(firstStep);
        if (const Error e = heifError(heif_decode_image(h, &decoded, heif_colorspace_YCbCr, heif_chroma_420,
                                                      options.get()));
            e != Error::None)
            return e;
        std::unique_ptr<heif_image, void (*)(const heif_image*)> image(decoded, heif_image_release);
        out.colour = colourOf(h, decoded);
        YuvMatrix matrix;
        const std::uint8_t* planes[3] = {};
        int strides[3] = {};
        const bool whole = yuvPlanes(decoded, matrix, planes, strides);
        const Size size{heif_image_get_width(decoded, heif_channel_Y), heif_image_get_height(decoded, heif_channel_Y)};
        if (whole) {
            if (shape.left + plan.raw.width > size.width || shape.top + plan.raw.height > size.height)
                return Error::Damaged;
            shrinkYuvInto(matrix, planes, strides, int(shape.left), int(shape.top), plan.raw, out.image, held);
            out.orientation = shape.orientation;
            progressed(plan.work);
            return Error::None;
        }
        decoded = nullptr;  // libheif's conversion after all
    }
    stepAhead(firstStep);
    if (const Error e = heifError(heif_decode_image(h, &decoded, heif_colorspace_RGB, heif_chroma_interleaved_RGBA,
                                                  options.get()));
        e != Error::None)
        return e;
    std::unique_ptr<heif_image, void (*)(const heif_image*)> image(decoded, heif_image_release);
    out.colour = colourOf(h, decoded);
    const Size size{heif_image_get_width(decoded, heif_channel_interleaved),
                    heif_image_get_height(decoded, heif_channel_interleaved)};
    int stride = 0;
    const std::uint8_t* pixels = heif_image_get_plane_readonly(decoded, heif_channel_interleaved, &stride);
    if (!pixels || heif_image_get_bits_per_pixel_range(decoded, heif_channel_interleaved) != 8) return Error::Damaged;
    if (shape.left + plan.raw.width > size.width || shape.top + plan.raw.height > size.height) return Error::Damaged;
    shrinkInto(pixels + std::size_t(shape.top) * std::size_t(stride) + std::size_t(shape.left) * 4, stride, plan.raw,
               out.image, held);
    out.orientation = shape.orientation;
    progressed(plan.work);
    return Error::None;
}

}  // namespace loader
