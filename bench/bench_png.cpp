// The PNG decoder's own rows against libpng's, side by side in one run: a 3840 x 2160
// screenshot, a 4096 x 3124 photograph with alpha, and noise whose every row is
// Paeth-filtered, in colour, in grey and through a palette. For each, rounds that take the two in turn (the order changing every
// round): the whole decoding, and the undoing of the filters alone over rows inflated
// beforehand, libpng's own filter code against ours; and decoding as the game does it,
// to the size the picture is held at (libpng's whole picture shrunk, ours shrunk row by
// row as they come). Each figure is the median of the
// rounds, and the ratio the median of each round's ours / libpng.
//
// libpng is linked statically, the same build of it the game uses, so that its filter
// code can be called on its own; the pictures are written by libpng too, its filters
// chosen row by row as it chooses them by default. Pin it to one CPU (bench/run_all.sh
// runs it under taskset).
#include "pictures/formats/png.h"
#include "pictures/formats/png_rows.h"
#include "pictures/shrink.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <png.h>
#include <zlib.h>

// libpng's own filter code, which its reader runs for each row; internal to the library,
// reachable in its static build.
extern "C" void png_read_filter_row(png_structrp png, png_row_infop row, png_bytep data, png_const_bytep above, int filter);

namespace {

using Bytes = std::vector<std::uint8_t>;

std::uint32_t seed = 1;
std::uint32_t nextRandom() { return seed = seed * 1664525u + 1013904223u; }

// A picture written by libpng, with its default choice of filters and compression.
Bytes writePng(int width, int height, int channels, const std::function<void(int y, std::uint8_t* row)>& rowAt) {
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, std::size_t n) {
            auto* o = static_cast<Bytes*>(png_get_io_ptr(p));
            o->insert(o->end(), data, data + n);
        },
        nullptr);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, channels == 4 ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    Bytes row(std::size_t(width) * std::size_t(channels));
    for (int y = 0; y < height; ++y) {
        rowAt(y, row.data());
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

// A desktop: a wallpaper of soft colour, windows of flat panels with lines of small
// glyphs of anti-aliased text, a photograph in one of them.
Bytes screenshot(int width, int height) {
    struct Window {
        int x0, y0, x1, y1;
        bool photo;
    };
    const std::vector<Window> windows = {{120, 80, 1900, 1300, false}, {1700, 300, 3600, 1900, true}, {300, 1350, 1500, 2100, false}};
    return writePng(width, height, 3, [&](int y, std::uint8_t* row) {
        for (int x = 0; x < width; ++x) {
            int r = 40 + x * 60 / width, g = 70 + y * 50 / height, b = 130;
            for (const Window& w : windows) {
                if (x < w.x0 || x >= w.x1 || y < w.y0 || y >= w.y1) continue;
                if (y < w.y0 + 32) {
                    r = g = b = 50;  // title bar
                } else if (w.photo && x > w.x0 + 40 && x < w.x1 - 40 && y > w.y0 + 60 && y < w.y1 - 40) {
                    const int grain = int(nextRandom() >> 28) - 8;
                    r = std::clamp((x - w.x0) * 255 / (w.x1 - w.x0) + grain, 0, 255);
                    g = std::clamp((y - w.y0) * 255 / (w.y1 - w.y0) + grain, 0, 255);
                    b = std::clamp(128 + grain + (x - y) / 16 % 64, 0, 255);
                } else {
                    r = g = b = 246;  // a panel, with lines of text
                    const int line = (y - w.y0 - 32) % 22, column = (x - w.x0) % 9;
                    const std::uint32_t word = std::uint32_t((y - w.y0 - 32) / 22 * 977 + (x - w.x0) / 54 * 131) * 2654435761u;
                    if (line >= 6 && line < 18 && column < 7 && (word >> 29) != 0 && ((word >> (column + (line & 7))) & 3) != 0) {
                        const int ink = (column == 0 || column == 6 || line == 6 || line == 17) ? 150 : 30;
                        r = g = b = ink;
                    }
                }
            }
            row[3 * x] = std::uint8_t(r), row[3 * x + 1] = std::uint8_t(g), row[3 * x + 2] = std::uint8_t(b);
        }
    });
}

// A photograph of smooth colour and fine grain, clear towards its edges.
Bytes photograph(int width, int height) {
    return writePng(width, height, 4, [&](int y, std::uint8_t* row) {
        for (int x = 0; x < width; ++x) {
            const int grain = int(nextRandom() >> 28) - 8;
            const int edge = std::min({x, y, width - 1 - x, height - 1 - y});
            row[4 * x] = std::uint8_t(std::clamp(x * 255 / width + grain, 0, 255));
            row[4 * x + 1] = std::uint8_t(std::clamp(y * 255 / height + grain, 0, 255));
            row[4 * x + 2] = std::uint8_t(std::clamp(128 + (x - y) * 127 / width + grain, 0, 255));
            row[4 * x + 3] = std::uint8_t(std::min(255, edge));
        }
    });
}

void put32(Bytes& out, std::uint32_t v) {
    for (int k = 3; k >= 0; --k) out.push_back(std::uint8_t(v >> (8 * k)));
}
void chunk(Bytes& out, const char* type, const Bytes& body) {
    put32(out, std::uint32_t(body.size()));
    const std::size_t at = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), body.begin(), body.end());
    put32(out, std::uint32_t(crc32(0, out.data() + at, uInt(out.size() - at))));
}

