// JPEG XL through libjxl, on libjxl's own threads where the decoder has them: the first
// frame, rendered as stored (in sRGB where libjxl can render it so), its pixels handed over
// run by run and shrunk band by band; the orientation the codestream gives is turned after.
#include "pictures/formats/jxl.h"
#include "pictures/progress.h"
#include "pictures/shrink.h"
#include "pictures/threads.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include <jxl/decode.h>
#include <jxl/thread_parallel_runner.h>

namespace loader {

namespace {

// Where libjxl's pixels go: bands of rows, each shrunk to the held size once all its pixels
// are in. libjxl renders its groups (256 rows high as encoders write them) row of groups
// after row of groups, top first, each pixel once; with threads, a few groups at a time, so
// that the pixels of two or three bands come in together, from as many threads. Should
// pixels come for a band already shrunk, the bands are given up and the picture is rendered
// again whole. Headway is reported a band at a time.
struct Output {
    static constexpr int kBand = 256;
    Size size;
    RowShrinker* shrinker = nullptr;  // none: the whole picture in `whole`
    Image* whole = nullptr;

    std::mutex lock;  // what follows, and the reports to the game
    struct Band {
        std::vector<std::uint32_t> pixels;
        std::int64_t in = 0;  // its pixels come so far
    };
    std::map<int, std::unique_ptr<Band>> bands;  // from the first not yet shrunk on
    int shrunk = 0;  // bands shrunk so far
    bool passed = false;  // pixels came after their band was shrunk
    std::int64_t done = 0;

    int rowsOf(int band) const { return std::min(kBand, size.height - band * kBand); }

    // Where pixel row y goes, or null where its band is already shrunk.
    std::uint32_t* row(int y) {
        if (!shrinker) return whole->row(y);
        const int b = y / kBand;
        std::lock_guard<std::mutex> hold(lock);
        if (b < shrunk) {
            passed = true;
            return nullptr;
        }
        std::unique_ptr<Band>& band = bands[b];
        if (!band) {
            band = std::make_unique<Band>();
            band->pixels.assign(std::size_t(size.width) * std::size_t(rowsOf(b)), 0xFF000000u);
        }
        return band->pixels.data() + std::size_t(y - b * kBand) * std::size_t(size.width);
    }
    // `n` more pixels of row y are in: the bands complete from the first on are shrunk.
    void came(int y, std::size_t n) {
        std::lock_guard<std::mutex> hold(lock);
        if (!shrinker) {
            done += std::int64_t(n);
            if (done % (std::int64_t(size.width) * kBand) < std::int64_t(n)) progressed(done);
            return;
        }
        const auto b = bands.find(y / kBand);
        if (b != bands.end()) b->second->in += std::int64_t(n);
        while (!bands.empty() && bands.begin()->first == shrunk &&
               bands.begin()->second->in >= std::int64_t(size.width) * rowsOf(shrunk))
            flush();
    }
    void flush() {  // the first band, complete or not, under the lock
        const auto first = bands.find(shrunk);
        const int rows = rowsOf(shrunk);
        const std::vector<std::uint32_t> black(first == bands.end() ? std::size_t(size.width) : 0, 0xFF000000u);
        for (int k = 0; k < rows; ++k)
            shrinker->add(first != bands.end() ? first->second->pixels.data() + std::size_t(k) * std::size_t(size.width)
                                               : black.data());
        if (first != bands.end()) bands.erase(first);
        ++shrunk;
        done += std::int64_t(size.width) * rows;
        progressed(done);
    }
    void finish() {
        std::lock_guard<std::mutex> hold(lock);
        while (shrinker && shrunk * kBand < size.height) flush();
    }

