// Small pictures in each format the game opens, made from scratch, to start the picture
// fuzzer from and to check the loader against. Each one takes a different road through a
// decoder: bit depths, palettes, compression, interlacing, frames, rotation, downscaling.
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

}  // namespace seeds