// Noise as slow as a PNG gets: every row Paeth-filtered, its bytes from a small alphabet,
// each a Huffman code of its own to inflate.
Bytes noise(int width, int height, int colour = 2) {
    const std::size_t row = 1 + std::size_t(width) * (colour == 2 ? 3 : 1);
    Bytes rows(row * std::size_t(height));
    for (std::size_t k = 0; k < rows.size(); ++k) rows[k] = std::uint8_t(k % row == 0 ? 4 : nextRandom() >> 28);
    Bytes stream(compressBound(uLong(rows.size())));
    uLongf length = stream.size();
    compress2(stream.data(), &length, rows.data(), uLong(rows.size()), 1);
    stream.resize(length);
    Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes header;
    put32(header, std::uint32_t(width));
    put32(header, std::uint32_t(height));
    header.insert(header.end(), {8, std::uint8_t(colour), 0, 0, 0});
    chunk(out, "IHDR", header);
    if (colour == 3) {
        Bytes palette;
        for (int i = 0; i < 256; ++i) palette.insert(palette.end(), {std::uint8_t(i), std::uint8_t(255 - i), std::uint8_t(i * 7)});
        chunk(out, "PLTE", palette);
    }
    chunk(out, "IDAT", stream);
    chunk(out, "IEND", {});
    return out;
}

