// The decoder's system call filter, made when the game was built (see decoder_rules.h).
#pragma once

#include <cstdint>
#include <iterator>
#include <vector>

#include <linux/filter.h>

namespace loader {

#include "decoder_filter.inc"

// The filter as the decoding process `ownPid` loads it.
inline std::vector<sock_filter> decoderFilter(std::uint32_t ownPid) {
    std::vector<sock_filter> program(std::begin(kDecoderFilter), std::end(kDecoderFilter));
    for (const unsigned short at : kDecoderFilterPidAt) program[at].k = ownPid;
    return program;
}

}  // namespace loader
