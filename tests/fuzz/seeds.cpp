// The seed pictures, written byte by byte (BMP, GIF) or through Qt's JPEG and PNG writers, so the
// fuzzer starts from every layout the loader is meant to understand.
#include "seeds.h"

#include "picture_files.h"

#include <QBuffer>
#include <QColorSpace>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QImage>
#include <QImageWriter>

#include <cstdint>
#include <map>
#include <utility>

namespace seeds {
namespace {

// ---- little helpers ---------------------------------------------------------------------

void u8(std::string& s, unsigned v) { s.push_back(static_cast<char>(v & 0xff)); }
// Low byte first, as BMP and GIF store numbers: 0x1234 goes out as 34 12. u8 masks each byte, so
// bits above the field's width are dropped without complaint.
void u16(std::string& s, unsigned v) { u8(s, v); u8(s, v >> 8); }
void u32(std::string& s, std::uint32_t v) { u16(s, v & 0xffff); u16(s, v >> 16); }
// High byte first, for JPEG segment lengths and for Exif data marked "MM".
void be16(std::string& s, unsigned v) { u8(s, v >> 8); u8(s, v); }
void be32(std::string& s, std::uint32_t v) { be16(s, v >> 16); be16(s, v & 0xffff); }

// Channels run from 0 to 255. They are unsigned so that the shifts and masks that pack them into
// pixels never meet a sign bit.
struct Rgb {
    unsigned r, g, b;
};

// A pattern that differs from pixel to pixel, so a misplaced row or column shows.
Rgb colourAt(int x, int y) {
    // The masks keep each channel in one byte. A step right and a step down give different
    // colours: (1, 0) is 37, 7, 29 while (0, 1) is 11, 53, 29.
    return Rgb{unsigned(x * 37 + y * 11) & 0xff, unsigned(x * 7 + y * 53) & 0xff, unsigned((x ^ y) * 29) & 0xff};
}

// A palette of `n` distinct colours.
std::vector<Rgb> palette(int n) {
    // Red alone keeps the colours apart up to 256 entries, because 97 is odd and i * 97 repeats
    // only after 256 steps. With n = 0 the list is empty, which bmp() relies on for depths that
    // have no colour table.
    std::vector<Rgb> p;
    for (int i = 0; i < n; ++i) p.push_back(Rgb{unsigned(i * 97) & 0xff, unsigned(255 - i * 3) & 0xff, unsigned(i * 41 + 13) & 0xff});
    return p;
}

// The palette index at a place, from 0 to colours - 1, so colours must not be zero. Each row
// starts two further on: x = 5, y = 3 with 8 colours gives 11 % 8 = 3. With two colours the rows
// come out alike.
int indexAt(int x, int y, int colours) { return (x + 2 * y) % colours; }

// ---- BMP --------------------------------------------------------------------------------

enum class BmpHeader { Core, Info, V5 };

// These values go into the header's compression field as they are, so they must stay the numbers
// the BMP format gives them.
constexpr std::uint32_t kBiRgb = 0, kBiRle8 = 1, kBiRle4 = 2, kBiBitfields = 3;

// The seeds fill this by position, as in {BmpHeader::Info, 24, kBiRgb, true}, so a field moved or
// put in between would change their meaning. The masks only describe the pixels; bmpRow packs in
// fixed layouts, and a seed has to give masks that match.
struct BmpLayout {
    BmpHeader header = BmpHeader::Info;
    int bits = 24;
    std::uint32_t compression = kBiRgb;
    bool topDown = false;
    std::uint32_t masks[4] = {0, 0, 0, 0};  // red, green, blue, alpha for bit fields
};

// One row of uncompressed pixels, padded to four bytes.
std::string bmpRow(const BmpLayout& l, int width, int y) {
    // The finished row is a multiple of four bytes: 13 pixels of 24 bits take 39 bytes and get one
    // zero.
    std::string row;
    if (l.bits <= 8) {
        const int colours = 1 << l.bits;
        // Pixels enter at the low end and push earlier ones up, so the leftmost pixel ends in the
        // highest bits. Depths of 1, 4 and 8 divide a byte evenly, which is why filled lands on
        // exactly 8.
        unsigned acc = 0;
        int filled = 0;
        for (int x = 0; x < width; ++x) {
            acc = (acc << l.bits) | unsigned(indexAt(x, y, colours));
            filled += l.bits;
            if (filled == 8) {
                u8(row, acc);
                acc = 0;
                filled = 0;
            }
        }
        // The last, partly filled byte is pushed up to the high bits. At 1 bit and 13 pixels, the
        // top row has 01010 left over, which becomes 01010000.
        if (filled) u8(row, acc << (8 - filled));
    } else {
        for (int x = 0; x < width; ++x) {
            const Rgb c = colourAt(x, y);
            if (l.bits == 16 && l.compression == kBiBitfields) {
                // For 37, 7, 29 the parts are 4, 1 and 3, which make 0x2023, stored as 23 20.
                u16(row, ((c.r >> 3) << 11) | ((c.g >> 2) << 5) | (c.b >> 3));  // 5-6-5
            } else if (l.bits == 16) {
                u16(row, ((c.r >> 3) << 10) | ((c.g >> 3) << 5) | (c.b >> 3));  // 5-5-5
            } else if (l.bits == 24) {
                u8(row, c.b); u8(row, c.g); u8(row, c.r);
            } else {
                // With an alpha mask, opacity climbs from 0 at the left edge to 255 at the right:
                // in a row of 13, x = 6 gets 127. The max keeps a picture one pixel wide from
                // dividing by zero. Without a mask the fourth byte is zero.
                const unsigned alpha = l.masks[3] ? unsigned(x * 255 / std::max(1, width - 1)) : 0;
                u8(row, c.b); u8(row, c.g); u8(row, c.r); u8(row, alpha);
            }
        }
    }
    while (row.size() % 4) u8(row, 0);
    return row;
}

// Run-length rows: the first row in encoded runs, the others in absolute runs, so both
// modes and both escapes (end of line, end of picture) are used.
std::string bmpRle(const BmpLayout& l, int width, int height) {
    // Only depths 4 and 8 make sense here. The rows are written bottom-up whatever l.topDown says.
    const int colours = 1 << l.bits;
    std::string data;
    for (int y = 0; y < height; ++y) {
        // y counts stored rows, so y == 0 is the bottom row of the picture, and that is the one
        // written in encoded runs.
        const int py = height - 1 - y;  // rows are stored bottom-up
        int x = 0;
        if (y == 0 || width < 3) {
            while (x < width) {
                // At 8 bits a run repeats one colour up to 255 times. At 4 bits a run alternates
                // between the two colours in its second byte, so with neighbours that keep
                // changing it can cover two pixels at most.
                const int run = std::min(l.bits == 8 ? 255 : 2, width - x);
                if (l.bits == 8) {
                    // As long a stretch of one colour as there is.
                    int same = 1;
                    // indexAt moves on by one with every pixel, so with 256 colours each run comes
                    // out one pixel long.
                    const int v = indexAt(x, py, colours);
                    while (same < run && indexAt(x + same, py, colours) == v) ++same;
                    u8(data, unsigned(same));
                    u8(data, unsigned(v));
                    x += same;
                } else {
                    // The first pixel takes the high half of the byte: colours 1 and 2 are written
                    // as 02 12. An odd last pixel becomes a run of one with the low half zero.
                    const unsigned a = unsigned(indexAt(x, py, colours));
                    const unsigned b = run > 1 ? unsigned(indexAt(x + 1, py, colours)) : 0;
                    u8(data, unsigned(run));
                    u8(data, (a << 4) | b);
                    x += run;
                }
            }
        } else {
            while (x < width) {
                // The count has one byte, so a wider row is split: 256 pixels become an absolute
                // run of 255 and one pixel left over.
                const int n = std::min(255, width - x);
                // After a zero byte, the values 0, 1 and 2 mean end of line, end of picture and a
                // jump, so a count this small cannot be written as an absolute run. The one or two
                // pixels left go out as encoded runs of one.
                if (n < 3) {  // absolute runs are at least three pixels long
                    for (int k = 0; k < n; ++k) {
                        u8(data, 1);
                        // At 4 bits the first pixel of a run is read from the high half, hence the
                        // shift.
                        u8(data, unsigned(indexAt(x + k, py, colours)) << (l.bits == 4 ? 4 : 0));
                    }
                    x += n;
                    continue;
                }
                u8(data, 0);
                u8(data, unsigned(n));
                std::string literal;
                for (int k = 0; k < n; ++k) {
                    const unsigned v = unsigned(indexAt(x + k, py, colours));
                    if (l.bits == 8) {
                        u8(literal, v);
                    } else if (k % 2 == 0) {
                        // Even pixels open a new byte in its high half and odd ones fill the low
                        // half. Thirteen pixels make seven bytes, and the padding below makes them
                        // eight.
                        u8(literal, v << 4);
                    } else {
                        literal.back() = char(static_cast<unsigned char>(literal.back()) | v);
                    }
                }
                if (literal.size() % 2) u8(literal, 0);  // absolute runs end on a 16-bit boundary
                data += literal;
                x += n;
            }
        }
        // A zero byte followed by 0 ends a row; followed by 1 it ends the picture. The last row
        // gets only the second, in place of an end of line.
        u8(data, 0);
        u8(data, y + 1 == height ? 1 : 0);
    }
    return data;
}

// Puts together the info header, any masks and the colour table first, then the pixels, and only
// then the 14-byte file header, since that one states sizes known once the rest is built. The Core
// header has no fields for compression or row order, so those settings must stay at their defaults
// with it.
std::string bmp(const BmpLayout& l, int width, int height) {
    std::string info;
    const int colours = l.bits <= 8 ? 1 << l.bits : 0;
    // A negative height tells the reader that the top row comes first: -7 is stored as 0xFFFFFFF9.
    const std::int32_t storedHeight = l.topDown ? -height : height;
    if (l.header == BmpHeader::Core) {
        u32(info, 12);
        u16(info, unsigned(width));
        u16(info, unsigned(height));
        u16(info, 1);
        u16(info, unsigned(l.bits));
    } else {
        // The size stated here must equal the bytes that follow up to the masks or colour table:
        // 40 for Info, 124 for V5. A field added or dropped below also moves the image size away
        // from offset 20, where it is patched.
        u32(info, l.header == BmpHeader::V5 ? 124 : 40);
        u32(info, std::uint32_t(width));
        u32(info, std::uint32_t(storedHeight));
        u16(info, 1);
        u16(info, unsigned(l.bits));
        u32(info, l.compression);
        u32(info, 0);  // image size: may be zero unless compressed; filled in below
        u32(info, 2835);
        u32(info, 2835);
        u32(info, std::uint32_t(colours));
        u32(info, 0);
        if (l.header == BmpHeader::V5) {
            // V5 keeps all four masks inside the header. The plain Info header has no room for
            // them, so its branch below appends three after its 40 bytes, without alpha.
            for (std::uint32_t m : l.masks) u32(info, m);
            u32(info, 0x73524742);                   // 'sRGB'
            for (int i = 0; i < 9; ++i) u32(info, 0);  // end points
            for (int i = 0; i < 3; ++i) u32(info, 0);  // gamma
            u32(info, 4);                            // intent: perceptual
            u32(info, 0);
            u32(info, 0);
            u32(info, 0);
        } else if (l.compression == kBiBitfields) {
            for (int i = 0; i < 3; ++i) u32(info, l.masks[i]);
        }
    }
    // Entries are blue, green, red, with a fourth zero byte except under the Core header, whose
    // entries have three. Above 8 bits the palette is empty and nothing is written.
    for (const Rgb& c : palette(colours)) {
        u8(info, c.b); u8(info, c.g); u8(info, c.r);
        if (l.header != BmpHeader::Core) u8(info, 0);
    }

    std::string pixels;
    if (l.compression == kBiRle8 || l.compression == kBiRle4) {
        pixels = bmpRle(l, width, height);
    } else {
        // The rows differ only in order, so the top-down and bottom-up files show the same
        // picture.
        for (int i = 0; i < height; ++i) pixels += bmpRow(l, width, l.topDown ? i : height - 1 - i);
    }
    if (l.header != BmpHeader::Core) {
        const std::uint32_t size = std::uint32_t(pixels.size());
        // Overwrites the zero left at offset 20, low byte first: 4 bytes of header size, 4 each of
        // width and height, 2 each of planes and depth, and 4 of compression come before it.
        for (int k = 0; k < 4; ++k) info[20 + k] = char((size >> (8 * k)) & 0xff);
    }

    std::string file = "BM";
    // Total size, a reserved zero, then where the pixels start. For 13 x 7 at 24 bits the pixels
    // take 7 * 40 = 280 bytes, so they start at 54 and the file is 334 bytes long.
    u32(file, std::uint32_t(14 + info.size() + pixels.size()));
    u32(file, 0);
    u32(file, std::uint32_t(14 + info.size()));
    return file + info + pixels;
}

// ---- GIF --------------------------------------------------------------------------------

// Variable-width LZW as GIF uses it, least significant bit first, in sub-blocks.
std::string lzw(const std::vector<int>& indices, int minCodeSize) {
    // Codes below clear stand for single indices, then come clear and end, and strings are
    // numbered from end + 1. With a minimum size of 2 that is 4, 5 and 6 onwards, written in 3
    // bits at first.
    const int clear = 1 << minCodeSize, end = clear + 1;
    int bits = minCodeSize + 1;
    int next = end + 1;
    std::map<std::pair<int, int>, int> table;
    std::string out;
    std::uint32_t acc = 0;
    int filled = 0;
    auto put = [&](int code) {
        // The width is checked after a code is written and before the caller adds the new string,
        // because a decoder's table runs one entry behind. With a minimum size of 2, next is 6, 7
        // and 8 at the first three codes after the clear; the third still takes 3 bits, and the
        // fourth is the first to take 4.
        acc |= std::uint32_t(code) << filled;
        filled += bits;
        while (filled >= 8) {
            u8(out, acc);
            acc >>= 8;
            filled -= 8;
        }
        // A code the decoder's table cannot hold in `bits` any more widens what follows.
        if (next >= (1 << bits) && bits < 12) ++bits;
    };
    put(clear);
    // There must be at least one index, so a frame needs an area.
    int prefix = indices.front();
    for (std::size_t i = 1; i < indices.size(); ++i) {
        const int k = indices[i];
        // The prefix grows as long as the longer string is known. Otherwise its code goes out, the
        // longer string gets the next number, and matching starts again at k. Indices 1 1 1 1 with
        // a minimum size of 2 give the codes 4, 1, 6, 1, 5.
        if (auto it = table.find({prefix, k}); it != table.end()) {
            prefix = it->second;
            continue;
        }
        put(prefix);
        // Codes cannot be wider than 12 bits. The clear code must go out before bits is reset,
        // since the decoder still reads it at the old width.
        if (next >= 4095) {  // the table is full: start it over
            put(clear);
            table.clear();
            bits = minCodeSize + 1;
            next = end + 1;
        } else {
            table[{prefix, k}] = next++;
        }
        prefix = k;
    }
    // The string still being matched has not been written yet, so without this the last pixels
    // would be missing.
    put(prefix);
    put(end);
    if (filled) u8(out, acc);

    std::string blocks;
    // The minimum code size stands alone ahead of the sub-blocks. Each of those starts with its
    // length in one byte, hence the limit of 255, and a length of zero ends them.
    u8(blocks, unsigned(minCodeSize));
    for (std::size_t at = 0; at < out.size(); at += 255) {
        const std::string part = out.substr(at, 255);
        u8(blocks, unsigned(part.size()));
        blocks += part;
    }
    u8(blocks, 0);
    return blocks;
}

// The exponent GIF stores for a colour table of at least `colours` entries.
int tableExponent(int colours) {
    // The format stores n for a table of 2 << n colours: 2 gives 0, 5 gives 2, 16 gives 3 and 256
    // gives 7.
    int n = 0;
    while ((2 << n) < colours) ++n;
    return n;
}

void colourTable(std::string& s, const std::vector<Rgb>& colours) {
    // A table can only have a power of two as its length, so a shorter list is filled up with
    // black. Otherwise the reader would take the bytes after it for colours.
    const int entries = 2 << tableExponent(int(colours.size()));
    for (int i = 0; i < entries; ++i) {
        const Rgb c = i < int(colours.size()) ? colours[std::size_t(i)] : Rgb{0, 0, 0};
        u8(s, c.r); u8(s, c.g); u8(s, c.b);
    }
}

struct GifFrame {
    int left = 0, top = 0, width = 0, height = 0;
    std::vector<Rgb> local;  // its own colours; empty to use the global table
    bool interlaced = false;
    bool flat = false;       // one colour throughout
    // The transparent index, the disposal and the delay are written only when this is set.
    bool control = false;    // a graphic control block before it
    // An index into the frame's colours, or -1 for none.
    int transparent = -1;
    int disposal = 0;
    // In hundredths of a second.
    int delay = 0;
};

// A frame at the given place on the screen, with everything else as plain as it gets.
GifFrame frameAt(int left, int top, int width, int height) {
    GifFrame f;
    f.left = left;
    f.top = top;
    f.width = width;
    f.height = height;
    return f;
}

// When global is empty, each frame must bring its own colours, or indexAt would divide by zero.
// The comment is written as one sub-block, so it may have at most 255 bytes.
struct GifLayout {
    const char* version = "GIF89a";
    int width = 0, height = 0;
    std::vector<Rgb> global;
    std::vector<GifFrame> frames;
    bool loops = false;
    std::string comment;
};

// The rows of a frame in the order they are stored: four passes when interlaced.
std::vector<int> rowOrder(int height, bool interlaced) {
    std::vector<int> rows;
    if (!interlaced) {
        for (int y = 0; y < height; ++y) rows.push_back(y);
        return rows;
    }
    // Every eighth row from 0, every eighth from 4, every fourth from 2, then the odd ones. Eleven
    // rows are stored as 0, 8, 4, 2, 6, 10, 1, 3, 5, 7, 9.
    const int starts[] = {0, 4, 2, 1}, steps[] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass)
        for (int y = starts[pass]; y < height; y += steps[pass]) rows.push_back(y);
    return rows;
}

std::string gif(const GifLayout& l) {
    std::string s = l.version;
    u16(s, unsigned(l.width));
    u16(s, unsigned(l.height));
    // The top bit says that a global table follows, and the low three bits give its size: 16
    // colours make 0xf3.
    u8(s, l.global.empty() ? 0x70 : 0xf0 | unsigned(tableExponent(int(l.global.size()))));
    u8(s, 0);  // background colour
    u8(s, 0);  // pixel aspect ratio: none given
    if (!l.global.empty()) colourTable(s, l.global);
    if (l.loops) {
        s += "\x21\xff\x0bNETSCAPE2.0";
        // A sub-block of three bytes: the number 1, then a loop count of 0, which means without
        // end. The zero after it closes the extension.
        u8(s, 3); u8(s, 1); u16(s, 0); u8(s, 0);
    }
    if (!l.comment.empty()) {
        s += "\x21\xfe";
        u8(s, unsigned(l.comment.size()));
        s += l.comment;
        u8(s, 0);
    }
    for (const GifFrame& f : l.frames) {
        if (f.control) {
            // This block applies to the image that comes next, so nothing may be put between the
            // two.
            s += "\x21\xf9";
            u8(s, 4);
            // The disposal sits above the two lowest bits, and the lowest says whether the
            // transparent index counts. Without one the index byte is written as 0 and the clear
            // flag makes readers ignore it.
            u8(s, unsigned(f.disposal << 2) | (f.transparent >= 0 ? 1u : 0u));
            u16(s, unsigned(f.delay));
            u8(s, unsigned(std::max(0, f.transparent)));
            u8(s, 0);
        }
        u8(s, 0x2c);
        u16(s, unsigned(f.left));
        u16(s, unsigned(f.top));
        u16(s, unsigned(f.width));
        u16(s, unsigned(f.height));
        const std::vector<Rgb>& colours = f.local.empty() ? l.global : f.local;
        // 0x40 marks interlaced rows; 0x80 marks a local table, with its size in the low bits, so
        // 32 colours make 0x84.
        unsigned packed = f.interlaced ? 0x40 : 0;
        if (!f.local.empty()) packed |= 0x80 | unsigned(tableExponent(int(f.local.size())));
        u8(s, packed);
        if (!f.local.empty()) colourTable(s, f.local);

        const int n = int(colours.size());
        // The colour depends on a row's true place and not on when it is stored, so a reader that
        // puts interlaced rows back in order sees the usual pattern.
        std::vector<int> indices;
        for (int y : rowOrder(f.height, f.interlaced))
            for (int x = 0; x < f.width; ++x) indices.push_back(f.flat ? n - 1 : indexAt(x, y, n));
        // GIF allows no minimum code size below 2, so two colours, which need one bit, still use
        // 2. For 256 colours it is 8.
        s += lzw(indices, std::max(2, tableExponent(n) + 1));
    }
    u8(s, 0x3b);
    return s;
}

// ---- JPEG -------------------------------------------------------------------------------

QImage pattern(int width, int height, QImage::Format format) {
    // Drawn in RGB32 and converted at the end, because setPixel takes a palette index and not a
    // colour in the indexed formats.
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const Rgb c = colourAt(x, y);
            image.setPixel(x, y, qRgb(int(c.r), int(c.g), int(c.b)));
        }
    return image.convertToFormat(format);
}

