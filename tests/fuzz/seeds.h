// Small pictures in each format the game opens, made from scratch, to start the picture
// fuzzer from and to check the loader against. Each one takes a different road through a
// decoder: bit depths, palettes, compression, interlacing, frames, rotation, downscaling,
// several scans, and segments and chunks the loader skips.
#pragma once

#include <string>
#include <vector>

namespace seeds {

struct Seed {
    std::string name;   // also its file name in a seed folder, extension included
    std::string bytes;
    int width;          // the size the game must report for it, upright
    int height;
};

std::vector<Seed> all();

// Photos (HEIC, AVIF, WebP, TIFF, JPEG XL) made by the encoders Debian ships, those of them
// that are installed.
std::vector<Seed> photos();

// Files built to freeze the loader or eat its memory, and files cut short: each must be
// refused quickly. Their sizes mean nothing.
std::vector<Seed> hostile();

}  // namespace seeds
