// Turning the held pixels into sRGB with Little CMS, in a context of its own whose memory
// is counted and capped: a profile that wants more than kColourBytes is ignored like a
// damaged one. Little CMS needs nothing but memory here: the profiles come from memory and
// the pixels are converted where they lie. (Making a profile, it notes the time with
// gmtime(), whose first call in the C library looks for /etc/localtime: refused by the
// decoder's filter, it goes on in UTC, which is all a profile's date needs.)
#include "pictures/colour.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <lcms2.h>
#include <lcms2_plugin.h>

namespace loader {

namespace {

// ---- memory, counted ------------------------------------------------------------------
// Each block carries its size ahead of it, so that freeing and growing it are counted too.
struct Budget {
    long long used = 0;
};
Budget* budget = nullptr;  // the conversion under way; one at a time

constexpr std::size_t kHeader = 16;  // keeps the blocks aligned as malloc's are

void* counted(void* block, std::size_t size) {
    if (!block) return nullptr;
    *static_cast<std::size_t*>(block) = size;
    budget->used += (long long)size;
    return static_cast<char*>(block) + kHeader;
}

std::size_t sizeOf(void* p) { return *reinterpret_cast<std::size_t*>(static_cast<char*>(p) - kHeader); }

void* allocate(cmsContext, cmsUInt32Number size) {
    if (!budget || (long long)size > kColourBytes - budget->used) return nullptr;
    return counted(std::malloc(kHeader + size), size);
}

void release(cmsContext, void* p) {
    if (!p) return;
    budget->used -= (long long)sizeOf(p);
    std::free(static_cast<char*>(p) - kHeader);
}

void* reallocate(cmsContext context, void* p, cmsUInt32Number size) {
    if (!p) return allocate(context, size);
    const std::size_t old = sizeOf(p);
    if ((long long)size - (long long)old > kColourBytes - budget->used) return nullptr;
    void* grown = std::realloc(static_cast<char*>(p) - kHeader, kHeader + size);
    if (!grown) return nullptr;
    budget->used -= (long long)old;
    return counted(grown, size);
}

cmsPluginMemHandler countedMemory() {
    cmsPluginMemHandler m{};
    m.base.Magic = cmsPluginMagicNumber;
    m.base.ExpectedVersion = 2060;  // the memory plugin as it has been since 2.6
    m.base.Type = cmsPluginMemHandlerSig;
    m.MallocPtr = allocate;
    m.FreePtr = release;
    m.ReallocPtr = reallocate;
    return m;
}

struct Context {
    Budget counted;
    cmsContext id = nullptr;
    Context() {
        budget = &counted;
        static cmsPluginMemHandler memory = countedMemory();
        id = cmsCreateContext(&memory, nullptr);
        if (id) cmsSetLogErrorHandlerTHR(id, nullptr);
    }
    ~Context() {
        if (id) cmsDeleteContext(id);
        budget = nullptr;
    }
};

struct ProfileCloser {
    void operator()(void* p) const { cmsCloseProfile(p); }
};
using Profile = std::unique_ptr<void, ProfileCloser>;
struct TransformDeleter {
    void operator()(void* t) const { cmsDeleteTransform(t); }
};
using Transform = std::unique_ptr<void, TransformDeleter>;

// ---- profiles from H.273 code points -----------------------------------------------------

struct Primaries {
    int code;
    double rx, ry, gx, gy, bx, by, wx, wy;
};
constexpr double kD65x = 0.3127, kD65y = 0.3290;
constexpr Primaries kPrimaries[] = {
    {4, 0.67, 0.33, 0.21, 0.71, 0.14, 0.08, 0.310, 0.316},              // BT.470 M
    {5, 0.64, 0.33, 0.29, 0.60, 0.15, 0.06, kD65x, kD65y},              // BT.601, 625 lines
    {6, 0.630, 0.340, 0.310, 0.595, 0.155, 0.070, kD65x, kD65y},        // BT.601, 525 lines
    {7, 0.630, 0.340, 0.310, 0.595, 0.155, 0.070, kD65x, kD65y},        // SMPTE 240M
    {8, 0.681, 0.319, 0.243, 0.692, 0.145, 0.049, 0.310, 0.316},        // generic film
    {9, 0.708, 0.292, 0.170, 0.797, 0.131, 0.046, kD65x, kD65y},        // BT.2020
    {11, 0.680, 0.320, 0.265, 0.690, 0.150, 0.060, 0.314, 0.351},       // DCI-P3
    {12, 0.680, 0.320, 0.265, 0.690, 0.150, 0.060, kD65x, kD65y},       // Display P3
    {22, 0.630, 0.340, 0.295, 0.605, 0.155, 0.077, kD65x, kD65y},       // EBU 3213
};

// The curve from coded values to light of an H.273 transfer, as Little CMS's parametric
// curve of type 4, Y = (aX + b)^g from X = d on and cX below (type 1 where it is a power
// alone); false for sRGB's own and for one not known, which are taken as sRGB's.
bool transferCurve(int transfer, int& type, double params[5]) {
    switch (transfer) {
    case 1: case 6: case 14: case 15:  // BT.709's and BT.601's, inverted
        type = 4;
        params[0] = 1 / 0.45, params[1] = 1 / 1.099, params[2] = 0.099 / 1.099, params[3] = 1 / 4.5, params[4] = 0.081;
        return true;
    case 4: type = 1, params[0] = 2.2; return true;
    case 5: type = 1, params[0] = 2.8; return true;
    case 8: type = 1, params[0] = 1.0; return true;  // linear
    default: return false;
    }
}

constexpr Primaries kSrgbPrimaries{1, 0.64, 0.33, 0.30, 0.60, 0.15, 0.06, kD65x, kD65y};

// A profile of primaries (sRGB's where null) and a curve of Little CMS's parametric type
// (sRGB's where `type` is 0).
Profile described(cmsContext context, const Primaries* p, int type, const double* params) {
    static constexpr double kSrgbCurve[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
    if (!p) p = &kSrgbPrimaries;
    cmsToneCurve* tone = type == 0 ? cmsBuildParametricToneCurve(context, 4, kSrgbCurve)
                                   : cmsBuildParametricToneCurve(context, type, params);
    if (!tone) return nullptr;
    const cmsCIExyY white{p->wx, p->wy, 1};
    const cmsCIExyYTRIPLE rgb{{p->rx, p->ry, 1}, {p->gx, p->gy, 1}, {p->bx, p->by, 1}};
    cmsToneCurve* curves[3] = {tone, tone, tone};
    Profile made(cmsCreateRGBProfileTHR(context, &white, &rgb, curves));
    cmsFreeToneCurve(tone);
    return made;
}

// A profile for the primaries and transfer, or none where both are sRGB's (or not known).
// A picture coded for HDR (PQ, HLG), whose pixels the 8-bit decode has not brought into a
// display's range, is shown as sRGB.
Profile fromCodes(cmsContext context, int primaries, int transfer) {
    const Primaries* p = nullptr;
    for (const Primaries& k : kPrimaries)
        if (k.code == primaries) p = &k;
    if (transfer == 16 || transfer == 18) return nullptr;  // PQ, HLG
    int type = 0;
    double params[5] = {};
    const bool curve = transferCurve(transfer, type, params);
    if (!p && !curve) return nullptr;
    return described(context, p, curve ? type : 0, params);
}

// A profile for a PNG's own words, its gamma and chromaticities, or none where they say
// sRGB: a gamma of 1/2.2 (as many programs write for sRGB) with no chromaticities or with
// sRGB's is taken as sRGB's curve.
Profile fromPng(cmsContext context, const ColourSpace& space) {
    const double* c = space.chromaticities;
    const bool primaries = c[0] > 0 && c[1] > 0;
    const Primaries given{0, c[2], c[3], c[4], c[5], c[6], c[7], c[0], c[1]};
    const double srgb[8] = {kD65x, kD65y, 0.64, 0.33, 0.30, 0.60, 0.15, 0.06};
    bool likeSrgb = !primaries;
    if (primaries) {
        likeSrgb = true;
        for (int k = 0; k < 8; ++k) likeSrgb = likeSrgb && std::abs(c[k] - srgb[k]) < 0.01;
        for (int k = 2; k < 8; k += 2)
            if (c[k + 1] <= 0 || c[k] < 0) return nullptr;  // no primaries at all
    }
    const bool curve = space.gamma > 0 && !(likeSrgb && std::abs(space.gamma * 2.2 - 1) < 0.01);
    if (!curve && likeSrgb) return nullptr;
    const double power = curve ? 1 / space.gamma : 0;
    if (curve && (power < 0.5 || power > 5)) return nullptr;  // no display's
    return described(context, likeSrgb ? nullptr : &given, curve ? 1 : 0, &power);
}

// An embedded profile that can describe the held pixels: of RGB, and of a device or a
// colour space (not a link between two, nor an abstract or named one).
Profile fromIcc(cmsContext context, const std::vector<unsigned char>& icc) {
    if (icc.size() < 132 || (long long)icc.size() > kMaxProfileBytes) return nullptr;
    Profile p(cmsOpenProfileFromMemTHR(context, icc.data(), cmsUInt32Number(icc.size())));
    if (!p || cmsGetColorSpace(p.get()) != cmsSigRgbData) return nullptr;
    switch (cmsGetDeviceClass(p.get())) {
    case cmsSigInputClass:
    case cmsSigDisplayClass:
    case cmsSigOutputClass:
    case cmsSigColorSpaceClass: return p;
    default: return nullptr;
    }
}

// ---- profiles of curves and a matrix ----------------------------------------------------
// Almost every photo's profile, and every one made from coded primaries, is three curves
// and a matrix: a colour's light is the sum of what each of its channels gives through its
// curve and its column of the matrix. Little CMS works out each channel's share of the
// light in sRGB's primaries for each of its 256 values, and sRGB's curve; the pixels then
// take three sums and three looks into a table each, several times faster than Little
// CMS's own way with 8-bit pixels, which goes through its formats for every pixel.
class Shares {
public:
    bool make(cmsContext context, cmsHPROFILE from, cmsHPROFILE srgb);
    void apply(Image& image) const;
    // Whether the profile is sRGB in all but name (as many photos' are): every level of each
    // channel alone, and of grey, comes out within a level of itself.
    bool sameAsSrgb() const;

private:
    unsigned converted(unsigned r, unsigned g, unsigned b, int k) const {
        return encoded_[std::clamp(share_[0][r][k] + share_[1][g][k] + share_[2][b][k], 0, kOne)][k];
    }

    static constexpr int kOne = 1 << 12;  // light, from none to sRGB's white
    // Channel, value: the red, green and blue light it gives (and a fourth of nothing), so
    // that a pixel's light is three sums of four.
    alignas(16) std::int32_t share_[3][256][4] = {};
    std::uint8_t encoded_[kOne + 1][4] = {};  // light to sRGB's coded red, green and blue
};

bool Shares::make(cmsContext context, cmsHPROFILE from, cmsHPROFILE srgb) {
    // Curves and a matrix, and no table that Little CMS would take over them.
    if (!cmsIsMatrixShaper(from) || cmsIsCLUT(from, INTENT_PERCEPTUAL, LCMS_USED_AS_INPUT)) return false;
    Profile xyz(cmsCreateXYZProfileTHR(context));
    if (!xyz) return false;
    constexpr cmsUInt32Number kExact = cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE;
    Transform toLight(cmsCreateTransformTHR(context, from, TYPE_RGB_DBL, xyz.get(), TYPE_XYZ_DBL, INTENT_PERCEPTUAL, kExact));
    Transform srgbLight(cmsCreateTransformTHR(context, srgb, TYPE_RGB_DBL, xyz.get(), TYPE_XYZ_DBL, INTENT_PERCEPTUAL, kExact));
    Transform toSrgb(cmsCreateTransformTHR(context, xyz.get(), TYPE_XYZ_DBL, srgb, TYPE_RGB_DBL, INTENT_PERCEPTUAL, kExact));
    if (!toLight || !srgbLight || !toSrgb) return false;
    // sRGB's primaries as light, a column each, and the matrix back from light to them.
    double primaries[3][3];
    const double units[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    cmsDoTransform(srgbLight.get(), units, primaries, 3);
    const cmsMAT3 columns{{{primaries[0][0], primaries[1][0], primaries[2][0]},
                           {primaries[0][1], primaries[1][1], primaries[2][1]},
                           {primaries[0][2], primaries[1][2], primaries[2][2]}}};
    cmsMAT3 back;
    if (!_cmsMAT3inverse(&columns, &back)) return false;
    // Each channel's value alone, the others none: its share, less two thirds of black's
    // light (black's counted once in the sum of three, not three times).
    double ramp[3][256][3] = {}, light[3][256][3], black[3], none[3] = {0, 0, 0};
    for (int c = 0; c < 3; ++c)
        for (int v = 0; v < 256; ++v) ramp[c][v][c] = v / 255.0;
    cmsDoTransform(toLight.get(), ramp, light, 3 * 256);
    cmsDoTransform(toLight.get(), none, black, 1);
    for (int c = 0; c < 3; ++c) {
        for (int v = 0; v < 256; ++v) {
            const cmsVEC3 x{{light[c][v][0] - 2 * black[0] / 3, light[c][v][1] - 2 * black[1] / 3, light[c][v][2] - 2 * black[2] / 3}};
            cmsVEC3 rgb;
            _cmsMAT3eval(&rgb, &back, &x);
            for (int k = 0; k < 3; ++k) share_[c][v][k] = std::int32_t(std::lround(rgb.n[k] * kOne));
            share_[c][v][3] = 0;
        }
    }
    // sRGB's curve: grey light of each level, as sRGB codes it.
    // Its curve, at 1025 levels of grey light and in a straight line between them (the curve
    // bends the most near black, where it is a straight line itself): a small part of a level
    // off at the most.
    constexpr int kLevels = 1024;
    double grey[kLevels + 1][3], coded[kLevels + 1][3];
    for (int i = 0; i <= kLevels; ++i)
        for (int k = 0; k < 3; ++k) grey[i][k] = (primaries[0][k] + primaries[1][k] + primaries[2][k]) * i / kLevels;
    cmsDoTransform(toSrgb.get(), grey, coded, kLevels + 1);
    for (int i = 0; i <= kOne; ++i) {
        const int at = i * kLevels / kOne, next = std::min(at + 1, kLevels);
        const double f = double(i * kLevels % kOne) / kOne;
        for (int k = 0; k < 3; ++k) {
            const double v = coded[at][k] + (coded[next][k] - coded[at][k]) * f;
            encoded_[i][k] = std::uint8_t(std::clamp(std::lround(v * 255), 0l, 255l));
        }
    }
    return true;
}

bool Shares::sameAsSrgb() const {
    for (unsigned v = 0; v < 256; ++v) {
        const unsigned colours[4][3] = {{v, 0, 0}, {0, v, 0}, {0, 0, v}, {v, v, v}};
        for (const auto& c : colours)
            for (int k = 0; k < 3; ++k)
                if (std::abs(int(converted(c[0], c[1], c[2], k)) - int(c[k])) > 1) return false;
    }
    return true;
}

void Shares::apply(Image& image) const {
#if defined(__SSE2__)
    const __m128i none = _mm_setzero_si128(), all = _mm_set1_epi16(kOne);
#endif
    for (std::uint32_t& p : image.pixels) {
        const unsigned r = p >> 16 & 0xFF, g = p >> 8 & 0xFF, b = p & 0xFF;
        std::int32_t light[4];
#if defined(__SSE2__)
        const auto share = [this](int c, unsigned v) { return _mm_load_si128(reinterpret_cast<const __m128i*>(share_[c][v])); };
        const __m128i sum = _mm_add_epi32(_mm_add_epi32(share(0, r), share(1, g)), share(2, b));
        // To sixteen bits, and within none and all the light there is.
        const __m128i within = _mm_min_epi16(_mm_max_epi16(_mm_packs_epi32(sum, sum), none), all);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(light), _mm_unpacklo_epi16(within, none));
#else
        for (int k = 0; k < 3; ++k) light[k] = std::clamp(share_[0][r][k] + share_[1][g][k] + share_[2][b][k], 0, kOne);
#endif
        p = (p & 0xFF000000u) | std::uint32_t(encoded_[light[0]][0]) << 16 | std::uint32_t(encoded_[light[1]][1]) << 8 |
            encoded_[light[2]][2];
    }
}

// A colour is converted as itself, not premultiplied by its alpha: where some pixel is not
// opaque, the colours are divided by their alphas first and multiplied again after.
// (Little CMS's own premultiplied 8-bit formats leave the colours divided.)
bool straighten(Image& image) {
    bool clear = false;
    for (std::uint32_t& p : image.pixels) {
        const unsigned a = p >> 24;
        if (a == 255) continue;
        clear = true;
        if (a == 0) continue;
        const auto divided = [a](unsigned c) { return std::min(255u, (c * 255 + a / 2) / a); };
        p = a << 24 | divided(p >> 16 & 0xFF) << 16 | divided(p >> 8 & 0xFF) << 8 | divided(p & 0xFF);
    }
    return clear;
}

void premultiply(Image& image) {
    for (std::uint32_t& p : image.pixels)
        if (p < 0xFF000000u) p = premultiplied(p >> 16 & 0xFF, p >> 8 & 0xFF, p & 0xFF, p >> 24);
}

}  // namespace

bool toSrgb(Image& image, const ColourSpace& space) {
    if (image.size.empty() || (space.icc.empty() && !space.fromPng() && space.primaries == h273::kUnspecified &&
                               space.transfer == h273::kUnspecified))
        return false;
    Context context;
    if (!context.id) return false;
    Profile from = !space.icc.empty()   ? fromIcc(context.id, space.icc)
                   : space.fromPng()    ? fromPng(context.id, space)
                                        : fromCodes(context.id, space.primaries, space.transfer);
    if (!from) return false;
    Profile srgb(cmsCreate_sRGBProfileTHR(context.id));
    if (!srgb) return false;
    const auto shares = std::make_unique<Shares>();
    Transform t;
    if (!shares->make(context.id, from.get(), srgb.get())) {
        // Tables of their own: Little CMS converts every pixel, in memory blue, green, red
        // and alpha (0xAARRGGBB), alpha left where it lies.
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
        constexpr cmsUInt32Number kFormat = TYPE_BGRA_8;
#else
        constexpr cmsUInt32Number kFormat = TYPE_ARGB_8;
#endif
        t.reset(cmsCreateTransformTHR(context.id, from.get(), kFormat, srgb.get(), kFormat, INTENT_PERCEPTUAL, 0));
        if (!t) return false;
    } else if (shares->sameAsSrgb()) {
        return false;  // left as it is, to the level
    }
    const bool clear = straighten(image);
    if (t) cmsDoTransform(t.get(), image.pixels.data(), image.pixels.data(), cmsUInt32Number(image.pixels.size()));
    else shares->apply(image);
    if (clear) premultiply(image);
    return true;
}

}  // namespace loader