// Filled by position in the seeds: {80, true} is quality 80, progressive.
struct JpegLayout {
    int quality = 75;
    bool progressive = false;
    bool optimized = false;
    bool grey = false;
};

std::string jpeg(const JpegLayout& l, int width, int height) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(l.quality);
    writer.setProgressiveScanWrite(l.progressive);
    writer.setOptimizedWrite(l.optimized);
    // A failed write gives an empty string and does not stop the list from being made.
    if (!writer.write(pattern(width, height, l.grey ? QImage::Format_Grayscale8 : QImage::Format_RGB32))) return {};
    return buffer.data().toStdString();
}

std::string png(const QImage& image) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    if (!QImageWriter(&buffer, "png").write(image)) return {};
    return buffer.data().toStdString();
}

std::string str(const QByteArray& b) { return b.toStdString(); }

// A JPEG with an Exif block that says how to turn it upright (orientation 1 to 8), in
// the byte order given ("MM" or "II").
std::string withOrientation(const std::string& jpegBytes, unsigned orientation, bool bigEndian) {
    // The Exif data is a small TIFF: an 8-byte header, a directory with one 12-byte entry, and a
    // zero for no further directory. Offsets count from the byte order mark, not from the start of
    // the file.
    std::string tiff = bigEndian ? "MM" : "II";
    auto w16 = [&](unsigned v) { bigEndian ? be16(tiff, v) : u16(tiff, v); };
    auto w32 = [&](std::uint32_t v) { bigEndian ? be32(tiff, v) : u32(tiff, v); };
    w16(42);
    w32(8);             // the first directory follows the header
    w16(1);             // one entry
    w16(0x0112);        // orientation
    w16(3);             // a short
    w32(1);
    // A short takes the first two of the entry's four value bytes in either byte order, so the
    // filler comes after it.
    w16(orientation);
    w16(0);
    w32(0);             // no further directory
    std::string app1 = "\xff\xe1";
    // The length is given because the text holds zero bytes, at which a plain literal would end.
    const std::string body = std::string("Exif\0\0", 6) + tiff;
    // The segment length counts its own two bytes but not the marker: 6 + 26 + 2 = 34. It is
    // big-endian even when the Exif data is "II".
    be16(app1, unsigned(body.size() + 2));
    // The block goes right behind the two-byte start marker. The bytes passed in must hold at
    // least that marker, as substr throws on a shorter string.
    return jpegBytes.substr(0, 2) + app1 + body + jpegBytes.substr(2);
}

}  // namespace

