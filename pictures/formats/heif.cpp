// HEIF (HEIC from phones) and AVIF: the check walks the ISO boxes, the file type, then the
// metadata that lists the items, their properties and references, to the primary picture's
// size, how it is turned and cropped, and how many tiles it is made of, before libheif is
// given the file; the decoder is in heif_decoder.cpp.
#include "pictures/formats/heif.h"
#include "pictures/formats/heif_streams.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

namespace loader {

namespace {

struct Box {
    std::int64_t at = 0, body = 0, end = 0;  // where it starts, its contents, its end
    char type[4] = {};
};

// The next box within [in.at(), until), or false when there is none that fits.
bool nextBox(Reader& in, std::int64_t until, Box& box, Error& error) {
    box.at = in.at();
    if (until - box.at < 8) {
        error = Error::Damaged;
        return false;
    }
    long long length = in.be(4);
    if (length < 0 || !in.take(box.type, 4)) {
        error = Error::Damaged;
        return false;
    }
    if (length == 1) {
        length = in.be(8);
        if (length < 16) length = -1;
    } else if (length == 0) {
        length = until - box.at;
    } else if (length < 8) {
        length = -1;
    }
    if (length < 0 || length > until - box.at) {
        error = Error::Damaged;  // cut short, or a size that lies
        return false;
    }
    box.body = in.at();
    box.end = box.at + length;
    return true;
}

// The turns and mirrorings of a picture, gathered as the one of the eight orientations
// (as Exif numbers them) they come to: each a matrix taking stored pixels to shown ones.
class Turn {
public:
    // `quarters` turns anticlockwise.
    void rotate(int quarters) {
        for (int k = 0; k < quarters; ++k) apply({0, 1, -1, 0});
    }
    // As libheif reads imir (and writes it for an Exif orientation): 0 top to bottom, 1 left
    // to right.
    void mirror(int axis) { apply(axis == 0 ? Matrix{1, 0, 0, -1} : Matrix{-1, 0, 0, 1}); }
    bool turned() const { return !(m_ == Matrix{1, 0, 0, 1}); }
    int orientation() const {
        static constexpr Matrix kOrientations[8] = {{1, 0, 0, 1},  {-1, 0, 0, 1}, {-1, 0, 0, -1}, {1, 0, 0, -1},
                                                    {0, 1, 1, 0},  {0, -1, 1, 0}, {0, -1, -1, 0}, {0, 1, -1, 0}};
        for (int k = 0; k < 8; ++k)
            if (kOrientations[k] == m_) return k + 1;
        return 1;
    }

private:
    struct Matrix {
        int a, b, c, d;  // (x, y) to (a x + b y, c x + d y), y downwards
        friend bool operator==(const Matrix&, const Matrix&) = default;
    };
    void apply(Matrix t) {
        m_ = {t.a * m_.a + t.b * m_.c, t.a * m_.b + t.b * m_.d, t.c * m_.a + t.d * m_.c, t.c * m_.b + t.d * m_.d};
    }
    Matrix m_{1, 0, 0, 1};
};

bool is(const Box& b, const char* type) { return std::memcmp(b.type, type, 4) == 0; }

bool heifBrand(const char* b) {
    for (const char* known : {"heic", "heix", "heim", "heis", "hevc", "hevx", "mif1", "msf1", "avif", "avis", "miaf"})
        if (std::memcmp(b, known, 4) == 0) return true;
    return false;
}

struct Property {
    char type[4] = {};
    std::int64_t at = 0, body = 0, end = 0;
};

struct Item {
    std::uint32_t id = 0;
    char type[4] = {};
    std::vector<int> properties;       // indices into the property list, in order
    std::vector<std::uint32_t> tiles;  // the pictures it is made of (a grid's)
};

struct Location {
    std::uint32_t id;
    int method;  // 0 in the file, 1 in the metadata's own data box
    long long at, length;
    std::vector<std::pair<long long, long long>> extents;  // every one, (at, length)
};

// Whether the grid `picture` of `rows` x `columns` tiles, making a picture of `gridWidth` x
// `gridHeight` as coded, can be decoded a tile at a time: every tile a coded picture of one
// kind (HEVC or AV1), all of one size by their own `ispe`, their data in the file itself.
// Where so, the most coded data of any tile goes into `s` and, where `tiles` is given, each
// tile's data and properties there.
bool tiledGrid(Reader& in, long long gridWidth, long long gridHeight, int rows, int columns, const Item& picture,
               const std::vector<Item>& items, const std::vector<Property>& properties,
               const std::vector<Location>& locations, HeifShape& s, HeifTiles* tiles) {
    if (std::int64_t(picture.tiles.size()) != std::int64_t(rows) * columns) return false;
    std::unordered_map<std::uint32_t, const Item*> itemOf;
    std::unordered_map<std::uint32_t, const Location*> locationOf;
    for (const Item& i : items) itemOf.emplace(i.id, &i);
    for (const Location& l : locations) locationOf[l.id] = &l;
    HeifTiles found;
    found.rows = rows;
    found.columns = columns;
    long long width = 0, height = 0, most = 0;
    for (const std::uint32_t id : picture.tiles) {
        const auto i = itemOf.find(id);
        const auto l = locationOf.find(id);
        if (i == itemOf.end() || l == locationOf.end()) return false;
        const Item* item = i->second;
        const Location* where = l->second;
        if (where->method != 0 || where->extents.empty()) return false;
        if (std::memcmp(item->type, "hvc1", 4) != 0 && std::memcmp(item->type, "av01", 4) != 0) return false;
        if (width == 0) std::memcpy(found.type, item->type, 4);
        else if (std::memcmp(found.type, item->type, 4) != 0) return false;
        HeifTiles::Tile tile;
        long long w = 0, h = 0;
        for (const int index : item->properties) {
            if (index < 1 || std::size_t(index) > properties.size()) continue;
            const Property& p = properties[std::size_t(index) - 1];
            if (std::memcmp(p.type, "ispe", 4) == 0 && w == 0) {
                in.seek(p.body + 4);
                w = in.be(4);
                h = in.be(4);
            }
            tile.properties.emplace_back(p.at, p.end);
        }
        if (w <= 0 || h <= 0 || (width && (w != width || h != height))) return false;
        width = w, height = h;
        long long bytes = 0;
        for (const auto& [at, length] : where->extents) {
            if (at < 0 || length <= 0 || at > in.size() || length > in.size() - at) return false;
            tile.extents.emplace_back(at, length);
            bytes += length;
        }
        most = std::max(most, bytes);
        if (tiles) found.tiles.push_back(std::move(tile));
    }
    // The tiles must cover the picture, and no more than a tile's width or height beyond it.
    if (width * columns < gridWidth || height * rows < gridHeight) return false;
    if (width * (columns - 1) >= gridWidth || height * (rows - 1) >= gridHeight) return false;
    found.tileWidth = width;
    found.tileHeight = height;
    s.tileBytes = most;
    if (tiles) *tiles = std::move(found);
    return true;
}

// The auxiliary types that make an auxiliary picture the alpha plane of the one it refers
// to, as libheif takes them; any other (a gain map, a depth map) it neither decodes with the
// picture nor applies.
bool alphaType(const std::string& type) {
    return type == "urn:mpeg:mpegB:cicp:systems:auxiliary:alpha" || type == "urn:mpeg:hevc:2015:auxid:1" ||
           type == "urn:mpeg:avc:2015:auxid:1";
}

}  // namespace

Error walkHeif(Reader& in, Plan& plan, HeifShape& s, HeifTiles* tiles) {
    Error error = Error::Damaged;
    Box box;
    // The file type first, naming a HEIF brand.
    if (!nextBox(in, in.size(), box, error)) return error;  // cut short in its file type
    if (!is(box, "ftyp")) return Error::NotAPicture;
    {
        bool known = false;
        char brand[4];
        for (std::int64_t at = box.body; at + 4 <= box.end; at += 4) {
            if (at == box.body + 4) continue;  // the minor version
            in.seek(at);
            if (!in.take(brand, 4)) return Error::Damaged;
            known = known || heifBrand(brand);
        }
        if (!known) return Error::NotAPicture;
    }
    in.seek(box.end);
    // Then, among the top-level boxes, the metadata.
    Box meta;
    for (;;) {
        if (in.at() >= in.size()) return Error::Damaged;  // no metadata
        if (!nextBox(in, in.size(), meta, error)) return error;
        if (is(meta, "meta")) break;
        in.seek(meta.end);
    }
    std::uint32_t primary = 0;
    bool hasPrimary = false;
    std::vector<Item> items;
    std::vector<Property> properties;
    long long parts = 0;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> auxiliaries;  // from an auxiliary picture to its own
    std::vector<Location> locations;
    std::int64_t idatAt = -1, idatEnd = -1;
    const auto find = [&items](std::uint32_t id) -> Item* {
        for (Item& i : items)
            if (i.id == id) return &i;
        return nullptr;
    };
    std::vector<std::pair<std::uint32_t, std::vector<int>>> associations;
    std::vector<std::pair<std::uint32_t, std::vector<std::uint32_t>>> grids;  // from an item, the pictures it is made of
    in.seek(meta.body + 4);  // past its version and flags
    while (in.at() < meta.end) {
        Box b;
        if (!nextBox(in, meta.end, b, error)) return error;
        if (++parts > static_cast<long long>(Pieces::kMost)) return Error::TooManyParts;
        const int version = in.byte();
        const long long flags = in.be(3);
        if (flags < 0) return Error::Damaged;
        if (is(b, "pitm")) {
            const long long id = in.be(version == 0 ? 2 : 4);
            if (id < 0) return Error::Damaged;
            primary = std::uint32_t(id);
            hasPrimary = true;
        } else if (is(b, "iinf")) {
            const long long count = in.be(version == 0 ? 2 : 4);
            if (count < 0) return Error::Damaged;
            if (count > static_cast<long long>(Pieces::kMost)) return Error::TooManyParts;
            for (long long k = 0; k < count; ++k) {
                Box e;
                if (!nextBox(in, b.end, e, error) || !is(e, "infe")) return Error::Damaged;
                const int v = in.byte();
                if (v < 2 || in.be(3) < 0) return Error::NotAPicture;  // the oldest entries name no type
                Item item;
                const long long id = in.be(v == 2 ? 2 : 4);
                if (id < 0 || in.be(2) < 0 || !in.take(item.type, 4)) return Error::Damaged;
                item.id = std::uint32_t(id);
                items.push_back(item);
                in.seek(e.end);
            }
        } else if (is(b, "iloc")) {
            // Where each item's data lies: its first extent, for the headers in its stream.
            const int sizes = in.byte(), more = in.byte();
            if (sizes < 0 || more < 0 || version > 2) return Error::Damaged;
            const int offsetSize = sizes >> 4, lengthSize = sizes & 15, baseSize = more >> 4;
            const int indexSize = version >= 1 ? more & 15 : 0;
            const auto sizeKnown = [](int n) { return n == 0 || n == 4 || n == 8; };
            if (!sizeKnown(offsetSize) || !sizeKnown(lengthSize) || !sizeKnown(baseSize) || !sizeKnown(indexSize))
                return Error::Damaged;
            const long long count = in.be(version < 2 ? 2 : 4);
            if (count < 0) return Error::Damaged;
            if (count > static_cast<long long>(Pieces::kMost)) return Error::TooManyParts;
            for (long long k = 0; k < count; ++k) {
                const long long id = in.be(version < 2 ? 2 : 4);
                const long long method = version >= 1 ? in.be(2) & 15 : 0;
                const long long reference = in.be(2), base = in.be(baseSize), extents = in.be(2);
                if (id < 0 || method < 0 || reference < 0 || base < 0 || extents < 0) return Error::Damaged;
                for (long long e = 0; e < extents; ++e) {
                    if (indexSize > 0 && in.be(indexSize) < 0) return Error::Damaged;
                    const long long offset = in.be(offsetSize), length = in.be(lengthSize);
                    if (offset < 0 || length < 0) return Error::Damaged;
                    // Past any file, and so past this one: kept so, without adding up past it.
                    constexpr long long kFar = 1ll << 60;
                    const long long at = base > kFar || offset > kFar ? kFar : base + offset;
                    if (e == 0) locations.push_back({std::uint32_t(id), int(method), at, length, {}});
                    if (extents <= static_cast<long long>(Pieces::kMost)) locations.back().extents.emplace_back(at, length);
                }
                if (in.at() > b.end) return Error::Damaged;
            }
        } else if (is(b, "idat")) {
            idatAt = b.body;
            idatEnd = b.end;
        } else if (is(b, "iref")) {
            while (in.at() < b.end) {
                Box r;
                if (!nextBox(in, b.end, r, error)) return error;
                const int idSize = version == 0 ? 2 : 4;
                const long long from = in.be(idSize), count = in.be(2);
                if (from < 0 || count < 0) return Error::Damaged;
                if (r.end - in.at() < count * idSize) return Error::Damaged;
                if (count > static_cast<long long>(Pieces::kMost)) return Error::TooManyParts;
                std::vector<std::uint32_t> to(static_cast<std::size_t>(count));
                for (std::uint32_t& id : to) id = std::uint32_t(in.be(idSize));
                if (is(r, "dimg")) grids.emplace_back(std::uint32_t(from), std::move(to));
                else if (is(r, "auxl"))
                    for (const std::uint32_t id : to) auxiliaries.emplace_back(std::uint32_t(from), id);
                in.seek(r.end);
            }
        } else if (is(b, "iprp")) {
            in.seek(b.body);
            while (in.at() < b.end) {
                Box c;
                if (!nextBox(in, b.end, c, error)) return error;
                if (is(c, "ipco")) {
                    while (in.at() < c.end) {
                        Box p;
                        if (!nextBox(in, c.end, p, error)) return error;
                        if (properties.size() >= Pieces::kMost) return Error::TooManyParts;
                        Property property;
                        std::memcpy(property.type, p.type, 4);
                        property.at = p.at;
                        property.body = p.body;
                        property.end = p.end;
                        properties.push_back(property);
                        in.seek(p.end);
                    }
                } else if (is(c, "ipma")) {
                    const int v = in.byte();
                    const long long f = in.be(3), count = in.be(4);
                    if (v < 0 || f < 0 || count < 0) return Error::Damaged;
                    if (count > static_cast<long long>(Pieces::kMost)) return Error::TooManyParts;
                    for (long long k = 0; k < count; ++k) {
                        const long long id = in.be(v < 1 ? 2 : 4);
                        const int n = in.byte();
                        if (id < 0 || n < 0) return Error::Damaged;
                        std::vector<int> list;
                        for (int j = 0; j < n; ++j) {
                            const long long a = in.be(f & 1 ? 2 : 1);
                            if (a < 0) return Error::Damaged;
                            list.push_back(int(a & (f & 1 ? 0x7FFF : 0x7F)));
                        }
                        associations.emplace_back(std::uint32_t(id), std::move(list));
                    }
                    if (in.at() > c.end) return Error::Damaged;
                }
                in.seek(c.end);
            }
        }
        if (in.at() > b.end) return Error::Damaged;
        in.seek(b.end);
    }
    if (in.failed()) return Error::Unreadable;
    for (auto& [id, list] : associations)
        if (Item* i = find(id)) i->properties = list;
    for (auto& [id, itemTiles] : grids)
        if (Item* i = find(id)) i->tiles = std::move(itemTiles);
    Item* picture = hasPrimary ? find(primary) : nullptr;
    if (!picture) return Error::Damaged;
    const bool grid = std::memcmp(picture->type, "grid", 4) == 0;
    if (std::memcmp(picture->type, "hvc1", 4) != 0 && std::memcmp(picture->type, "av01", 4) != 0 && !grid)
        return Error::NotAPicture;  // a kind of picture the game does not decode
    if (grid && picture->tiles.empty()) return Error::Damaged;
    if (picture->tiles.size() > Pieces::kMost) return Error::TooManyParts;
    // An item's own property of a type: the first of it among those it is associated with.
    const auto own = [&properties](const Item& item, const char* type) -> const Property* {
        for (const int index : item.properties)
            if (index >= 1 && std::size_t(index) <= properties.size() &&
                std::memcmp(properties[std::size_t(index) - 1].type, type, 4) == 0)
                return &properties[std::size_t(index) - 1];
        return nullptr;
    };
    const auto locationOf = [&locations](std::uint32_t id) -> const Location* {
        const Location* where = nullptr;
        for (const Location& l : locations)
            if (l.id == id) where = &l;
        return where;
    };

    // Its properties in order: the size, then the crop, the turn and the mirroring, each
    // applied to what the ones before made. Like libheif, a picture of two crops, turns or
    // mirrorings is none the game reads.
    long long width = 0, height = 0, codedWidth = 0, codedHeight = 0;
    Turn turn;
    bool sized = false;
    int crops = 0, turns = 0, mirrors = 0;
    for (const int index : picture->properties) {
        if (index < 1 || std::size_t(index) > properties.size()) continue;  // 0 is no property
        const Property& p = properties[std::size_t(index) - 1];
        crops += std::memcmp(p.type, "clap", 4) == 0;
        turns += std::memcmp(p.type, "irot", 4) == 0;
        mirrors += std::memcmp(p.type, "imir", 4) == 0;
        if (crops > 1 || turns > 1 || mirrors > 1) return Error::Damaged;
        in.seek(p.body);
        if (std::memcmp(p.type, "ispe", 4) == 0) {
            if (in.be(4) < 0) return Error::Damaged;
            width = in.be(4);
            height = in.be(4);
            if (width <= 0 || height <= 0) return Error::Damaged;
            codedWidth = width, codedHeight = height;
            sized = true;
        } else if (std::memcmp(p.type, "clap", 4) == 0 && sized) {
            long long v[4];
            for (long long& x : v) x = in.be(4);
            if (v[1] <= 0 || v[3] <= 0 || v[0] < 0 || v[2] < 0) return Error::Damaged;
            // The offsets of its centre from the picture's, as fractions of a pixel.
            const long long hn = in.be(4), hd = in.be(4), vn = in.be(4), vd = in.be(4);
            if (hd <= 0 || vd <= 0 || hn < 0 || vn < 0) return Error::Damaged;
            const long long w = (v[0] + v[1] / 2) / v[1], h = (v[2] + v[3] / 2) / v[3];
            if (w <= 0 || h <= 0 || w > width || h > height || turn.turned()) return Error::Damaged;
            const auto offset = [](long long n, long long d) { return (n > 0x7FFFFFFF ? n - (1ll << 32) : n) / d; };
            s.left = std::clamp(s.left + (width - w) / 2 + offset(hn, hd), s.left, s.left + width - w);
            s.top = std::clamp(s.top + (height - h) / 2 + offset(vn, vd), s.top, s.top + height - h);
            width = w, height = h;
        } else if (std::memcmp(p.type, "irot", 4) == 0 && sized) {
            const int angle = in.byte();
            if (angle < 0) return Error::Damaged;
            turn.rotate(angle & 3);
        } else if (std::memcmp(p.type, "imir", 4) == 0 && sized) {
            const int axis = in.byte();
            if (axis < 0) return Error::Damaged;
            turn.mirror(axis & 1);
        } else if (std::memcmp(p.type, "colr", 4) == 0 && plan.profileBytes == 0) {
            // An ICC profile (rather than a few bytes of coded primaries and transfer).
            char kind[4];
            const long long bytes = p.end - p.body - 4;
            if (in.take(kind, 4) && (std::memcmp(kind, "prof", 4) == 0 || std::memcmp(kind, "rICC", 4) == 0) &&
                bytes <= kMaxProfileBytes)
                plan.profileBytes = bytes;
        }
    }
    if (!sized) return Error::Damaged;
    int rows = 0, columns = 0;
    if (grid) {
        // The grid's own description of the picture it makes, which libheif goes by: its
        // size must be the one its properties give.
        const Location* where = locationOf(picture->id);
        if (!where || where->method > 1 || where->length < 8) return Error::Damaged;
        const std::int64_t from = where->method == 1 ? idatAt : 0, until = where->method == 1 ? idatEnd : in.size();
        if (from < 0 || where->at > until - from - 8) return Error::Damaged;
        in.seek(from + where->at);
        const int version = in.byte(), flags = in.byte();
        rows = in.byte() + 1, columns = in.byte() + 1;
        if (version != 0 || flags < 0 || rows <= 0 || columns <= 0) return Error::Damaged;
        const int size = flags & 1 ? 4 : 2;
        if (where->length < 4 + 2 * size || from + where->at + 4 + 2 * size > until) return Error::Damaged;
        const long long gridWidth = in.be(size), gridHeight = in.be(size);
        // The crop and the turns apply after: compared with the size as coded.
        if (gridWidth != codedWidth || gridHeight != codedHeight) return Error::Damaged;
    }
    if (const Error e = tooCostly(width, height, 4); e != Error::None) return e;
    // The coding, as the codec will decode it: the picture's own decoder configuration, or
    // for a grid each tile's, the costliest of them; each coded picture at the larger of the
    // size its properties give and the size its stream gives itself, which its codec goes by.
    s.chroma = 0, s.bits = 8;
    const auto coding = [&](const Item& item, StreamSize& coded) -> Error {
        if (const Property* size = own(item, "ispe")) {
            in.seek(size->body + 4);
            const long long w = in.be(4), h = in.be(4);
            coded.cover(w, h);
        }
        const bool hevc = std::memcmp(item.type, "hvc1", 4) == 0, av1 = std::memcmp(item.type, "av01", 4) == 0;
        if (!hevc && !av1) return grid ? Error::Damaged : Error::NotAPicture;
        s.av1 = s.av1 || av1;
        const Property* config = own(item, hevc ? "hvcC" : "av1C");
        if (!config) return Error::Damaged;
        // Where its data lies in the file, to read the headers in its stream.
        const Location* data = locationOf(item.id);
        const std::int64_t from = data && data->method == 1 ? idatAt : 0;
        const std::int64_t until = data && data->method == 1 ? idatEnd : in.size();
        const bool placed = data && data->method <= 1 && from >= 0 && data->at < until - from;
        const std::int64_t dataAt = placed ? from + data->at : -1;
        const std::int64_t dataEnd = placed ? dataAt + std::min<long long>(data->length, until - dataAt) : -1;
        in.seek(config->body);
        if (hevc) {
            unsigned char b[23];
            if (config->end - config->body < 23 || !in.take(b, 23)) return Error::Damaged;
            s.chroma = std::max(s.chroma, b[16] & 3);
            s.bits = std::max(s.bits, 8 + std::max(b[17] & 7, b[18] & 7));
            if (!hevcConfigSize(in, config->body, config->end, coded)) return Error::Damaged;
            if (dataAt >= 0 && !hevcDataSize(in, dataAt, dataEnd, coded)) return Error::Damaged;
        } else {
            unsigned char b[4];
            if (config->end - config->body < 4 || !in.take(b, 4)) return Error::Damaged;
            s.bits = std::max(s.bits, b[2] & 0x40 ? (b[2] & 0x20 ? 12 : 10) : 8);
            const bool x = b[2] & 0x08, y = b[2] & 0x04;
            s.chroma = std::max(s.chroma, b[2] & 0x10 ? 0 : x && y ? 1 : x ? 2 : 3);
            if (!av1Size(in, config->body + 4, config->end, coded)) return Error::Damaged;
            if (dataAt >= 0 && !av1Size(in, dataAt, dataEnd, coded)) return Error::Damaged;
        }
        return Error::None;
    };
    StreamSize coded{codedWidth, codedHeight}, tile;
    if (grid) {
        for (const std::uint32_t id : picture->tiles) {
            const Item* t = find(id);
            if (!t) return Error::Damaged;
            if (const Error e = coding(*t, tile); e != Error::None) return e;
        }
    } else if (const Error e = coding(*picture, coded); e != Error::None) {
        return e;
    }
    // The bits it is put together at, where they are more.
    if (const Property* p = own(*picture, "pixi")) {
        in.seek(p->body + 4);
        const int channels = in.byte();
        for (int k = 0; k < channels; ++k) s.bits = std::max(s.bits, std::min(16, in.byte()));
    }
    // An alpha plane: an auxiliary picture of this one whose type says it is its alpha.
    for (const auto& [from, to] : auxiliaries) {
        const Item* aux = to == picture->id ? find(from) : nullptr;
        const Property* type = aux ? own(*aux, "auxC") : nullptr;
        if (!type) continue;
        std::string urn;
        in.seek(type->body + 4);
        if (!in.take(urn, std::min<std::int64_t>(type->end - type->body - 4, 64))) return Error::Damaged;
        s.alpha = s.alpha || alphaType(urn.substr(0, urn.find('\0')));
    }
    if (const Error e = tooCostly(coded.width, coded.height, 4); e != Error::None) return e;
    if (grid)
        if (const Error e = tooCostly(tile.width, tile.height, 4); e != Error::None) return e;
    s.width = width;
    s.height = height;
    s.codedWidth = coded.width, s.codedHeight = coded.height;
    s.tileWidth = tile.width, s.tileHeight = tile.height;
    s.tiles = (long long)picture->tiles.size();
    s.orientation = turn.orientation();
    s.byTiles = grid && tiledGrid(in, codedWidth, codedHeight, rows, columns, *picture, items, properties, locations, s, tiles);
    // libheif's copy of the colour profile, and the decoder's.
    if (const Error e = tooCostlyBytes(width, height, heifCost(s, in.size()) + 2 * plan.profileBytes); e != Error::None)
        return e;
    plan.raw = {int(width), int(height)};
    plan.pieces.add(0, in.size());
    plan.work = std::int64_t(width) * height;
    return Error::None;
}

Error checkHeif(Reader& in, Plan& plan) {
    HeifShape shape;
    return walkHeif(in, plan, shape);
}

}  // namespace loader
