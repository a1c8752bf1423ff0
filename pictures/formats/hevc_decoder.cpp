// HEVC for libheif through libde265, with as many of libde265's workers as the decoder is
// given: libheif's own HEVC decoder asks libde265 for exactly one. Registered once, above
// libheif's own, it decodes every HEVC picture libheif hands on, a phone's photo in one piece
// and each tile of a grid alike.
#include "pictures/formats/heif_decoding.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include <libde265/de265.h>
#include <libheif/heif_plugin.h>

namespace loader {

namespace {

// The workers a decoder made in this thread starts: 0 decodes in the calling thread itself.
thread_local int workers = 0;

struct Hevc {
    de265_decoder_context* context = nullptr;
};

constexpr heif_error kOk{heif_error_Ok, heif_suberror_Unspecified, "Success"};
constexpr heif_error kBroken{heif_error_Decoder_plugin_error, heif_suberror_Unspecified, "HEVC data damaged"};
constexpr heif_error kCutShort{heif_error_Decoder_plugin_error, heif_suberror_End_of_data, "HEVC data cut short"};

const char* name() { return "the game's libde265 HEVC decoder"; }
void start() { de265_init(); }
void stop() { de265_free(); }
// Above libheif's own, which is 100.
int supports(heif_compression_format format) { return format == heif_compression_HEVC ? 200 : 0; }

heif_error make(void** decoder) {
    auto* hevc = new Hevc;
    hevc->context = de265_new_decoder();
    if (!hevc->context) {
        delete hevc;
        return {heif_error_Memory_allocation_error, heif_suberror_Unspecified, "no HEVC decoder"};
    }
    if (workers > 0) de265_start_worker_threads(hevc->context, workers);
    *decoder = hevc;
    return kOk;
}

void unmake(void* decoder) {
    auto* hevc = static_cast<Hevc*>(decoder);
    de265_free_decoder(hevc->context);
    delete hevc;
}

// libheif hands the parameter sets and the picture as NAL units, each after its length in
// four bytes.
heif_error push(void* decoder, const void* data, std::size_t size) {
    auto* hevc = static_cast<Hevc*>(decoder);
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    std::size_t at = 0;
    while (at < size) {
        if (size - at < 4) return kCutShort;
        const std::uint32_t length = std::uint32_t(bytes[at]) << 24 | std::uint32_t(bytes[at + 1]) << 16 |
                                     std::uint32_t(bytes[at + 2]) << 8 | bytes[at + 3];
        at += 4;
        if (length > size - at || length > 0x7FFFFFFFu) return kCutShort;
        if (de265_push_NAL(hevc->context, bytes + at, int(length), 0, nullptr) != DE265_OK) return kBroken;
        at += length;
    }
    return kOk;
}

// The decoded picture's planes copied into a picture of libheif's, with its colours as the
// stream describes them.
heif_error handOver(const de265_image* picture, heif_image** out) {
    const de265_chroma chroma = de265_get_chroma_format(picture);
    const bool grey = chroma == de265_chroma_mono;
    const int bits = de265_get_bits_per_pixel(picture, 0);
    heif_error e = heif_image_create(de265_get_image_width(picture, 0), de265_get_image_height(picture, 0),
                                     grey ? heif_colorspace_monochrome : heif_colorspace_YCbCr,
                                     heif_chroma(chroma), out);
    if (e.code != heif_error_Ok) return e;
    const heif_channel channels[3] = {heif_channel_Y, heif_channel_Cb, heif_channel_Cr};
    for (int c = 0; c < (grey ? 1 : 3); ++c) {
        const int width = de265_get_image_width(picture, c), height = de265_get_image_height(picture, c);
        int from = 0, to = 0;
        const std::uint8_t* source = de265_get_image_plane(picture, c, &from);
        if (!source || width <= 0 || height <= 0 || de265_get_bits_per_pixel(picture, c) != bits) {
            heif_image_release(*out);
            *out = nullptr;
            return kBroken;
        }
        e = heif_image_add_plane(*out, channels[c], width, height, bits);
        if (e.code != heif_error_Ok) {
            heif_image_release(*out);
            *out = nullptr;
            return e;
        }
        std::uint8_t* into = heif_image_get_plane(*out, channels[c], &to);
        const std::size_t row = std::size_t(width) * std::size_t((bits + 7) / 8);
        for (int y = 0; y < height; ++y)
            std::memcpy(into + std::size_t(y) * std::size_t(to), source + std::size_t(y) * std::size_t(from), row);
    }
    if (heif_color_profile_nclx* nclx = heif_nclx_color_profile_alloc()) {
        heif_nclx_color_profile_set_color_primaries(nclx, std::uint16_t(de265_get_image_colour_primaries(picture)));
        heif_nclx_color_profile_set_transfer_characteristics(
            nclx, std::uint16_t(de265_get_image_transfer_characteristics(picture)));
        heif_nclx_color_profile_set_matrix_coefficients(nclx,
                                                        std::uint16_t(de265_get_image_matrix_coefficients(picture)));
        nclx->full_range_flag = std::uint8_t(de265_get_image_full_range_flag(picture) != 0);
        heif_image_set_nclx_color_profile(*out, nclx);
        heif_nclx_color_profile_free(nclx);
    }
    return kOk;
}

heif_error decode(void* decoder, heif_image** out) {
    auto* hevc = static_cast<Hevc*>(decoder);
    *out = nullptr;
    if (de265_flush_data(hevc->context) != DE265_OK) return kBroken;
    int more = 1;
    while (more) {
        more = 0;
        const de265_error e = de265_decode(hevc->context, &more);
        if (e != DE265_OK && e != DE265_ERROR_WAITING_FOR_INPUT_DATA) return kBroken;
        if (const de265_image* picture = de265_get_next_picture(hevc->context)) {
            const heif_error handed = handOver(picture, out);
            de265_release_next_picture(hevc->context);
            return handed;
        }
    }
    return kBroken;  // no picture in the data
}

void strict(void*, int) {}

const heif_decoder_plugin kPlugin{3, name, start, stop, supports, make, unmake, push, decode, strict, "tavelo-libde265"};

}  // namespace

void useHevcWorkers(int n) { workers = std::max(0, n); }

void registerHevcDecoder() {
    static std::once_flag once;
    std::call_once(once, [] { heif_register_decoder_plugin(&kPlugin); });
}

}  // namespace loader
