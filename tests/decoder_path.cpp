// Test programs live apart from the game, so they name the decoding program they use. The
// tests also give it the least memory it may ever have (as on a machine with nothing to
// spare), so that every edge they draw holds on any machine, run by CTest or by hand; a test
// that tries another machine's cap sets the figure itself. The benchmarks keep the machine's.
#include "pictures/client/decoder.h"

#include <cstdlib>

namespace {
const bool named = [] {
    loader::setDecoderProgram(TAVELO_DECODER_PATH);
#if defined(TAVELO_TEST_LEAST_MEMORY)
    ::setenv("TAVELO_DECODER_MEM_AVAILABLE", "0", 0);
#endif
    return true;
}();
}  // namespace
