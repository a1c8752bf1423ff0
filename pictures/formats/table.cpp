// The formats the game reads, a row each (see formats.h). A new format is its own files in
// this folder and one row here.
#include "pictures/formats/bmp.h"
#include "pictures/formats/gif.h"
#include "pictures/formats/heif.h"
#include "pictures/formats/jpeg.h"
#include "pictures/formats/jxl.h"
#include "pictures/formats/png.h"
#include "pictures/formats/tiff.h"
#include "pictures/formats/webp.h"

#include <algorithm>
#include <cassert>
#include <cstring>

namespace loader {

namespace {

// Whether `head` (of `n` bytes) holds `with` at `at`. Sized by the literal, zeros included.
template <std::size_t N>
bool has(const unsigned char* head, std::int64_t n, const char (&with)[N], std::int64_t at = 0) {
    constexpr std::int64_t length = N - 1;
    return n >= at + length && std::memcmp(head + at, with, length) == 0;
}

// In the order their signatures are tried; no two of them match the same first bytes,
// but for a file that starts like a BMP, a JPEG, a GIF or a PNG and has "ftyp" where a
// HEIF has it, which goes to the first.
constinit const FormatEntry kFormats[] = {
    {"bmp", {"BMP"},
     [](const unsigned char* h, std::int64_t n) { return has(h, n, "BM"); },
     checkBmp, decodeBmp, Program::Pictures, "image/bmp"},
    {"jpeg", {"JPEG"},
     [](const unsigned char* h, std::int64_t n) { return has(h, n, "\xFF\xD8"); },
     checkJpeg, decodeJpeg, Program::Pictures, "image/jpeg"},
    {"gif", {"GIF"},
     [](const unsigned char* h, std::int64_t n) { return has(h, n, "GIF8"); },
     checkGif, decodeGif, Program::Pictures, "image/gif"},
    {"png", {"PNG"},
     [](const unsigned char* h, std::int64_t n) { return has(h, n, "\x89PNG"); },
     checkPng, decodePng, Program::Pictures, "image/png"},
    // HEIC and AVIF are both HEIF: a file type box first, whose brands the check reads.
    {"heif", {"HEIC/HEIF", "AVIF"},
     [](const unsigned char* h, std::int64_t n) { return has(h, n, "ftyp", 4); },
     checkHeif, decodeHeif, Program::Photos, "image/heif;image/heic;image/avif"},
    {"webp", {"WebP"},
     [](const unsigned char* h, std::int64_t n) { return has(h, n, "RIFF") && has(h, n, "WEBP", 8); },
     checkWebp, decodeWebp, Program::Photos, "image/webp"},
    {"tiff", {"TIFF"},
     [](const unsigned char* h, std::int64_t n) { return has(h, n, "II\x2A\x00") || has(h, n, "MM\x00\x2A"); },
     checkTiff, decodeTiff, Program::Photos, "image/tiff"},
    // A bare code stream, or one in the container format's boxes.
    {"jxl", {"JPEG XL"},
     [](const unsigned char* h, std::int64_t n) {
         return has(h, n, "\xFF\x0A") || has(h, n, "\x00\x00\x00\x0CJXL \x0D\x0A\x87\x0A");
     },
     checkJxl, decodeJxl, Program::Photos, "image/jxl"},
};

}  // namespace

std::span<const FormatEntry> formats() { return kFormats; }

const FormatEntry* formatOf(const unsigned char* head, std::int64_t n) {
    for (const FormatEntry& f : kFormats)
        if (f.signature(head, n)) return &f;
    return nullptr;
}

int formatIndex(const FormatEntry& format) {
    assert(&format >= std::begin(kFormats) && &format < std::end(kFormats));
    return int(&format - kFormats);
}

}  // namespace loader
