// Makes the decoder's system call filter when the game is built, and writes it out as C++
// for the decoder to load as it is: the filter of pictures/decoder_rules.cpp, with a
// placeholder for the decoder's process id, and where that placeholder stands.
//   tavelo-filter-maker OUTPUT
#include "pictures/decoder_rules.h"

#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT\n", argv[0]);
        return 2;
    }
    const std::vector<sock_filter> program = loader::decoderFilterFromRules(loader::kOwnPidPlaceholder);
    if (program.empty()) {
        std::fprintf(stderr, "%s: libseccomp made no filter\n", argv[0]);
        return 1;
    }
    // The placeholder may only be what a comparison compares with, for it is replaced so.
    std::vector<std::size_t> pidAt;
    for (std::size_t k = 0; k < program.size(); ++k) {
        if (program[k].k != loader::kOwnPidPlaceholder) continue;
        if (program[k].code != (BPF_JMP | BPF_JEQ | BPF_K)) {
            std::fprintf(stderr, "%s: the process id's placeholder is not compared with at %zu\n", argv[0], k);
            return 1;
        }
        pidAt.push_back(k);
    }
    if (pidAt.empty()) {
        std::fprintf(stderr, "%s: the filter never compares with the process id\n", argv[0]);
        return 1;
    }
    std::FILE* out = std::fopen(argv[1], "w");
    if (!out) return 1;
    std::fprintf(out, "// Made by tavelo-filter-maker from pictures/decoder_rules.cpp when the game was built.\n");
    std::fprintf(out, "inline constexpr sock_filter kDecoderFilter[] = {\n");
    for (const sock_filter& f : program)
        std::fprintf(out, "    {0x%04x, %u, %u, 0x%08xu},\n", unsigned(f.code), unsigned(f.jt), unsigned(f.jf), unsigned(f.k));
    std::fprintf(out, "};\n// Where the filter compares with the decoder's own process id.\n");
    std::fprintf(out, "inline constexpr unsigned short kDecoderFilterPidAt[] = {");
    for (std::size_t k = 0; k < pidAt.size(); ++k) std::fprintf(out, "%s%zu", k ? ", " : "", pidAt[k]);
    std::fprintf(out, "};\n");
    return std::fclose(out) == 0 ? 0 : 1;
}
