// libFuzzer entry point: arbitrary bytes through the picture decoder, exactly as the
// decoding process runs it, and a PNG's rows decoded both by libpng and by our own. Any crash,
// sanitizer report, or answer that breaks the loader's promises stops the run.
//
// TAVELO_FUZZ_KNOWN may name one broken promise (its message, exactly) that is already
// reported and kept in regressions/: it is then counted, not fatal, so a long run can go on
// looking for other faults. Memory errors and every other broken promise still stop it.
#include "contract.h"

#include "pictures/decode.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {
std::string known;
long long knownSeen = 0;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    (void)argc, (void)argv;
    if (const char* k = std::getenv("TAVELO_FUZZ_KNOWN")) known = k;
    std::atexit([] {
        if (knownSeen) std::fprintf(stderr, "known broken promise \"%s\" seen %lld times\n", known.c_str(), knownSeen);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The game never opens a larger file.
    if (size > static_cast<std::size_t>(loader::kMaxPictureFileBytes)) return -1;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    loader::MemorySource source(bytes.data(), std::int64_t(bytes.size()));
    const loader::Decoded d = loader::decode(source);
    std::string why = contract::broken(bytes, d);
    if (why.empty()) why = contract::pngRowsDiffer(bytes);
    if (!why.empty()) {
        if (!known.empty() && why == known) {
            ++knownSeen;
            return 0;
        }
        std::fprintf(stderr, "picture loader broke its promise: %s\n", why.c_str());
        std::abort();
    }
    return 0;
}
