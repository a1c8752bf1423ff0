// Decodes the built-in pictures once, when the game is built, with the game's own loader,
// and writes their pixels as a C++ source, so that the game starts without decoding any:
//
//   prepare_pictures OUTPUT.cpp RESOURCE=FILE... [--icons RESOURCE=FILE...]
//
// Each RESOURCE (the name the game loads it by, ":/pictures/puzzle.jpg") gets the pixels
// FILE decodes to, exactly as loading it at run time gives them: premultiplied 32-bit ARGB
// at the size the picture is held at, its full size and whether it has transparency.
// Each icon file after --icons gets every image in it as the toolkit's reader reads it,
// in 32-bit ARGB, in the order the file holds them.
#include "pictures/decode.h"

#include <QCoreApplication>
#include <QImage>
#include <QImageReader>
#include <QString>

#include <algorithm>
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

void writeWords(std::ostringstream& out, const std::string& name, const std::uint32_t* px, std::size_t n) {
    out << "constexpr std::uint32_t " << name << "[] = {";
    for (std::size_t k = 0; k < n; ++k) {
        if (k % 8 == 0) out << "\n   ";
        char word[16];
        std::snprintf(word, sizeof word, " 0x%08x,", px[k]);
        out << word;
    }
    out << "\n};\n";
}

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);  // for the toolkit's image readers
    if (argc < 3) return fail("usage: prepare_pictures OUTPUT.cpp RESOURCE=FILE... [--icons RESOURCE=FILE...]");
    std::ostringstream out;
    out << "// The built-in pictures' pixels, decoded from assets/ by tools/prepare_pictures when\n"
           "// the game was built. Generated: not to be edited.\n"
           "#include \"assets/prepared.h\"\n\n"
           "namespace assets {\n\nnamespace {\n";
    std::ostringstream table, icons;
    int pictures = 0, iconCount = 0;
    bool icon = false;
    for (int k = 2; k < argc; ++k) {
        const std::string arg = argv[k];
        if (arg == "--icons") {
            icon = true;
            continue;
        }
        const std::size_t eq = arg.find('=');
        if (eq == std::string::npos) return fail("not RESOURCE=FILE: " + arg);
        const std::string resource = arg.substr(0, eq), file = arg.substr(eq + 1);
        std::ifstream in(file, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (!in.good() && !in.eof()) return fail("cannot read " + file);
        if (icon) {
            QImageReader reader(QString::fromStdString(file), "ico");
            std::ostringstream images;
            int n = 0;
            for (; n < std::max(1, reader.imageCount()); ++n) {
                if (n > 0 && !reader.jumpToImage(n)) return fail("cannot read image " + std::to_string(n) + " of " + file);
                const QImage image = reader.read().convertToFormat(QImage::Format_ARGB32);
                if (image.isNull()) return fail(file + " does not read");
                const std::string name = "icon" + std::to_string(k) + "_" + std::to_string(n);
                writeWords(out, name, reinterpret_cast<const std::uint32_t*>(image.constBits()),
                           std::size_t(image.width()) * std::size_t(image.height()));
                images << "{" << image.width() << ", " << image.height() << ", " << name << "}, ";
            }
            out << "constexpr PreparedIcon::Image images" << k << "[] = {" << images.str() << "};\n";
            icons << "    {\"" << resource << "\", " << n << ", images" << k << "},\n";
            ++iconCount;
            continue;
        }
        loader::MemorySource source(bytes.data(), std::int64_t(bytes.size()));
        const loader::Decoded d = loader::decode(source);
        if (!d.ok()) return fail(file + " does not decode");
        writeWords(out, "pixels" + std::to_string(k), d.held.pixels.data(), d.held.pixels.size());
        ++pictures;
        table << "    {\"" << resource << "\", " << d.held.size.width << ", " << d.held.size.height << ", "
              << d.full.width << ", " << d.full.height << ", " << (d.held.hasAlpha ? "true" : "false") << ", pixels"
              << k << "},\n";
    }
    out << "\n}  // namespace\n\nconst PreparedPicture kPreparedPictures[] = {\n"
        << table.str() << "};\nconst int kPreparedPictureCount = " << pictures << ";\n\n"
        << "const PreparedIcon kPreparedIcons[] = {\n" << icons.str() << "};\nconst int kPreparedIconCount = " << iconCount
        << ";\n\n}  // namespace assets\n";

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
