#include "pictures/client/environment.h"

#include <string_view>

extern char** environ;

namespace loader {

std::vector<std::string> decoderEnvironment() {
    // Large pages for the decoder's allocator where the system offers them: a decoder fills
    // tens of megabytes it has only just asked for, and taking them a small page at a time
    // costs more than the copying it does. The game's own tunables are not the decoder's.
    std::vector<std::string> list{"GLIBC_TUNABLES=glibc.malloc.hugetlb=1", "LANG=C"};
    // Variables meant for the decoder, TAVELO_DECODER_ and a name (the tests' decoder reads
    // the fault to plant in one; the one that ships reads none), and under the sanitizers
    // where they report and what they leave out.
    for (char** e = environ; *e; ++e) {
        const std::string_view v(*e);
        bool passed = v.starts_with("TAVELO_DECODER_");
#if defined(TAVELO_SANITIZED)
        for (const char* name : {"ASAN_OPTIONS=", "UBSAN_OPTIONS=", "LSAN_OPTIONS="}) passed = passed || v.starts_with(name);
#endif
        if (passed) list.emplace_back(v);
    }
    return list;
}

}  // namespace loader
