// HEIF: what a picture's coded stream says of its own size, which its codec goes by
// whatever the file's properties say: HEVC's sequence parameter sets, AV1's sequence
// headers. Read by the HEIF check (heif.cpp).
#pragma once

#include "pictures/source.h"

#include <cstdint>

namespace loader {

// The largest picture a stream's headers make its codec decode, each side on its own;
// zero where they give none.
struct StreamSize {
    long long width = 0, height = 0;
    void cover(long long w, long long h) {
        if (w > width) width = w;
        if (h > height) height = h;
    }
};

// Every sequence parameter set in an HEVC decoder configuration (an hvcC box's body, from
// `at` to `end`), into `size`. False when the configuration is damaged.
bool hevcConfigSize(Reader& in, std::int64_t at, std::int64_t end, StreamSize& size);

// Every sequence parameter set in an HEVC picture's data (NAL units, each after its length
// in four bytes), into `size`. False when a unit runs past `end`.
bool hevcDataSize(Reader& in, std::int64_t at, std::int64_t end, StreamSize& size);

// Every sequence header among the OBUs from `at` to `end` (an av1C box's own after its
// first four bytes, or an AV1 picture's data), into `size`.
bool av1Size(Reader& in, std::int64_t at, std::int64_t end, StreamSize& size);

}  // namespace loader
