// Decodes the built-in pictures once, when the game is built, with the game's own loader,
// and writes their pixels as a C++ source, so that the game starts without decoding any:
//
//   prepare_pictures OUTPUT.cpp RESOURCE=FILE...
//
// Each RESOURCE (the name the game loads it by, ":/pictures/puzzle.jpg") gets the pixels
// FILE decodes to, exactly as loading it at run time gives them: premultiplied 32-bit ARGB
// at the size the picture is held at, its full size and whether it has transparency.
#include "pictures/decode.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

int fail(const std::string& what) {
    std::fprintf(stderr, "prepare_pictures: %s\n", what.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return fail("usage: prepare_pictures OUTPUT.cpp RESOURCE=FILE...");
    std::ostringstream out;
    out << "// The built-in pictures' pixels, decoded from assets/ by tools/prepare_pictures when\n"
           "// the game was built. Generated: not to be edited.\n"
           "#include \"assets/prepared.h\"\n\n"
           "namespace assets {\n\nnamespace {\n";
    std::ostringstream table;
    for (int k = 2; k < argc; ++k) {
        const std::string arg = argv[k];
        const std::size_t eq = arg.find('=');
        if (eq == std::string::npos) return fail("not RESOURCE=FILE: " + arg);
        const std::string resource = arg.substr(0, eq), file = arg.substr(eq + 1);
        std::ifstream in(file, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (!in.good() && !in.eof()) return fail("cannot read " + file);
        loader::MemorySource source(bytes.data(), std::int64_t(bytes.size()));
        const loader::Decoded d = loader::decode(source);
        if (!d.ok()) return fail(file + " does not decode");
        out << "constexpr std::uint32_t pixels" << k << "[] = {";
        const std::vector<std::uint32_t>& px = d.held.pixels;
        for (std::size_t n = 0; n < px.size(); ++n) {
            if (n % 8 == 0) out << "\n   ";
            char word[16];
            std::snprintf(word, sizeof word, " 0x%08x,", px[n]);
            out << word;
        }
        out << "\n};\n";
        table << "    {\"" << resource << "\", " << d.held.size.width << ", " << d.held.size.height << ", "
              << d.full.width << ", " << d.full.height << ", " << (d.held.hasAlpha ? "true" : "false") << ", pixels"
              << k << "},\n";
    }
    out << "\n}  // namespace\n\nconst PreparedPicture kPreparedPictures[] = {\n"
        << table.str() << "};\nconst int kPreparedPictureCount = " << argc - 2 << ";\n\n}  // namespace assets\n";

    // Written only when it changes, so that a rebuild of the tool alone compiles nothing more.
    const std::string text = out.str();
    {
        std::ifstream old(argv[1], std::ios::binary);
        const std::string was((std::istreambuf_iterator<char>(old)), std::istreambuf_iterator<char>());
        if (was == text) return 0;
    }
    std::ofstream f(argv[1], std::ios::binary | std::ios::trunc);
    f << text;
    return f.good() ? 0 : fail(std::string("cannot write ") + argv[1]);
}