    // A run of `n` pixels at (x, y), 8-bit red, green, blue and alpha each.
    static void run(void* opaque, std::size_t x, std::size_t y, std::size_t n, const void* pixels) {
        auto* self = static_cast<Output*>(opaque);
        std::uint32_t* into = self->row(int(y));
        if (!into) return;
        into += x;
        const auto* p = static_cast<const unsigned char*>(pixels);
        for (std::size_t k = 0; k < n; ++k, p += 4) into[k] = premultiplied(p[0], p[1], p[2], p[3]);
        self->came(int(y), n);
    }
};

// The colours the pixels will come in. libjxl renders a picture coded in its own colours
// (lossy, as a rule) in any it is asked for: sRGB. Others come in the colours they were
// coded in, which it describes as an ICC profile. Called at the colour encoding's event.
ColourSpace colourOf(JxlDecoder* d, bool grey) {
    JxlColorEncoding srgb{};
    srgb.color_space = grey ? JXL_COLOR_SPACE_GRAY : JXL_COLOR_SPACE_RGB;
    srgb.white_point = JXL_WHITE_POINT_D65;
    srgb.primaries = JXL_PRIMARIES_SRGB;
    srgb.transfer_function = JXL_TRANSFER_FUNCTION_SRGB;
    srgb.rendering_intent = JXL_RENDERING_INTENT_PERCEPTUAL;
    JxlDecoderSetPreferredColorProfile(d, &srgb);
    ColourSpace c;
    JxlColorEncoding data{};
    if (JxlDecoderGetColorAsEncodedProfile(d, nullptr, JXL_COLOR_PROFILE_TARGET_DATA, &data) == JXL_DEC_SUCCESS &&
        data.white_point == JXL_WHITE_POINT_D65 && data.transfer_function == JXL_TRANSFER_FUNCTION_SRGB &&
        (data.color_space == JXL_COLOR_SPACE_GRAY || data.primaries == JXL_PRIMARIES_SRGB))
        return c;
    std::size_t n = 0;
    if (JxlDecoderGetICCProfileSize(d, nullptr, JXL_COLOR_PROFILE_TARGET_DATA, &n) != JXL_DEC_SUCCESS || n == 0 ||
        (long long)n > kMaxProfileBytes)
        return c;
    c.icc.resize(n);
    if (JxlDecoderGetColorAsICCProfile(d, nullptr, JXL_COLOR_PROFILE_TARGET_DATA, c.icc.data(), n) != JXL_DEC_SUCCESS)
        c.icc.clear();
    return c;
}

// One rendering of the first frame into `output`, and the colours it is in.
Error render(const std::vector<std::uint8_t>& bytes, const Plan& plan, Output& output, int& orientation,
             ColourSpace& colour) {
    std::unique_ptr<JxlDecoder, void (*)(JxlDecoder*)> decoder(JxlDecoderCreate(nullptr), JxlDecoderDestroy);
    if (!decoder) return Error::TooManyPixels;
    JxlDecoder* d = decoder.get();
    if (JxlDecoderSubscribeEvents(d, JXL_DEC_BASIC_INFO | JXL_DEC_COLOR_ENCODING | JXL_DEC_FULL_IMAGE) != JXL_DEC_SUCCESS ||
        JxlDecoderSetKeepOrientation(d, JXL_TRUE) != JXL_DEC_SUCCESS ||
        JxlDecoderSetCoalescing(d, JXL_FALSE) != JXL_DEC_SUCCESS ||
        JxlDecoderSetInput(d, bytes.data(), bytes.size()) != JXL_DEC_SUCCESS)
        return Error::Damaged;
    JxlDecoderCloseInput(d);
    // libjxl's threads, where the decoder has them.
    std::unique_ptr<void, void (*)(void*)> runner(
        decoderThreads() > 1 ? JxlThreadParallelRunnerCreate(nullptr, std::size_t(decoderThreads())) : nullptr,
        JxlThreadParallelRunnerDestroy);
    if (runner && JxlDecoderSetParallelRunner(d, JxlThreadParallelRunner, runner.get()) != JXL_DEC_SUCCESS)
        return Error::Damaged;
    const JxlPixelFormat format{4, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
    bool grey = false;
    for (;;) {
        // Until its first pixels come out (and between events) libjxl reports nothing: the
        // frame's header, its global data and the first group may be much of the work.
        stepAhead(plan.work);
        switch (JxlDecoderProcessInput(d)) {
        case JXL_DEC_BASIC_INFO: {
            JxlBasicInfo info;
            if (JxlDecoderGetBasicInfo(d, &info) != JXL_DEC_SUCCESS) return Error::Damaged;
            if (int(info.xsize) != plan.raw.width || int(info.ysize) != plan.raw.height) return Error::Damaged;
            orientation = int(info.orientation) >= 1 && int(info.orientation) <= 8 ? int(info.orientation) : 1;
            grey = info.num_color_channels == 1;
            break;
        }
        case JXL_DEC_COLOR_ENCODING: colour = colourOf(d, grey); break;
        case JXL_DEC_NEED_IMAGE_OUT_BUFFER:
            if (JxlDecoderSetImageOutCallback(d, &format, Output::run, &output) != JXL_DEC_SUCCESS)
                return Error::Damaged;
            break;
        case JXL_DEC_FULL_IMAGE:
            // The first frame is the picture; an animation's later frames are not wanted.
            return Error::None;
        case JXL_DEC_SUCCESS:
        case JXL_DEC_NEED_MORE_INPUT:  // cut short
        case JXL_DEC_ERROR:
        default: return Error::Damaged;
        }
    }
}

}  // namespace

Error decodeJxl(Source& data, const Plan& plan, Size held, Pixels& out) {
    std::vector<std::uint8_t> bytes(std::size_t(data.size()));
    if (data.readAt(0, bytes.data(), data.size()) != data.size()) return Error::Damaged;
    {
        RowShrinker shrinker(plan.raw, held);
        Output output;
        output.size = plan.raw;
        output.shrinker = &shrinker;
        if (const Error e = render(bytes, plan, output, out.orientation, out.colour); e != Error::None) return e;
        if (!output.passed) {
            output.finish();
            out.image = shrinker.finish();
            return Error::None;
        }
    }
    // Rows came back to a band already shrunk: the whole picture, then.
    Output output;
    output.size = plan.raw;
    output.whole = &out.image;
    out.image.allocate(plan.raw);
    return render(bytes, plan, output, out.orientation, out.colour);
}

}  // namespace loader
