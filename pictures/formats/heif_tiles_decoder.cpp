// A HEIC or AVIF grid, as phones save their photos, decoded a tile at a time: the tiles of a
// band (one row of tiles) are decoded by a few threads at once, each tile turned into colour
// into the band as it comes, and the band shrunk into the held picture once all its tiles
// are in, while the threads go on with the next band. Only two bands and a tile a thread
// are held, however tall the grid.
//
// libheif decodes each tile as the one picture of a small file of its own, made here of the
// tile's data and its properties, so that libheif's codecs and colour conversions serve the
// tiles as they serve a picture in one piece.
#include "pictures/formats/heif_decoding.h"
#include "pictures/progress.h"
#include "pictures/shrink.h"
#include "pictures/threads.h"

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

namespace loader {

namespace {

void put32(std::vector<std::uint8_t>& to, std::size_t at, std::uint32_t v) {
    for (int k = 0; k < 4; ++k) to[at + std::size_t(k)] = std::uint8_t(v >> (24 - 8 * k));
}

// Appends a box of `type` around what `body` appends.
template <typename Body>
void box(std::vector<std::uint8_t>& to, const char* type, Body body) {
    const std::size_t at = to.size();
    to.resize(at + 8);
    std::memcpy(&to[at + 4], type, 4);
    body();
    put32(to, at, std::uint32_t(to.size() - at));
}

void bytes(std::vector<std::uint8_t>& to, std::initializer_list<std::uint8_t> list) { to.insert(to.end(), list); }

// The file libheif reads one tile from: its item the primary and only picture, its
// properties as the grid's file gives them, and its data. What lies in the grid's file is read
// under `io`, which the decoder's reports share.
Error tileFile(Source& data, std::mutex& io, const char (&type)[4], const HeifTiles::Tile& tile,
               std::vector<std::uint8_t>& file) {
    file.clear();
    const bool av1 = std::memcmp(type, "av01", 4) == 0;
    const char* brand = av1 ? "avif" : "heic";
    box(file, "ftyp", [&] {
        file.insert(file.end(), brand, brand + 4);
        bytes(file, {0, 0, 0, 0, 'm', 'i', 'f', '1'});
        file.insert(file.end(), brand, brand + 4);
    });
    std::size_t offsetAt = 0;
    std::int64_t length = 0;
    for (const auto& extent : tile.extents) length += extent.second;
    std::lock_guard<std::mutex> reading(io);
    box(file, "meta", [&] {
        bytes(file, {0, 0, 0, 0});
        box(file, "hdlr", [&] {
            bytes(file, {0, 0, 0, 0, 0, 0, 0, 0, 'p', 'i', 'c', 't'});
            file.resize(file.size() + 13);
        });
        box(file, "pitm", [&] { bytes(file, {0, 0, 0, 0, 0, 1}); });
        box(file, "iinf", [&] {
            bytes(file, {0, 0, 0, 0, 0, 1});
            box(file, "infe", [&] {
                bytes(file, {2, 0, 0, 0, 0, 1, 0, 0});
                file.insert(file.end(), type, type + 4);
                file.push_back(0);
            });
        });
        box(file, "iloc", [&] {
            bytes(file, {0, 0, 0, 0, 0x44, 0, 0, 1, 0, 1, 0, 0, 0, 1});
            offsetAt = file.size();
            file.resize(file.size() + 8);
            put32(file, offsetAt + 4, std::uint32_t(length));
        });
        box(file, "iprp", [&] {
            box(file, "ipco", [&] {
                for (const auto& [at, end] : tile.properties) {
                    const std::size_t from = file.size();
                    file.resize(from + std::size_t(end - at));
                    if (data.readAt(at, &file[from], end - at) != end - at) file.clear();
                }
            });
            box(file, "ipma", [&] {
                bytes(file, {0, 0, 0, 0, 0, 0, 0, 1, 0, 1, std::uint8_t(tile.properties.size())});
                for (std::size_t k = 0; k < tile.properties.size(); ++k) file.push_back(std::uint8_t(k + 1));
            });
        });
    });
    if (file.empty() || tile.properties.size() > 127 || length > 0x7FFFFFFF) return Error::Damaged;
    const std::size_t header = file.size();
    box(file, "mdat", [&] {
        for (const auto& [at, n] : tile.extents) {
            const std::size_t from = file.size();
            file.resize(from + std::size_t(n));
            if (data.readAt(at, &file[from], n) != n) file.clear();
        }
    });
    if (file.size() != header + 8 + std::size_t(length)) return Error::Damaged;
    put32(file, offsetAt, std::uint32_t(header + 8));
    return Error::None;
}

// A band of the picture being put together: the cropped width, a row of tiles high.
struct Band {
    std::vector<std::uint32_t> pixels;
    int tilesIn = 0;
};

struct Grid {
    Grid(Source& d, const Plan& p, const HeifShape& s, const HeifTiles& t) : data(d), plan(p), shape(s), tiles(t) {}
    Source& data;
    const Plan& plan;
    const HeifShape& shape;
    const HeifTiles& tiles;
    std::mutex io;  // the file and the reports to the game, which go through one pipe

