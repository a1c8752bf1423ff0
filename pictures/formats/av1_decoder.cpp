// AV1 for libheif through dav1d, on as many of dav1d's threads as the decoder is given:
// libheif's own dav1d decoder lets dav1d start a thread for every processor for each picture
// it opens, so that a grid decoding a few tiles at once held a few times as many threads.
// Registered once, above libheif's own, it decodes every AV1 picture libheif hands on, a
// photo in one piece and each tile of a grid alike.
#include "pictures/formats/heif_decoding.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include <dav1d/dav1d.h>
#include <libheif/heif_plugin.h>

namespace loader {

namespace {

// The threads a decoder made in this thread decodes on: with one, dav1d starts none and
// decodes in the thread that calls it; with more, it starts that many and waits on them.
thread_local int threads = 1;

struct Av1 {
    Dav1dContext* context = nullptr;
    std::vector<std::uint8_t> data;  // what libheif pushed, which dav1d reads in place
};

constexpr heif_error kOk{heif_error_Ok, heif_suberror_Unspecified, "Success"};
constexpr heif_error kBroken{heif_error_Decoder_plugin_error, heif_suberror_Unspecified, "AV1 data damaged"};
constexpr heif_error kNoPicture{heif_error_Decoder_plugin_error, heif_suberror_End_of_data, "no AV1 picture in the data"};
constexpr heif_error kNoMemory{heif_error_Memory_allocation_error, heif_suberror_Unspecified, "no room for AV1"};

const char* name() { return "the game's dav1d AV1 decoder"; }
// Above libheif's own, dav1d's at 150 and libaom's at 100.
int supports(heif_compression_format format) { return format == heif_compression_AV1 ? 200 : 0; }

heif_error make(void** decoder) {
    Dav1dSettings settings;
    dav1d_default_settings(&settings);
    settings.n_threads = threads;
    // A still picture: one frame in flight, not one for each few threads.
    settings.max_frame_delay = 1;
    // As libheif's own has it: the largest picture libheif opens, and the highest layer only.
    settings.frame_size_limit = 32768u * 32768u;
    settings.all_layers = 0;
    auto* av1 = new (std::nothrow) Av1;
    if (!av1) return kNoMemory;
    if (dav1d_open(&av1->context, &settings) != 0) {
        delete av1;
        return kNoMemory;
    }
    *decoder = av1;
    return kOk;
}

void unmake(void* decoder) {
    auto* av1 = static_cast<Av1*>(decoder);
    dav1d_close(&av1->context);  // before the data it may still hold goes
    delete av1;
}

heif_error push(void* decoder, const void* data, std::size_t size) {
    auto* av1 = static_cast<Av1*>(decoder);
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    try {
        av1->data.insert(av1->data.end(), bytes, bytes + size);
    } catch (const std::bad_alloc&) {
        return kNoMemory;
    }
    return kOk;
}

// The decoded picture's planes copied into a picture of libheif's, with its colours as the
// stream's sequence header describes them.
heif_error handOver(const Dav1dPicture& picture, heif_image** out) {
    heif_chroma chroma = heif_chroma_420;
    switch (picture.p.layout) {
    case DAV1D_PIXEL_LAYOUT_I400: chroma = heif_chroma_monochrome; break;
    case DAV1D_PIXEL_LAYOUT_I420: chroma = heif_chroma_420; break;
    case DAV1D_PIXEL_LAYOUT_I422: chroma = heif_chroma_422; break;
    case DAV1D_PIXEL_LAYOUT_I444: chroma = heif_chroma_444; break;
    default: return kBroken;
    }
    const bool grey = chroma == heif_chroma_monochrome;
    const int width = picture.p.w, height = picture.p.h, bits = picture.p.bpc;
    if (width <= 0 || height <= 0 || !picture.seq_hdr || (bits != 8 && bits != 10 && bits != 12)) return kBroken;
    heif_error e = heif_image_create(width, height, grey ? heif_colorspace_monochrome : heif_colorspace_YCbCr, chroma, out);
    if (e.code != heif_error_Ok) return e;
    // Chroma planes halved across for 4:2:0 and 4:2:2, and down for 4:2:0, rounding up.
    const int right = chroma == heif_chroma_420 || chroma == heif_chroma_422 ? 1 : 0;
    const int down = chroma == heif_chroma_420 ? 1 : 0;
    const heif_channel channels[3] = {heif_channel_Y, heif_channel_Cb, heif_channel_Cr};
    for (int c = 0; c < (grey ? 1 : 3); ++c) {
        const int w = c == 0 ? width : (width + right) >> right, h = c == 0 ? height : (height + down) >> down;
        const auto* source = static_cast<const std::uint8_t*>(picture.data[c]);
        const std::ptrdiff_t from = picture.stride[c == 0 ? 0 : 1];
        e = source ? heif_image_add_plane(*out, channels[c], w, h, bits) : kBroken;
        if (e.code != heif_error_Ok) {
            heif_image_release(*out);
            *out = nullptr;
            return e;
        }
        int to = 0;
        std::uint8_t* into = heif_image_get_plane(*out, channels[c], &to);
        const std::size_t row = std::size_t(w) * (bits > 8 ? 2 : 1);
        for (int y = 0; y < h; ++y)
            std::memcpy(into + std::size_t(y) * std::size_t(to), source + std::ptrdiff_t(y) * from, row);
    }
    if (heif_color_profile_nclx* nclx = heif_nclx_color_profile_alloc()) {
        const Dav1dSequenceHeader& header = *picture.seq_hdr;
        heif_nclx_color_profile_set_color_primaries(nclx, std::uint16_t(header.pri));
        heif_nclx_color_profile_set_transfer_characteristics(nclx, std::uint16_t(header.trc));
        heif_nclx_color_profile_set_matrix_coefficients(nclx, std::uint16_t(header.mtrx));
        nclx->full_range_flag = std::uint8_t(header.color_range != 0);
        heif_image_set_nclx_color_profile(*out, nclx);
        heif_nclx_color_profile_free(nclx);
    }
    return kOk;
}

// dav1d reads the pushed data where it lies: the decoder keeps it until dav1d is closed.
void keep(const std::uint8_t*, void*) {}

heif_error decode(void* decoder, heif_image** out) {
    auto* av1 = static_cast<Av1*>(decoder);
    *out = nullptr;
    Dav1dData data{};
    if (av1->data.empty() || dav1d_data_wrap(&data, av1->data.data(), av1->data.size(), keep, nullptr) != 0)
        return kNoPicture;
    Dav1dPicture picture{};
    // Data in, as much as dav1d takes, until a picture comes out or all of it is in; then
    // what dav1d still holds, drained. A round that takes no data in and gives no picture
    // out is the end of it, so that no stream keeps the decoder going round.
    int got = DAV1D_ERR(EAGAIN);
    bool damaged = false;
    for (;;) {
        const std::size_t before = data.sz;
        if (before > 0) {
            const int sent = dav1d_send_data(av1->context, &data);
            if (sent < 0 && sent != DAV1D_ERR(EAGAIN)) {
                damaged = true;
                break;
            }
        }
        got = dav1d_get_picture(av1->context, &picture);
        if (got != DAV1D_ERR(EAGAIN) || before == 0 || data.sz == before) break;
    }
    if (data.sz > 0) dav1d_data_unref(&data);
    if (damaged || (got != 0 && got != DAV1D_ERR(EAGAIN))) return kBroken;
    if (got != 0) return kNoPicture;
    const heif_error handed = handOver(picture, out);
    dav1d_picture_unref(&picture);
    return handed;
}

void strict(void*, int) {}

const heif_decoder_plugin kPlugin{3,    name, nullptr, nullptr, supports, make, unmake, push, decode,
                                  strict, "tavelo-dav1d"};

}  // namespace

void useAv1Threads(int n) { threads = std::clamp(n, 1, kMostPictureThreads); }

void registerAv1Decoder() {
    static std::once_flag once;
    std::call_once(once, [] { heif_register_decoder_plugin(&kPlugin); });
}

}  // namespace loader
