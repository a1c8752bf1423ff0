// What the HEIF decoders share: libheif's errors as the game's, the colours of an 8-bit
// 4:2:0 picture's planes, the HEVC and AV1 decoders the game gives libheif, and the decoder
// of a grid that takes it a tile at a time. Linked only into the photo decoder (and the tests and the
// fuzzer), as heif_decoder.cpp is.
#pragma once

#include "pictures/formats/heif.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>

#include <libheif/heif.h>

namespace loader {

Error heifError(const heif_error& e);

using HeifContext = std::unique_ptr<heif_context, void (*)(heif_context*)>;
using HeifHandle = std::unique_ptr<heif_image_handle, void (*)(const heif_image_handle*)>;
using HeifOptions = std::unique_ptr<heif_decoding_options, void (*)(heif_decoding_options*)>;

// A context whose grids are decoded a tile after the other in the thread that decodes them,
// not each tile in a thread of its own; null where there is no memory for it.
HeifContext heifContext();
// The primary picture of what `context` has read.
Error primaryHandle(heif_context* context, HeifHandle& handle);
// How the decoders have libheif decode: the turns and mirrorings are left to them, and deeper
// samples come to 8 bits.
HeifOptions heifDecodingOptions();

// An 8-bit 4:2:0 picture's planes turned into colour row by row as they are shrunk, so that
// the full-size picture is never held at four bytes a pixel: BT.601, BT.709 or BT.2020, full
// range or not, each chroma sample standing for its 2 x 2 pixels as libheif has it.
struct YuvMatrix {
    int kr = 0, kgb = 0, kgr = 0, kb = 0;  // in 1/65536ths, per chroma step
    int yOffset = 0, yScale = 65536, cScale = 65536;

    bool set(const heif_color_profile_nclx* nclx) {
        double r = 0.299, b = 0.114;
        bool full = true;
        if (nclx) {
            full = nclx->full_range_flag != 0;
            switch (nclx->matrix_coefficients) {
            case heif_matrix_coefficients_ITU_R_BT_709_5: r = 0.2126, b = 0.0722; break;
            case heif_matrix_coefficients_ITU_R_BT_2020_2_non_constant_luminance: r = 0.2627, b = 0.0593; break;
            case heif_matrix_coefficients_unspecified:
            case heif_matrix_coefficients_ITU_R_BT_470_6_System_B_G:
            case heif_matrix_coefficients_ITU_R_BT_601_6: break;
            default: return false;  // libheif's own conversion takes the others
            }
        }
        const double g = 1 - r - b;
        if (!full) {
            yOffset = 16;
            yScale = int(std::lround(255.0 / 219 * 65536));
            cScale = int(std::lround(255.0 / 224 * 65536));
        }
        const double c = cScale / 65536.0;
        kr = int(std::lround(2 * (1 - r) * c * 65536));
        kb = int(std::lround(2 * (1 - b) * c * 65536));
        kgb = int(std::lround(2 * b * (1 - b) / g * c * 65536));
        kgr = int(std::lround(2 * r * (1 - r) / g * c * 65536));
        return true;
    }

    // One row of colour, 0xFFRRGGBB, from its luma and the chroma rows of its pair.
    void row(const std::uint8_t* y, const std::uint8_t* u, const std::uint8_t* v, int width, std::uint32_t* into) const {
        const auto clamp = [](int x) { return std::uint32_t(std::clamp((x + 32768) >> 16, 0, 255)); };
        for (int x = 0; x < width; ++x) {
            const int l = (y[x] - yOffset) * yScale, cb = u[x >> 1] - 128, cr = v[x >> 1] - 128;
            into[x] = 0xFF000000u | clamp(l + kr * cr) << 16 | clamp(l - kgb * cb - kgr * cr) << 8 | clamp(l + kb * cb);
        }
    }
};

// The planes of an 8-bit 4:2:0 picture libheif decoded and the matrix that turns them into
// colour; false where they are not that, or their colours are not among the matrix's.
bool yuvPlanes(const heif_image* decoded, YuvMatrix& matrix, const std::uint8_t* planes[3], int strides[3]);

// libheif decodes HEVC with the game's decoder on libde265 from the first call on; a decoder
// made in this thread afterwards starts `n` workers of libde265's (0: it decodes in the
// thread that calls it).
void registerHevcDecoder();
void useHevcWorkers(int n);

// libheif decodes AV1 with the game's decoder on dav1d from the first call on; a decoder made
// in this thread afterwards decodes on `n` threads, at most kMostPictureThreads (1, the
// first: dav1d starts none of its own and decodes in the thread that calls it).
void registerAv1Decoder();
void useAv1Threads(int n);

// A grid that heifByTiles() takes, decoded tile by tile as the walk found its `tiles`, each
// band of a row of tiles turned into colour and shrunk into `out` at `held` as it comes.
Error decodeHeifTiles(Source& data, const Plan& plan, const HeifShape& shape, const HeifTiles& tiles, Size held,
                      Image& out);

}  // namespace loader
