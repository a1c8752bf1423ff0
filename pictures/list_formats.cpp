// tavelo-formats: prints the formats' words from their table, for what the build makes of
// them (the desktop entry's media types, the documents' list of formats).
//
//   tavelo-formats --media-types   image/bmp;image/jpeg;...;  as a desktop entry lists them
//   tavelo-formats --names         BMP, JPEG, GIF, ... and JPEG XL
#include "pictures/formats.h"

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace {

std::string mediaTypes() {
    std::string out;
    for (const loader::FormatEntry& f : loader::formats()) out.append(f.mediaTypes).append(";");
    return out;
}

std::string names() {
    std::vector<std::string_view> all;
    for (const loader::FormatEntry& f : loader::formats())
        for (const std::string_view name : f.names)
            if (!name.empty()) all.push_back(name);
    std::string out;
    for (std::size_t k = 0; k < all.size(); ++k) {
        if (k > 0) out += k + 1 == all.size() ? " and " : ", ";
        out += all[k];
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string_view what = argc == 2 ? argv[1] : "";
    if (what == "--media-types") {
        std::puts(mediaTypes().c_str());
    } else if (what == "--names") {
        std::puts(names().c_str());
    } else {
        std::fputs("usage: tavelo-formats --media-types | --names\n", stderr);
        return 2;
    }
    return 0;
}
