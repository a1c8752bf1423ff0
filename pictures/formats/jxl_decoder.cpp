// JPEG XL through libjxl, in this thread alone (no parallel runner): the first frame,
// rendered as stored (in sRGB where libjxl can render it so), its pixels handed over run by
// run and shrunk band by band; the orientation the codestream gives is turned after.
#include "pictures/formats/jxl.h"
#include "pictures/progress.h"
#include "pictures/shrink.h"

#include <algorithm>
#include <memory>
#include <vector>

#include <jxl/decode.h>

namespace loader {

namespace {

// Where libjxl's pixels go: a band of rows, shrunk to the held size once libjxl has moved
// past it. Working alone, libjxl renders its groups (256 rows high as encoders write them)
// row of groups after row of groups, top first; should it come back to rows already
// passed, the band is given up, and the picture is rendered again whole.
struct Output {
    static constexpr int kBand = 256;
    Size size;
    RowShrinker* shrinker = nullptr;  // none: the whole picture in `whole`
    Image* whole = nullptr;
    std::vector<std::uint32_t> band;
    int base = 0;  // the first row of the band
    bool passed = false;  // rows came after their band was shrunk
    std::int64_t done = 0;

    std::uint32_t* row(int y) {
        if (!shrinker) return whole->row(y);
        while (y >= base + kBand) flush();
        return band.data() + std::size_t(y - base) * std::size_t(size.width);
    }
    void flush() {
        const int rows = std::min(kBand, size.height - base);
        for (int k = 0; k < rows; ++k) shrinker->add(band.data() + std::size_t(k) * std::size_t(size.width));
        std::fill(band.begin(), band.end(), 0xFF000000u);
        base += kBand;
    }
    void finish() {
        while (shrinker && base < size.height) flush();
    }

    // A run of `n` pixels at (x, y), 8-bit red, green, blue and alpha each.
    static void run(void* opaque, std::size_t x, std::size_t y, std::size_t n, const void* pixels) {
        auto* self = static_cast<Output*>(opaque);
        if (self->shrinker && int(y) < self->base) {
            self->passed = true;
            return;
        }
        const auto* p = static_cast<const unsigned char*>(pixels);
        std::uint32_t* into = self->row(int(y)) + x;
        for (std::size_t k = 0; k < n; ++k, p += 4) into[k] = premultiplied(p[0], p[1], p[2], p[3]);
        self->done += std::int64_t(n);
        progressed(self->done);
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
        output.band.assign(std::size_t(plan.raw.width) * std::size_t(std::min(Output::kBand, plan.raw.height)),
                           0xFF000000u);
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
