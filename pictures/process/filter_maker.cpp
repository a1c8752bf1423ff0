// Makes the decoder's system call filter when the game is built, and writes it out as C++
// for the decoder to load as it is: the filter of pictures/process/rules.cpp, with a
// placeholder for the decoder's process id, and where that placeholder stands; one for the
// picture decoder and one for the photo decoder, whose libraries start threads.
//   tavelo-filter-maker OUTPUT
#include "pictures/process/rules.h"

#include <cstdio>
#include <vector>

namespace {

// Writes the filter for `threads` as the arrays `name` and `name`PidAt; false if it cannot.
bool write(std::FILE* out, const char* self, loader::Threads threads, const char* name) {
    const std::vector<sock_filter> program = loader::decoderFilterFromRules(loader::kOwnPidPlaceholder, threads);
    if (program.empty()) {
        std::fprintf(stderr, "%s: libseccomp made no filter\n", self);
        return false;
    }
    // The placeholder may only be what a comparison compares with, for it is replaced so.
    std::vector<std::size_t> pidAt;
    for (std::size_t k = 0; k < program.size(); ++k) {
        if (program[k].k != loader::kOwnPidPlaceholder) continue;
        if (program[k].code != (BPF_JMP | BPF_JEQ | BPF_K)) {
            std::fprintf(stderr, "%s: the process id's placeholder is not compared with at %zu\n", self, k);
            return false;
        }
        pidAt.push_back(k);
    }
    if (pidAt.empty()) {
        std::fprintf(stderr, "%s: the filter never compares with the process id\n", self);
        return false;
    }
    std::fprintf(out, "inline constexpr sock_filter %s[] = {\n", name);
    for (const sock_filter& f : program)
        std::fprintf(out, "    {0x%04x, %u, %u, 0x%08xu},\n", unsigned(f.code), unsigned(f.jt), unsigned(f.jf), unsigned(f.k));
    std::fprintf(out, "};\n// Where the filter compares with the decoder's own process id.\n");
    std::fprintf(out, "inline constexpr unsigned short %sPidAt[] = {", name);
    for (std::size_t k = 0; k < pidAt.size(); ++k) std::fprintf(out, "%s%zu", k ? ", " : "", pidAt[k]);
    std::fprintf(out, "};\n");
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT\n", argv[0]);
        return 2;
    }
    std::FILE* out = std::fopen(argv[1], "w");
    if (!out) return 1;
    std::fprintf(out, "// Made by tavelo-filter-maker from pictures/process/rules.cpp when the game was built.\n");
    const bool made = write(out, argv[0], loader::Threads::None, "kDecoderFilter") &&
                      write(out, argv[0], loader::Threads::Own, "kPhotoDecoderFilter");
    return std::fclose(out) == 0 && made ? 0 : 1;
}