// The size given with each seed is that of the upright picture, so the quarter-turned JPEGs list 9
// x 16 though their pixels are stored as 16 x 9.
std::vector<Seed> all() {
    std::vector<Seed> out;
    auto add = [&](std::string name, std::string bytes, int w, int h) {
        out.push_back(Seed{std::move(name), std::move(bytes), w, h});
    };

    // BMP: every bit depth, both run-length codings, bit fields, both row orders, the
    // old OS/2 header, and one wider than the game holds pictures.
    auto bmpOf = [&](std::string name, BmpLayout l, int w, int h) { add(std::move(name), bmp(l, w, h), w, h); };
    bmpOf("bmp-1bit.bmp", {BmpHeader::Info, 1}, 13, 7);
    bmpOf("bmp-4bit.bmp", {BmpHeader::Info, 4}, 13, 7);
    bmpOf("bmp-8bit.bmp", {BmpHeader::Info, 8}, 13, 7);
    bmpOf("bmp-4bit-rle.bmp", {BmpHeader::Info, 4, kBiRle4}, 13, 7);
    bmpOf("bmp-8bit-rle.bmp", {BmpHeader::Info, 8, kBiRle8}, 13, 7);
    bmpOf("bmp-16bit-555.bmp", {BmpHeader::Info, 16}, 13, 7);
    // The masks state the 5-6-5 packing that bmpRow uses for 16 bits with bit fields; one cannot
    // change without the other.
    bmpOf("bmp-16bit-565.bmp", {BmpHeader::Info, 16, kBiBitfields, false, {0xf800, 0x07e0, 0x001f, 0}}, 13, 7);
    bmpOf("bmp-24bit.bmp", {BmpHeader::Info, 24}, 13, 7);
    bmpOf("bmp-24bit-top-down.bmp", {BmpHeader::Info, 24, kBiRgb, true}, 13, 7);
    bmpOf("bmp-32bit.bmp", {BmpHeader::Info, 32}, 13, 7);
    bmpOf("bmp-32bit-alpha-v5.bmp",
          {BmpHeader::V5, 32, kBiBitfields, false, {0x00ff0000, 0x0000ff00, 0x000000ff, 0xff000000}}, 13, 7);
    bmpOf("bmp-8bit-os2.bmp", {BmpHeader::Core, 8}, 13, 7);
    // With a single row, the whole picture goes through the encoded runs of bmpRle, and no
    // absolute run is made.
    bmpOf("bmp-8bit-rle-wide.bmp", {BmpHeader::Info, 8, kBiRle8}, 1300, 1);

    // GIF: small and full palettes, interlacing, transparency, an animation whose second
    // frame has its own colours, no global table at all, the old version, a wide one.
    {
        GifLayout l;
        l.width = 9; l.height = 5;
        l.global = palette(2);
        l.frames = {frameAt(0, 0, 9, 5)};
        add("gif-2-colours.gif", gif(l), 9, 5);
    }
    {
        GifLayout l;
        l.width = 16; l.height = 16;
        l.global = palette(256);
        l.frames = {frameAt(0, 0, 16, 16)};
        add("gif-256-colours.gif", gif(l), 16, 16);
    }
    {
        GifLayout l;
        l.width = 7; l.height = 11;
        l.global = palette(16);
        GifFrame f = frameAt(0, 0, 7, 11);
        f.interlaced = true;
        l.frames = {f};
        add("gif-interlaced.gif", gif(l), 7, 11);
    }
    {
        GifLayout l;
        l.width = 10; l.height = 6;
        l.global = palette(8);
        GifFrame f = frameAt(0, 0, 10, 6);
        f.control = true;
        f.transparent = 3;
        l.frames = {f};
        add("gif-transparent.gif", gif(l), 10, 6);
    }
    {
        GifLayout l;
        l.width = 12; l.height = 8;
        l.global = palette(4);
        l.loops = true;
        GifFrame first = frameAt(0, 0, 12, 8);
        first.control = true;
        first.delay = 10;
        // Disposal 2 asks for the frame's area to be cleared to the background before the next one
        // is drawn.
        first.disposal = 2;
        // Covers only columns 3 to 7 and rows 2 to 5 of the 12 x 8 screen.
        GifFrame second = frameAt(3, 2, 5, 4);
        second.local = palette(32);
        second.control = true;
        second.delay = 10;
        l.frames = {first, second};
        add("gif-animated.gif", gif(l), 12, 8);
    }
    {
        GifLayout l;
        l.width = 6; l.height = 6;
        l.comment = "made for the picture fuzzer";
        GifFrame f = frameAt(0, 0, 6, 6);
        f.local = palette(64);
        l.frames = {f};
        add("gif-local-colours-only.gif", gif(l), 6, 6);
    }
    {
        GifLayout l;
        l.version = "GIF87a";
        l.width = 5; l.height = 9;
        l.global = palette(128);
        l.frames = {frameAt(0, 0, 5, 9)};
        add("gif-87a.gif", gif(l), 5, 9);
    }
    {
        GifLayout l;
        l.width = 1300; l.height = 2;
        l.global = palette(2);
        GifFrame f = frameAt(0, 0, 1300, 2);
        // With one colour, each code covers one pixel more than the code before it, so 2600 pixels
        // fit in 72 codes besides the clear and the end.
        f.flat = true;
        l.frames = {f};
        add("gif-wide.gif", gif(l), 1300, 2);
    }

    // JPEG: baseline at two qualities, progressive, optimised tables, greyscale, the four
    // Exif turns in both byte orders, a single pixel, and one wider than the game holds.
    add("jpeg-baseline.jpg", jpeg({}, 17, 11), 17, 11);
    add("jpeg-low-quality.jpg", jpeg({5}, 17, 11), 17, 11);
    add("jpeg-progressive.jpg", jpeg({80, true}, 17, 11), 17, 11);
    add("jpeg-optimised.jpg", jpeg({90, false, true}, 17, 11), 17, 11);
    add("jpeg-grey.jpg", jpeg({75, false, false, true}, 17, 11), 17, 11);
    add("jpeg-one-pixel.jpg", jpeg({}, 1, 1), 1, 1);
    // Encoded once and shared, so the four turned files differ only in their Exif block.
    const std::string plain = jpeg({}, 16, 9);
    add("jpeg-exif-upright.jpg", withOrientation(plain, 1, true), 16, 9);
    add("jpeg-exif-upside-down.jpg", withOrientation(plain, 3, false), 16, 9);
    add("jpeg-exif-quarter-turn.jpg", withOrientation(plain, 6, true), 9, 16);
    add("jpeg-exif-three-quarter-turn.jpg", withOrientation(plain, 8, false), 9, 16);
    add("jpeg-wide.jpg", jpeg({50}, 1300, 8), 1300, 8);
    // Colour profiles, as Qt writes them: Adobe RGB in a JPEG, Display P3 in a PNG.
    {
        QImage adobe = pattern(17, 11, QImage::Format_RGB32), p3 = pattern(11, 7, QImage::Format_ARGB32);
        // Setting a colour space only labels the pixels; their values stay as pattern() made them,
        // and the profile goes along into the file.
        adobe.setColorSpace(QColorSpace(QColorSpace::AdobeRgb));
        p3.setColorSpace(QColorSpace(QColorSpace::DisplayP3));
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        QImageWriter(&buffer, "jpeg").write(adobe);
        add("jpeg-adobe-rgb.jpg", buffer.data().toStdString(), 17, 11);
        add("png-display-p3.png", png(p3), 11, 7);
    }
    // JPEGs written block by block: in passes with an end-of-block run per scan, with
    // its components in scans of their own, and with comments the loader skips.
    namespace pf = picture_files;
    add("jpeg-passes-grey.jpg", str(pf::jpeg({.width = 40, .height = 24, .progressive = true, .extraScans = 3})), 40, 24);
    add("jpeg-passes-four.jpg", str(pf::jpeg({.width = 24, .height = 16, .components = 4, .progressive = true})), 24, 16);
    add("jpeg-scan-each.jpg", str(pf::jpeg({.width = 24, .height = 40, .components = 3, .interleaved = false})), 24, 40);
    {
        QByteArray j = pf::jpeg({.width = 16, .height = 16});
        // The length 0x0010 is the fourteen bytes of text and the two of the length itself.
        const QByteArray comment = QByteArray::fromHex("FFFE0010") + "fourteen bytes";
        j.insert(2, comment + comment);
        // Put just ahead of the first start-of-scan marker. The segment has the marker used for
        // colour profiles, but its eight bytes are too few for the full ICC_PROFILE name. The
        // length 0x000A is those eight and its own two.
        j.insert(j.indexOf(QByteArray::fromHex("FFDA")), QByteArray::fromHex("FFE2000A") + QByteArray("ICC_PR\0\0", 8));
        add("jpeg-comments.jpg", str(j), 16, 16);
    }

    // PNG: every colour type Qt writes, 16-bit channels, and a chunk the loader skips.
    const QImage base = pattern(11, 7, QImage::Format_RGB32);
    add("png-rgb.png", png(base), 11, 7);
    add("png-rgba.png", png(pattern(11, 7, QImage::Format_ARGB32)), 11, 7);
    add("png-palette.png", png(base.convertToFormat(QImage::Format_Indexed8)), 11, 7);
    add("png-grey.png", png(base.convertToFormat(QImage::Format_Grayscale8)), 11, 7);
    add("png-16bit.png", png(base.convertToFormat(QImage::Format_RGBA64)), 11, 7);
    add("png-mono.png", png(base.convertToFormat(QImage::Format_Mono)), 11, 7);
    add("png-wide.png", png(pattern(1300, 3, QImage::Format_RGB32)), 1300, 3);
    {
        QByteArray p = pf::png(9, 5, 3);
        // Behind the 8-byte signature and the 25-byte IHDR chunk (4 length, 4 type, 13 data, 4
        // checksum), which has to stay first.
        p.insert(8 + 25, pf::pngChunk("tEXt", QByteArray("Comment\0a seed", 15)));
        add("png-with-text.png", str(p), 9, 5);
    }
    // PNG rows of every filter in turn, for each kind and the transparency of each, the
    // image data cut into small chunks.
    const auto filtered = [](int w, int h, int colour, int depth, const QByteArray& palette = {}, const QByteArray& trns = {}) {
        // Masks the sample to its depth: 3 at 2 bits, 65535 at 16.
        const int most = (1 << depth) - 1;
        // The c * 90 sets the channels of a pixel apart, so swapped channels would show. Filters
        // go by row number modulo 5, so six rows use each of the five filters, with filter 0 on
        // the first and last.
        const QByteArray rows = pf::pngRows(w, h, colour, depth, false, [&](int x, int y, int c) { return (x * 37 + y * 11 + c * 90 + (x * y) % 7) & most; });
        QByteArray f = pf::pngOfRows(w, h, colour, depth, false, pf::pngFiltered(rows, w, colour, depth, [](int y) { return y % 5; }), palette, trns);
        return str(f);
    };
    add("png-grey-2bit-filters.png", filtered(13, 6, 0, 2, {}, pf::be(1, 2)), 13, 6);
    add("png-grey-16bit-filters.png", filtered(9, 6, 0, 16, {}, pf::be(300, 2)), 9, 6);
    add("png-palette-4bit-filters.png", filtered(13, 6, 3, 4, QByteArray(3 * 12, 'p'), QByteArray(5, 'a')), 13, 6);
    add("png-rgb-filters.png", filtered(9, 6, 2, 8, {}, pf::be(37, 2) + pf::be(48, 2) + pf::be(90, 2)), 9, 6);
    add("png-rgb16-filters.png", filtered(9, 6, 2, 16), 9, 6);
    add("png-grey-alpha-filters.png", filtered(9, 6, 4, 8), 9, 6);
    add("png-rgba-filters.png", filtered(9, 6, 6, 8), 9, 6);
    add("png-rgba16-filters.png", filtered(9, 6, 6, 16), 9, 6);
    {
        const std::string whole = filtered(20, 6, 6, 8);
        const QByteArray bytes = QByteArray::fromStdString(whole);
        // The chunk's length stands in the four bytes before its type.
        const qsizetype idat = bytes.indexOf("IDAT") - 4;
        // The length is big-endian. The casts keep bytes from 0x80 up from turning negative where
        // char is signed.
        const qsizetype length = qsizetype(quint8(bytes[idat]) << 24 | quint8(bytes[idat + 1]) << 16 | quint8(bytes[idat + 2]) << 8 | quint8(bytes[idat + 3]));
        const QByteArray stream = bytes.mid(idat + 8, length);
        // Everything from the first IDAT on is dropped here, so the end chunk has to be added
        // again after the pieces. The stream is cut without regard to rows, and a reader must join
        // the pieces before inflating them.
        QByteArray split = bytes.left(idat);
        for (qsizetype at = 0; at < stream.size(); at += 17) split += pf::pngChunk("IDAT", stream.mid(at, 17));
        add("png-rgba-small-chunks.png", str(split + pf::pngChunk("IEND", {})), 20, 6);
    }
    return out;
}

