// Colour spaces as files carry them: the work of a conversion, and a JPEG's profile put
// together from its chunks. The conversion itself is in colour_convert.cpp.
#include "pictures/colour.h"

#include <algorithm>
#include <cstring>

namespace loader {

std::int64_t colourWork(Size held, long long profileBytes) {
    // The width is widened to 64 bits before the product, so a large picture cannot overflow int;
    // a negative profile size counts as 0.
    return std::int64_t(held.width) * held.height + std::max(0ll, profileBytes);
}

namespace {
constexpr unsigned char kIccMark[12] = {'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0};
}

bool JpegProfile::isChunk(const unsigned char* body, std::size_t n) {
    // The length is tested first: it keeps memcmp and add()'s reads of bytes 12 and 13 in bounds,
    // and n - 14 from wrapping.
    return n >= 14 && std::memcmp(body, kIccMark, sizeof kIccMark) == 0;
}

void JpegProfile::add(const unsigned char* body, std::size_t n) {
    if (!isChunk(body, n)) return;
    const int number = body[12], count = body[13];
    // A count_ of 0 means no chunk came before; once set, broken_ stays set.
    if (count == 0 || number == 0 || number > count || (count_ != 0 && count != count_)) broken_ = true;
    count_ = count;
    for (const Chunk& c : chunks_)
        if (c.number == number) broken_ = true;
    chunks_.push_back({number, body + 14, n - 14});
}

std::vector<unsigned char> JpegProfile::profile() const {
    std::vector<unsigned char> whole;
    // With numbers unrepeated and within 1 to count_, an equal tally means none is missing, so the
    // find_if below always succeeds: 3, 1, 2 of 3 are joined as 1, 2, 3.
    if (broken_ || chunks_.empty() || int(chunks_.size()) != count_) return whole;
    std::size_t bytes = 0;
    for (const Chunk& c : chunks_) bytes += c.n;
    if (bytes > std::size_t(kMaxProfileBytes)) return whole;
    whole.reserve(bytes);
    for (int k = 1; k <= count_; ++k) {
        const auto c = std::find_if(chunks_.begin(), chunks_.end(), [k](const Chunk& x) { return x.number == k; });
        whole.insert(whole.end(), c->data, c->data + c->n);
    }
    return whole;
}

}  // namespace loader
