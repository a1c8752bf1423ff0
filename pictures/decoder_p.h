// What the decoding process answers on its standard output: this header, then, for a
// picture, its held pixels row after row.
#pragma once

#include <cstdint>

namespace loader {

struct Answer {
    char magic[8] = {'T', 'A', 'V', 'E', 'L', 'O', 'P', '1'};
    std::int32_t error = 0;
    std::int32_t fullWidth = 0, fullHeight = 0;
    std::int32_t heldWidth = 0, heldHeight = 0;
    std::int32_t hasAlpha = 0;
};

// Whether this process may open a file and a socket: true outside the decoding process, and
// false inside it, where both are refused. The planted fault "escape" tries both.
bool canOpenFileOrSocket();

}  // namespace loader