std::vector<Seed> hostile() {
    namespace pf = picture_files;
    std::vector<Seed> out;
    // These seeds carry 0 x 0 where those of all() carry a picture size.
    auto add = [&](std::string name, const QByteArray& bytes) { out.push_back(Seed{std::move(name), bytes.toStdString(), 0, 0}); };
    add("hostile-jpeg-3000-scans.jpg", pf::jpeg({.width = 1000, .height = 1000, .progressive = true, .extraScans = 3000}));
    add("hostile-jpeg-four-components.jpg",
        pf::jpeg({.width = 10950, .height = 10950, .components = 4, .progressive = true, .data = false}));
    add("hostile-jpeg-passes-at-limit.jpg",
        pf::jpeg({.width = 16384, .height = 6144, .progressive = true, .extraScans = 62}));
    add("hostile-gif-screen.gif", pf::gifScreen(10950, 10950));
    add("hostile-bmp-rle8.bmp", pf::bmpRle8(10950, 10950, false));
    add("hostile-png-claim.png", pf::png(30000, 30000, 6, 16, false));
    const QByteArray cut = pf::jpeg({.width = 200, .height = 120});
    // Keeps the first two thirds, so the headers remain and the coded data breaks off.
    add("hostile-jpeg-cut.jpg", cut.left(cut.size() * 2 / 3));
    const QByteArray png = pf::png(200, 120);
    // The end chunk takes 12 bytes, so the cut also removes the last 8 of the chunk before it.
    add("hostile-png-cut.png", png.left(png.size() - 20));
    return out;
}

}  // namespace seeds

