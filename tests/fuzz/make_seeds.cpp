// Writes the seed pictures into a folder, one file each, for the fuzzer's corpus.
#include "seeds.h"

#include <QCoreApplication>

#include <cstdio>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);  // finds the JPEG writer plugin
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    int written = 0;
    std::vector<seeds::Seed> every = seeds::all();
    // hostile() hands over a list of its own, so its seeds can be moved out of it. The three lists
    // end up in one, and every seed goes through the same checks below.
    for (seeds::Seed& s : seeds::hostile()) every.push_back(std::move(s));
    for (const seeds::Seed& s : seeds::photos()) every.push_back(s);
    for (const seeds::Seed& s : every) {
        // The seed writers answer a failed encoding with empty bytes. Stopping with a nonzero
        // status keeps a missing layout from passing unnoticed as an empty file.
        if (s.bytes.empty()) {
            std::fprintf(stderr, "could not make %s\n", s.name.c_str());
            return 1;
        }
        std::ofstream out(folder + "/" + s.name, std::ios::binary);
        out.write(s.bytes.data(), static_cast<std::streamsize>(s.bytes.size()));
        if (!out) {
            std::fprintf(stderr, "could not write %s/%s\n", folder.c_str(), s.name.c_str());
            return 1;
        }
        ++written;
    }
    std::printf("%d seed pictures in %s\n", written, folder.c_str());
    return 0;
}