    std::mutex lock;  // what follows
    std::condition_variable changed;
    Band bands[2];
    int shrunk = 0;  // bands shrunk so far, which frees their place for the next but one
    Error failed = Error::None;
    std::atomic<int> next{0};  // the next tile a thread takes

    void fail(Error e) {
        std::lock_guard<std::mutex> hold(lock);
        if (failed == Error::None) failed = e;
        changed.notify_all();
    }

    // The tile's rows within the crop, in colour, into its band at `at` columns from the
    // band's left.
    Error decode(int index, std::vector<std::uint8_t>& file, std::uint32_t* band) {
        if (const Error e = tileFile(data, io, tiles.type, tiles.tiles[std::size_t(index)], file); e != Error::None)
            return e;
        const HeifContext context = heifContext();
        if (!context) return Error::TooManyPixels;
        if (const Error e = heifError(heif_context_read_from_memory_without_copy(context.get(), file.data(), file.size(),
                                                                                nullptr));
            e != Error::None)
            return e;
        HeifHandle handle(nullptr, heif_image_handle_release);
        if (const Error e = primaryHandle(context.get(), handle); e != Error::None) return e;
        const HeifOptions options = heifDecodingOptions();
        if (!options) return Error::TooManyPixels;

        // Where the tile lies in the cropped picture.
        const int tw = int(tiles.tileWidth), th = int(tiles.tileHeight);
        const int x0 = index % tiles.columns * tw - int(shape.left), y0 = index / tiles.columns * th - int(shape.top);
        const int from = std::max(0, -x0), to = std::min(tw, plan.raw.width - x0);  // its columns in the crop
        const int top = std::max(0, -y0), bottom = std::min(th, plan.raw.height - y0);
        // The band's row y is the tile's, whose first may lie above the crop.
        const auto into = [&](int y) { return band + std::size_t(y) * std::size_t(plan.raw.width) + (x0 + from); };

        // In colour from libheif, as libheif turns a whole grid into colour: asked for the planes
        // of a 4:2:0 tile instead, libheif hands them over only after a round trip through
        // colour and back, whose clipping and averaging move a sharp edge between saturated
        // colours that falls within a chroma sample by 20 levels and more.
        heif_image* decoded = nullptr;
        if (const Error e = heifError(heif_decode_image(handle.get(), &decoded, heif_colorspace_RGB, heif_chroma_interleaved_RGBA,
                                                        options.get()));
            e != Error::None)
            return e;
        std::unique_ptr<heif_image, void (*)(const heif_image*)> image(decoded, heif_image_release);
        int stride = 0;
        const std::uint8_t* pixels = heif_image_get_plane_readonly(decoded, heif_channel_interleaved, &stride);
        if (!pixels || heif_image_get_bits_per_pixel_range(decoded, heif_channel_interleaved) != 8 ||
            heif_image_get_width(decoded, heif_channel_interleaved) != tw ||
            heif_image_get_height(decoded, heif_channel_interleaved) != th)
            return Error::Damaged;
        for (int y = top; y < bottom; ++y) {
            const std::uint8_t* row = pixels + std::size_t(y) * std::size_t(stride) + std::size_t(from) * 4;
            std::uint32_t* out = into(y);
            for (int x = 0; x < to - from; ++x)
                out[x] = premultiplied(row[4 * x], row[4 * x + 1], row[4 * x + 2], row[4 * x + 3]);
        }
        return Error::None;
    }