// ---- photos -----------------------------------------------------------------------------

namespace seeds {

std::vector<Seed> photos() {
    // Made on the first call and kept, since each seed means running an outside program. The seeds
    // hold the files' bytes, so they outlive the temporary directory, which is removed when the
    // lambda returns.
    static const std::vector<Seed> made = [] {
        std::vector<Seed> out;
        QTemporaryDir dir;
        if (!dir.isValid()) return out;
        // Nine flat colours, small enough that every photo stays well within a seed's size.
        QImage nine(48, 32, QImage::Format_RGB32);
        // Whole-number division gives red and green the steps 0, 120 and 240 across the thirds.
        // Blue falls by 5 with each column, from 255 to 20, and would go below zero in a picture
        // wider than 52.
        for (int y = 0; y < nine.height(); ++y)
            for (int x = 0; x < nine.width(); ++x)
                nine.setPixel(x, y, qRgb(120 * (x * 3 / nine.width()), 120 * (y * 3 / nine.height()), 255 - 5 * x));
        const QString png = dir.filePath("nine.png"), tif = dir.filePath("plain.tif"), jpg = dir.filePath("turned.jpg");
        nine.save(png);
        // A JPEG whose Exif data says to turn it a quarter clockwise.
        QByteArray jpeg;
        {
            QBuffer buffer(&jpeg);
            buffer.open(QIODevice::WriteOnly);
            nine.save(&buffer, "JPEG", 90);
        }
        // Little-endian Exif data with orientation 6, its length given because of the zero bytes
        // inside.
        const QByteArray exif = QByteArray("Exif\0\0II*\0\x08\0\0\0\x01\0\x12\x01\x03\0\x01\0\0\0\x06\0\0\0\0\0\0\0", 32);
        QByteArray app1("\xFF\xE1\0", 3);
        // The high byte of the segment length is the fixed zero above, so this holds only while
        // the block and its two length bytes stay within 255; here they make 34.
        app1 += char(exif.size() + 2);
        jpeg = jpeg.left(2) + app1 + exif + jpeg.mid(2);
        {
            // The scope around f closes the file, so its bytes are on disk before an encoder reads
            // them.
            QFile f(jpg);
            if (!f.open(QIODevice::WriteOnly) || f.write(jpeg) != jpeg.size()) return out;
        }
        const auto make = [&](const std::string& name, QStringList command, int w, int h) {
            for (QString& word : command)
                word = word == "IN" ? png : word == "TIF" ? tif : word == "JPG" ? jpg : word == "OUT" ? dir.filePath("out") : word;
            QProcess p;
            p.setProcessChannelMode(QProcess::MergedChannels);
            // takeFirst also removes the program's name, which leaves just the arguments for
            // start().
            const QString program = QStandardPaths::findExecutable(command.takeFirst());
            if (program.isEmpty()) return;  // the encoder is not installed: one seed fewer
            p.start(program, command);
            // A program that cannot start, takes over a minute, crashes or reports failure costs
            // only its own seed. One still running is killed when p is destroyed.
            if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) return;
            QFile f(dir.filePath("out"));
            if (!f.open(QIODevice::ReadOnly)) return;
            out.push_back(Seed{name, f.readAll().toStdString(), w, h});
        };
        // This writes to TIF and not to OUT, so make() finds no result to read; what counts is the
        // file left in the directory. Without it the tiffcp commands below have no input and their
        // seeds are left out.
        make("plain.tif", {"convert", "IN", "-compress", "None", "TIF"}, 48, 32);  // made for the TIFFs below
        out.clear();
        make("photo.heic", {"heif-enc", "-q", "50", "IN", "-o", "OUT"}, 48, 32);
        make("photo-444.heic", {"heif-enc", "-q", "50", "-p", "chroma=444", "IN", "-o", "OUT"}, 48, 32);
        make("photo.avif", {"heif-enc", "-A", "-q", "50", "-p", "chroma=422", "IN", "-o", "OUT"}, 48, 32);
        make("lossy.webp", {"cwebp", "-quiet", "-q", "50", "IN", "-o", "OUT"}, 48, 32);
        make("lossless.webp", {"cwebp", "-quiet", "-lossless", "IN", "-o", "OUT"}, 48, 32);
        // The Exif data is carried over, and with it the quarter turn, so the upright size is 32 x
        // 48.
        make("turned.webp", {"cwebp", "-quiet", "-metadata", "exif", "JPG", "-o", "OUT"}, 32, 48);
        make("animated.webp", {"img2webp", "-lossy", "IN", "JPG", "-o", "OUT"}, 48, 32);
        make("plain.tif", {"tiffcp", "-c", "none", "TIF", "OUT"}, 48, 32);
        make("lzw.tif", {"tiffcp", "-c", "lzw", "-r", "4", "TIF", "OUT"}, 48, 32);
        // Tiles of 16 x 16 divide 48 x 32 evenly into six.
        make("deflate-tiles.tif", {"tiffcp", "-c", "zip", "-t", "-w", "16", "-l", "16", "TIF", "OUT"}, 48, 32);
        make("packbits-planes.tif", {"tiffcp", "-c", "packbits", "-p", "separate", "TIF", "OUT"}, 48, 32);
        make("jpeg.tif", {"tiffcp", "-c", "jpeg:50", "-r", "16", "TIF", "OUT"}, 48, 32);
        make("lossless.jxl", {"cjxl", "-d", "0", "IN", "OUT"}, 48, 32);
        make("lossy.jxl", {"cjxl", "-d", "2", "IN", "OUT"}, 48, 32);
        // Made from the turned JPEG, so its size too is given upright.
        make("turned-jpeg.jxl", {"cjxl", "JPG", "OUT"}, 32, 48);
        return out;
    }();
    return made;
}

}  // namespace seeds
