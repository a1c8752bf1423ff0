// The decoder's system call filter, made when the game was built (see rules.h).
#pragma once

#include <cstdint>
#include <iterator>
#include <vector>

#include <linux/filter.h>

namespace loader {

#include "decoder_filter.inc"

// The filter as the decoding process `ownPid` loads it: the photo decoder's lets its
// libraries start threads.
inline std::vector<sock_filter> decoderFilter(std::uint32_t ownPid, bool photo = false) {
    std::vector<sock_filter> program;
    if (photo) {
        program.assign(std::begin(kPhotoDecoderFilter), std::end(kPhotoDecoderFilter));
        for (const unsigned short at : kPhotoDecoderFilterPidAt) program[at].k = ownPid;
    } else {
        program.assign(std::begin(kDecoderFilter), std::end(kDecoderFilter));
        for (const unsigned short at : kDecoderFilterPidAt) program[at].k = ownPid;
    }
    return program;
}

}  // namespace loader
