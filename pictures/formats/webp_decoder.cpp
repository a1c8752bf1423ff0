// WebP through libwebp: a still picture decoded straight to the size it is held at, rows
// reported as they come; an animation's first frame put on its canvas.
#include "pictures/exif.h"
#include "pictures/progress.h"
#include "pictures/formats/webp.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include <webp/decode.h>
#include <webp/demux.h>

namespace loader {

namespace {

// In memory blue, green, red, alpha (premultiplied), which is 0xAARRGGBB.
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
constexpr WEBP_CSP_MODE kMode = MODE_bgrA;
#else
constexpr WEBP_CSP_MODE kMode = MODE_Argb;
#endif

Error errorOf(VP8StatusCode status) {
    switch (status) {
    case VP8_STATUS_OK: return Error::None;
    case VP8_STATUS_OUT_OF_MEMORY: return Error::TooManyPixels;
    default: return Error::Damaged;
    }
}

// Decodes `bytes` (a whole file, or a frame's chunks) into `image` of `size`, scaled when
// that is smaller than the picture, reporting rows as they are done.
Error decodeInto(const std::uint8_t* bytes, std::size_t n, Size picture, Image& image, Size size, std::int64_t work) {
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config)) return Error::Damaged;
    if (WebPGetFeatures(bytes, n, &config.input) != VP8_STATUS_OK) return Error::Damaged;
    if (config.input.width != picture.width || config.input.height != picture.height) return Error::Damaged;
    image.allocate(size);
    if (!(size == picture)) {
        config.options.use_scaling = 1;
        config.options.scaled_width = size.width;
        config.options.scaled_height = size.height;
    }
    config.output.colorspace = kMode;
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = reinterpret_cast<std::uint8_t*>(image.pixels.data());
    config.output.u.RGBA.stride = size.width * 4;
    config.output.u.RGBA.size = image.pixels.size() * 4;
    std::unique_ptr<WebPIDecoder, void (*)(WebPIDecoder*)> decoder(WebPIDecode(nullptr, 0, &config), WebPIDelete);
    if (!decoder) return Error::TooManyPixels;
    // A quarter of a megabyte more at a time, each followed by a report of the rows done.
    // The decoder is shown ever more of the one copy of the file (WebPIAppend would copy
    // it all again into a buffer of its own).
    constexpr std::size_t kStep = 256 * 1024;
    VP8StatusCode status = VP8_STATUS_SUSPENDED;
    for (std::size_t at = 0; at < n && status == VP8_STATUS_SUSPENDED; at += kStep) {
        status = WebPIUpdate(decoder.get(), bytes, at + std::min(kStep, n - at));
        int rows = 0;
        if (WebPIDecodedArea(decoder.get(), nullptr, nullptr, nullptr, &rows))
            progressed(work * rows / std::max(1, size.height));
    }
    if (status == VP8_STATUS_SUSPENDED) return Error::Damaged;  // the data ends too soon
    return errorOf(status);
}

}  // namespace

Error decodeWebp(Source& data, const Plan& plan, Size held, Pixels& out) {
    std::vector<std::uint8_t> bytes(std::size_t(data.size()));
    if (data.readAt(0, bytes.data(), data.size()) != data.size()) return Error::Damaged;
    const WebPData whole{bytes.data(), bytes.size()};
    std::unique_ptr<WebPDemuxer, void (*)(WebPDemuxer*)> demux(WebPDemux(&whole), WebPDemuxDelete);
    if (!demux) return Error::Damaged;
    if (int(WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_WIDTH)) != plan.raw.width ||
        int(WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_HEIGHT)) != plan.raw.height)
        return Error::Damaged;
    WebPChunkIterator exif;
    if (WebPDemuxGetChunk(demux.get(), "EXIF", 1, &exif)) {
        out.orientation = exifOrientation(exif.chunk.bytes, exif.chunk.size);
        WebPDemuxReleaseChunkIterator(&exif);
    }
    const std::int64_t work = plan.work;
    if (!(WebPDemuxGetI(demux.get(), WEBP_FF_FORMAT_FLAGS) & ANIMATION_FLAG))
        return decodeInto(bytes.data(), bytes.size(), plan.raw, out.image, held, work);

    // An animation: its first frame, at its own size, put on a clear canvas where it belongs.
    WebPIterator frame;
    if (!WebPDemuxGetFrame(demux.get(), 1, &frame)) return Error::Damaged;
    Image first;
    const Size size{frame.width, frame.height};
    const int x0 = frame.x_offset, y0 = frame.y_offset;
    Error e = decodeInto(frame.fragment.bytes, frame.fragment.size, size, first, size, work);
    WebPDemuxReleaseIterator(&frame);
    if (e != Error::None) return e;
    if (x0 + size.width > plan.raw.width || y0 + size.height > plan.raw.height) return Error::Damaged;
    out.image.allocate(plan.raw);
    std::fill(out.image.pixels.begin(), out.image.pixels.end(), 0u);
    for (int y = 0; y < size.height; ++y)
        std::memcpy(out.image.row(y0 + y) + x0, first.row(y), std::size_t(size.width) * 4);
    return Error::None;
}

}  // namespace loader
