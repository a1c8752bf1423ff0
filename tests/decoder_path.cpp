// Test programs live apart from the game, so they name the decoding program they use.
#include "pictures/client/decoder.h"

namespace {
const bool named = [] {
    loader::setDecoderProgram(TAVELO_DECODER_PATH);
    return true;
}();
}  // namespace