double secondsOf(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

struct Paired {
    std::vector<double> theirs, ours, ratios;
    void add(double t, double o) {
        theirs.push_back(t);
        ours.push_back(o);
        ratios.push_back(o / t);
    }
};

// Both, in turn, the one going first changing every round.
Paired rounds(int n, const std::function<void()>& theirs, const std::function<void()>& ours) {
    Paired p;
    theirs();
    ours();  // warm
    for (int k = 0; k < n; ++k) {
        double t = 0, o = 0;
        if (k % 2 == 0) {
            t = secondsOf(theirs);
            o = secondsOf(ours);
        } else {
            o = secondsOf(ours);
            t = secondsOf(theirs);
        }
        p.add(t, o);
    }
    return p;
}

void report(const char* what, const Paired& p) {
    std::printf("  %-22s libpng %8.2f ms   ours %8.2f ms   ours/libpng %.3f\n", what, 1e3 * median(p.theirs), 1e3 * median(p.ours),
                median(p.ratios));
}

// The rows as stored, each its filter byte and its bytes, inflated from the picture.
Bytes storedRows(const Bytes& file) {
    Bytes stream;
    for (std::size_t at = 8; at + 12 <= file.size();) {
        const std::uint32_t length = std::uint32_t(file[at]) << 24 | std::uint32_t(file[at + 1]) << 16 | std::uint32_t(file[at + 2]) << 8 | file[at + 3];
        if (std::memcmp(&file[at + 4], "IDAT", 4) == 0) stream.insert(stream.end(), file.begin() + std::ptrdiff_t(at + 8), file.begin() + std::ptrdiff_t(at + 8 + length));
        at += 12 + length;
    }
    Bytes rows(1 << 20);
    z_stream z{};
    inflateInit(&z);
    z.next_in = stream.data();
    z.avail_in = uInt(stream.size());
    std::size_t done = 0;
    for (;;) {
        if (done == rows.size()) rows.resize(rows.size() * 2);
        z.next_out = rows.data() + done;
        z.avail_out = uInt(rows.size() - done);
        const int r = inflate(&z, Z_NO_FLUSH);
        done = rows.size() - z.avail_out;
        if (r != Z_OK) break;
    }
    inflateEnd(&z);
    rows.resize(done);
    return rows;
}

void measure(const char* name, const Bytes& file, int width, int height, int channels, int n) {
    std::printf("%s: %d x %d, %d channels, %.1f MB as stored\n", name, width, height, channels, double(file.size()) / 1e6);
    loader::MemorySource source(file.data(), std::int64_t(file.size()));
    loader::Reader in(source);
    loader::Plan plan;
    if (loader::checkPng(in, plan) != loader::Error::None) {
        std::printf("  refused by the check\n");
        return;
    }
    loader::PiecesSource data(source, plan.pieces);
    loader::Pixels a, b;
    const auto decode = [&](loader::png::Rows rows, loader::Pixels& out) {
        out = {};
        if (loader::png::decodeWith(data, plan, plan.raw, out, rows) != loader::Error::None) std::printf("  decoding failed\n");
    };
    const Paired whole = rounds(
        n, [&] { decode(loader::png::Rows::Libpng, a); }, [&] { decode(loader::png::Rows::Own, b); });
    if (a.image.pixels != b.image.pixels) std::printf("  THE PIXELS DIFFER\n");
    // As the game loads it: libpng's rows into the whole picture, then shrunk to the held
    // size; ours shrunk as they come.
    const loader::Size held = loader::heldSize(plan.raw);
    loader::Image shrunkTheirs;
    const Paired game = rounds(
        n,
        [&] {
            a = {};
            if (loader::png::decodeWith(data, plan, held, a, loader::png::Rows::Libpng) != loader::Error::None) std::printf("  decoding failed\n");
            shrunkTheirs = loader::shrunk(std::move(a.image), held);
        },
        [&] {
            b = {};
            if (loader::png::decodeWith(data, plan, held, b, loader::png::Rows::Own) != loader::Error::None) std::printf("  decoding failed\n");
        });
    if (shrunkTheirs.pixels != b.image.pixels) std::printf("  THE HELD PIXELS DIFFER\n");

    // The filters alone, each undoing them in place over a fresh copy of the rows.
    const Bytes rows = storedRows(file);
    const std::size_t n1 = std::size_t(width) * std::size_t(channels), stride = n1 + 1;
    Bytes theirs = rows, mine = rows, above(n1 + 64, 0);
    mine.resize(rows.size() + 64);
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_row_info info{};
    info.width = png_uint_32(width);
    info.rowbytes = n1;
    info.channels = png_byte(channels);
    info.bit_depth = 8;
    info.pixel_depth = png_byte(8 * channels);
    const auto libpngFilters = [&] {
        for (int y = 0; y < height; ++y) {
            std::uint8_t* row = theirs.data() + std::size_t(y) * stride;
            if (row[0] > 0 && row[0] < 5) png_read_filter_row(png, &info, row + 1, y ? row + 1 - stride : above.data(), row[0]);
        }
    };
    // Ours reads and writes a little past a row's end: here the next row's filter byte,
    // which is read first.
    const auto ourFilters = [&] {
        for (int y = 0; y < height; ++y) {
            std::uint8_t* row = mine.data() + std::size_t(y) * stride;
            const std::uint8_t type = row[0];
            std::uint8_t following[16];
            std::memcpy(following, row + stride, 16);
            loader::png::unfilter(type, row + 1, y ? row + 1 - stride : above.data(), n1, channels);
            std::memcpy(row + stride, following, 16);
        }
    };
    Paired filters;
    for (int k = 0; k < n; ++k) {
        std::memcpy(theirs.data(), rows.data(), rows.size());
        std::memcpy(mine.data(), rows.data(), rows.size());
        double tk = 0, ok = 0;
        if (k % 2 == 0) {
            tk = secondsOf(libpngFilters);
            ok = secondsOf(ourFilters);
        } else {
            ok = secondsOf(ourFilters);
            tk = secondsOf(libpngFilters);
        }
        filters.add(tk, ok);
    }
    if (std::memcmp(theirs.data(), mine.data(), rows.size()) != 0) std::printf("  THE UNFILTERED ROWS DIFFER\n");
    png_destroy_read_struct(&png, nullptr, nullptr);

    int counts[5] = {};
    for (int y = 0; y < height; ++y) ++counts[std::min<int>(rows[std::size_t(y) * stride], 4)];
    std::printf("  rows by filter: none %d, sub %d, up %d, average %d, Paeth %d\n", counts[0], counts[1], counts[2], counts[3], counts[4]);
    report("filters alone", filters);
    report("whole decoding", whole);
    report("decoded and held", game);
}

}  // namespace

int main(int argc, char** argv) {
    // --write FOLDER: the three pictures as files, to look at or to time elsewhere.
    if (argc == 3 && std::strcmp(argv[1], "--write") == 0) {
        const auto save = [&](const char* name, const Bytes& b) {
            const std::string path = std::string(argv[2]) + "/" + name;
            if (FILE* f = std::fopen(path.c_str(), "wb")) {
                std::fwrite(b.data(), 1, b.size(), f);
                std::fclose(f);
            }
        };
        save("screenshot.png", screenshot(3840, 2160));
        save("photograph.png", photograph(4096, 3124));
        save("noise.png", noise(3840, 2160));
        return 0;
    }
    const int n = argc > 1 ? std::max(3, std::atoi(argv[1])) : 11;
    std::printf("PNG decoding, libpng %s against our own rows, %d paired rounds each (medians)\n", png_get_libpng_ver(nullptr), n);
    measure("screenshot", screenshot(3840, 2160), 3840, 2160, 3, n);
    measure("photograph with alpha", photograph(4096, 3124), 4096, 3124, 4, n);
    measure("noise, every row Paeth", noise(3840, 2160), 3840, 2160, 3, n);
    measure("grey noise, every row Paeth", noise(3840, 2160, 0), 3840, 2160, 1, n);
    measure("palette noise, every row Paeth", noise(3840, 2160, 3), 3840, 2160, 1, n);
    return 0;
}