    // A thread's share: tile after tile, in the order of the bands, as their places free.
    void work() {
        try {
            share();
        } catch (const std::bad_alloc&) {
            fail(Error::TooManyPixels);
        }
    }
    void share() {
        std::vector<std::uint8_t> file;
        const int count = tiles.rows * tiles.columns;
        for (;;) {
            const int index = next.fetch_add(1);
            if (index >= count) return;
            const int band = index / tiles.columns;
            std::uint32_t* pixels = nullptr;
            {
                std::unique_lock<std::mutex> hold(lock);
                changed.wait(hold, [&] { return failed != Error::None || band < shrunk + 2; });
                if (failed != Error::None) return;
                pixels = bands[band % 2].pixels.data();
            }
            const Error e = needed(index) ? decode(index, file, pixels) : Error::None;
            if (e != Error::None) return fail(e);
            std::lock_guard<std::mutex> hold(lock);
            if (++bands[band % 2].tilesIn == tiles.columns) changed.notify_all();
        }
    }

    // Whether any of the tile lies within the crop.
    bool needed(int index) const {
        const long long x = index % tiles.columns * tiles.tileWidth, y = index / tiles.columns * tiles.tileHeight;
        return x < shape.left + plan.raw.width && x + tiles.tileWidth > shape.left && y < shape.top + plan.raw.height &&
               y + tiles.tileHeight > shape.top;
    }
};

}  // namespace

Error decodeHeifTiles(Source& data, const Plan& plan, const HeifShape& shape, const HeifTiles& tiles, Size held,
                      Image& out) {
    if (tiles.rows <= 0 || tiles.columns <= 0 || tiles.tileWidth <= 0 || tiles.tileHeight <= 0 ||
        std::int64_t(tiles.tiles.size()) != std::int64_t(tiles.rows) * tiles.columns)
        return Error::Damaged;
    Grid grid(data, plan, shape, tiles);
    for (Band& b : grid.bands)
        b.pixels.assign(std::size_t(plan.raw.width) * std::size_t(tiles.tileHeight), 0xFF000000u);
    RowShrinker shrinker(plan.raw, held);
    const int bands = tiles.rows;
    const std::int64_t perBand = plan.work / bands;
    {
        std::lock_guard<std::mutex> reporting(grid.io);
        stepAhead(perBand);
    }
    const int workers = decoderThreads();
    std::vector<std::thread> threads;
    try {
        for (int k = 0; k < workers; ++k) threads.emplace_back([&grid] { grid.work(); });
    } catch (const std::system_error&) {
        // Fewer threads than asked for, or none: then this one decodes each band itself.
    }
    std::vector<std::uint8_t> file;
    Error e = Error::None;
    for (int b = 0; b < bands && e == Error::None; ++b) {
        Band& band = grid.bands[b % 2];
        for (int k = 0; threads.empty() && k < tiles.columns && e == Error::None; ++k) {
            const int index = b * tiles.columns + k;
            if (grid.needed(index)) e = grid.decode(index, file, band.pixels.data());
            ++band.tilesIn;
        }
        if (e != Error::None) break;
        {
            std::unique_lock<std::mutex> hold(grid.lock);
            grid.changed.wait(hold, [&] { return grid.failed != Error::None || band.tilesIn == tiles.columns; });
            e = grid.failed;
        }
        if (e != Error::None) break;
        // The band's rows within the crop, to the shrinker.
        const long long first = std::max<long long>(0, b * tiles.tileHeight - shape.top);
        const long long last = std::min<long long>(plan.raw.height, (b + 1) * tiles.tileHeight - shape.top);
        const long long bandTop = b * tiles.tileHeight - shape.top;
        for (long long y = first; y < last; ++y)
            shrinker.add(band.pixels.data() + std::size_t(y - bandTop) * std::size_t(plan.raw.width));
        {
            std::lock_guard<std::mutex> reporting(grid.io);
            progressed(b + 1 == bands ? plan.work : perBand * (b + 1));
            if (b + 1 < bands) stepAhead(perBand);
        }
        std::lock_guard<std::mutex> hold(grid.lock);
        band.tilesIn = 0;
        ++grid.shrunk;
        grid.changed.notify_all();
    }
    if (e != Error::None) grid.fail(e);
    for (std::thread& t : threads) t.join();
    if (e != Error::None) return e;
    out = shrinker.finish();
    return Error::None;
}

}  // namespace loader
