// JPEG XL through libjxl, in this thread alone (no parallel runner): the first frame,
// rendered as stored, its pixels handed over run by run into the image; the orientation
// the codestream gives is turned after.
#include "pictures/photo.h"
#include "pictures/progress.h"

#include <memory>
#include <vector>

#include <jxl/decode.h>

namespace loader {

namespace {

struct Output {
    Image* image;
    std::int64_t done = 0;

    // A run of `n` pixels at (x, y), 8-bit red, green, blue and alpha each.
    static void run(void* opaque, std::size_t x, std::size_t y, std::size_t n, const void* pixels) {
        auto* self = static_cast<Output*>(opaque);
        const auto* p = static_cast<const unsigned char*>(pixels);
        std::uint32_t* into = self->image->row(int(y)) + x;
        for (std::size_t k = 0; k < n; ++k, p += 4) into[k] = premultiplied(p[0], p[1], p[2], p[3]);
        self->done += std::int64_t(n);
        progressed(self->done);
    }
};

}  // namespace

Error decodeJxl(Source& data, const Plan& plan, Size held, Pixels& out) {
    (void)held;  // libjxl renders at full size
    std::vector<std::uint8_t> bytes(std::size_t(data.size()));
    if (data.readAt(0, bytes.data(), data.size()) != data.size()) return Error::Damaged;
    std::unique_ptr<JxlDecoder, void (*)(JxlDecoder*)> decoder(JxlDecoderCreate(nullptr), JxlDecoderDestroy);
    if (!decoder) return Error::TooManyPixels;
    JxlDecoder* d = decoder.get();
    if (JxlDecoderSubscribeEvents(d, JXL_DEC_BASIC_INFO | JXL_DEC_FULL_IMAGE) != JXL_DEC_SUCCESS ||
        JxlDecoderSetKeepOrientation(d, JXL_TRUE) != JXL_DEC_SUCCESS ||
        JxlDecoderSetCoalescing(d, JXL_FALSE) != JXL_DEC_SUCCESS ||
        JxlDecoderSetInput(d, bytes.data(), bytes.size()) != JXL_DEC_SUCCESS)
        return Error::Damaged;
    JxlDecoderCloseInput(d);
    const JxlPixelFormat format{4, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
    Output output{&out.image};
    for (;;) {
        switch (JxlDecoderProcessInput(d)) {
        case JXL_DEC_BASIC_INFO: {
            JxlBasicInfo info;
            if (JxlDecoderGetBasicInfo(d, &info) != JXL_DEC_SUCCESS) return Error::Damaged;
            if (int(info.xsize) != plan.raw.width || int(info.ysize) != plan.raw.height) return Error::Damaged;
            out.orientation = int(info.orientation) >= 1 && int(info.orientation) <= 8 ? int(info.orientation) : 1;
            break;
        }
        case JXL_DEC_NEED_IMAGE_OUT_BUFFER:
            out.image.allocate(plan.raw);
            if (JxlDecoderSetImageOutCallback(d, &format, Output::run, &output) != JXL_DEC_SUCCESS)
                return Error::Damaged;
            break;
        case JXL_DEC_FULL_IMAGE:
            // The first frame is the picture; an animation's later frames are not wanted.
            return out.image.size.empty() ? Error::Damaged : Error::None;
        case JXL_DEC_SUCCESS:
        case JXL_DEC_NEED_MORE_INPUT:  // cut short
        case JXL_DEC_ERROR:
        default: return Error::Damaged;
        }
    }
}

}  // namespace loader
