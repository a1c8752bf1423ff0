// What the picture decoder promises for any bytes at all: a picture within the game's
// limits, or a reason the bytes cannot be one. The fuzzer and the regression test hold
// every result to it.
#pragma once

#include "pictures/budget.h"
#include "pictures/decode.h"
#include "pictures/formats/png_rows.h"
#include "pictures/shrink.h"

#include <algorithm>
#include <new>
#include <string>

namespace contract {

// Empty when `d` is a fair answer to decoding `bytes`; otherwise what is wrong with it.
inline std::string broken(const std::string& bytes, const loader::Decoded& d) {
    using loader::Error;
    if (bytes.empty() && d.error != Error::Empty) return "no bytes, yet not reported empty";
    if (d.ok()) {
        const long long w = d.full.width, h = d.full.height;
        if (w <= 0 || h <= 0) return "a picture with no area";
        if (w * h > loader::kMaxPicturePixels) return "a picture with more pixels than the game allows";
        if (d.held.size.empty()) return "a picture without pixels";
        if (d.held.pixels.size() != std::size_t(d.held.size.width) * std::size_t(d.held.size.height))
            return "fewer or more pixels than the held size has";
        if (d.held.size.width > loader::kHeldMaxSide || d.held.size.height > loader::kHeldMaxSide)
            return "pixels held larger than the game holds any picture";
        if (!(d.held.size == loader::heldSize(d.full))) return "pixels held at another size than the picture's own";
        // Premultiplied: no colour brighter than its alpha allows.
        const bool sound = std::all_of(d.held.pixels.begin(), d.held.pixels.end(), [](std::uint32_t p) {
            const std::uint32_t a = p >> 24;
            return (p >> 16 & 0xFF) <= a && (p >> 8 & 0xFF) <= a && (p & 0xFF) <= a;
        });
        if (!sound) return "a colour brighter than its alpha";
        return {};
    }
    if (!d.held.pixels.empty()) return "an error that still carries pixels";
    switch (d.error) {
    case Error::Empty:
    case Error::TooBig:
    case Error::TooManyPixels:
    case Error::TooManyParts:
    case Error::NotAPicture:
    case Error::Damaged:
        break;
    default:
        return "an error only a file can have, for bytes in memory";
    }
    return {};
}

// Empty unless `bytes` are a PNG that the decoder's own rows and libpng's decode to
// different answers or different pixels; else where they part.
inline std::string pngRowsDiffer(const std::string& bytes) {
    using loader::Error;
    if (bytes.compare(0, 4, "\x89PNG") != 0) return {};
    loader::MemorySource source(bytes.data(), std::int64_t(bytes.size()));
    loader::Plan plan;
    if (loader::check(source, plan) != Error::None || plan.format->id != "png") return {};
    loader::PiecesSource data(source, plan.pieces);
    const auto decoded = [&](loader::png::Rows rows, loader::Pixels& out) {
        try {
            return loader::png::decodeWith(data, plan, plan.raw, out, rows);
        } catch (const std::bad_alloc&) {
            out = {};
            return Error::TooManyPixels;
        }
    };
    loader::Pixels theirs, ours;
    const Error a = decoded(loader::png::Rows::Libpng, theirs), b = decoded(loader::png::Rows::Own, ours);
    if (a != b) return "PNG rows: libpng answers " + std::to_string(int(a)) + ", ours " + std::to_string(int(b));
    if (a == Error::None && theirs.image.pixels != ours.image.pixels) return "PNG rows: other pixels than libpng's";
    // And shrunk as they come, as the game holds them.
    if (a == Error::None && !(loader::heldSize(plan.raw) == plan.raw)) {
        loader::Pixels held;
        if (loader::png::decodeWith(data, plan, loader::heldSize(plan.raw), held, loader::png::Rows::Own) != Error::None)
            return "PNG rows: shrunk as they come, not decoded";
        if (held.image.pixels != loader::shrunk(std::move(theirs.image), loader::heldSize(plan.raw)).pixels)
            return "PNG rows: shrunk as they come, other pixels than libpng's shrunk";
    }
    return {};
}

}  // namespace contract
