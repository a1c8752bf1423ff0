// Colour profiles: a photo whose file says its colours are Adobe RGB or Display P3 is shown
// in sRGB, in every format that carries a profile, as Little CMS converts the same colours;
// a profile that is damaged, too large or of no use for a colour picture is ignored and the
// picture shown as stored, never refused; so is one that is sRGB's own. The profiles are made here with Little CMS, the
// files by the test's own writers around the codecs' encoders (cjxl for JPEG XL), and each
// photo is decoded by the game's confined decoding processes.
#include "decode_apart.h"
#include "picture_files.h"

#include "pictures/client/decoder.h"
#include "pictures/decode.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <array>
#include <cstdlib>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <lcms2.h>
#include <libheif/heif.h>
#include <tiffio.h>
#include <webp/encode.h>

using loader::Error;
Q_DECLARE_METATYPE(loader::Error)
namespace pf = picture_files;

namespace {

// ---- the picture: 32 flat patches of 32 x 32, saturated, pale, dark and grey -------------
constexpr int kPatch = 32, kAcross = 8, kDown = 4;
constexpr std::array<std::array<int, 3>, kAcross * kDown> kColours = {{
    {255, 0, 0},     {0, 255, 0},     {0, 0, 255},    {255, 255, 0},   {0, 255, 255},   {255, 0, 255},
    {255, 255, 255}, {0, 0, 0},       {128, 0, 0},    {0, 128, 0},     {0, 0, 128},     {128, 128, 0},
    {0, 128, 128},   {128, 0, 128},   {128, 128, 128}, {64, 64, 64},   {192, 64, 32},   {32, 192, 64},
    {64, 32, 192},   {230, 180, 150}, {90, 140, 200}, {200, 90, 140},  {140, 200, 90},  {192, 192, 192},
    {250, 10, 120},  {10, 120, 250},  {120, 250, 10}, {255, 128, 0},   {128, 255, 0},   {0, 128, 255},
    {60, 30, 10},    {245, 245, 220},
}};

QImage patches();

// A picture as the game holds its pixels.
loader::Image held(const QImage& image) {
    const QImage premultiplied = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    loader::Image out;
    out.allocate({image.width(), image.height()});
    for (int y = 0; y < image.height(); ++y)
        std::copy_n(reinterpret_cast<const std::uint32_t*>(premultiplied.constScanLine(y)), image.width(), out.row(y));
    return out;
}

QImage patches() {
    QImage image(kAcross * kPatch, kDown * kPatch, QImage::Format_RGB32);
    for (int k = 0; k < kAcross * kDown; ++k) {
        const auto& c = kColours[std::size_t(k)];
        for (int y = 0; y < kPatch; ++y)
            for (int x = 0; x < kPatch; ++x)
                image.setPixel(k % kAcross * kPatch + x, k / kAcross * kPatch + y, qRgb(c[0], c[1], c[2]));
    }
    return image;
}

// The picture of a row: the patches, or ramps through the levels of every channel (opaque,
// or with alpha running from clear to opaque across it).
QImage picture(const QString& name) {
    if (name == "patches") return patches();
    QImage image(kAcross * kPatch, kDown * kPatch, QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgba(x, (2 * y + x / 2) % 256, (x + 3 * y) % 256, name == "ramps" ? 255 : x));
    return image;
}

// ---- profiles, made by Little CMS ------------------------------------------------------
QByteArray saved(cmsHPROFILE profile) {
    cmsUInt32Number n = 0;
    QByteArray bytes;
    if (profile && cmsSaveProfileToMem(profile, nullptr, &n)) {
        bytes.resize(qsizetype(n));
        cmsSaveProfileToMem(profile, bytes.data(), &n);
    }
    if (profile) cmsCloseProfile(profile);
    return bytes;
}

QByteArray rgbProfile(const cmsCIExyYTRIPLE& primaries, cmsToneCurve* curve) {
    const cmsCIExyY d65{0.3127, 0.3290, 1};
    cmsToneCurve* curves[3] = {curve, curve, curve};
    const QByteArray bytes = saved(cmsCreateRGBProfile(&d65, &primaries, curves));
    cmsFreeToneCurve(curve);
    return bytes;
}

// Adobe RGB (1998): its primaries, D65, and a power of 563/256.
QByteArray adobeRgb() {
    return rgbProfile({{0.64, 0.33, 1}, {0.21, 0.71, 1}, {0.15, 0.06, 1}}, cmsBuildGamma(nullptr, 563.0 / 256));
}

// Display P3: the P3 primaries, D65, and sRGB's curve.
QByteArray displayP3() {
    const double srgb[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
    return rgbProfile({{0.680, 0.320, 1}, {0.265, 0.690, 1}, {0.150, 0.060, 1}}, cmsBuildParametricToneCurve(nullptr, 4, srgb));
}

// A profile of a table, as cameras' profiles are: the colours of `source` sampled on a grid
// of 17 steps a side, as Lab. Alone, or put into `into` beside its curves and matrix (where
// Little CMS takes the table).
int sampled(const cmsUInt16Number in[], cmsUInt16Number out[], void* toLab) {
    cmsDoTransform(static_cast<cmsHTRANSFORM>(toLab), in, out, 1);
    return 1;
}

QByteArray tableOf(const QByteArray& source, const QByteArray& into = {}) {
    cmsHPROFILE from = cmsOpenProfileFromMem(source.constData(), cmsUInt32Number(source.size()));
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    cmsHTRANSFORM toLab = cmsCreateTransform(from, TYPE_RGB_16, lab, TYPE_Lab_16, INTENT_PERCEPTUAL, 0);
    cmsStage* grid = cmsStageAllocCLut16bit(nullptr, 17, 3, 3, nullptr);
    cmsStageSampleCLut16bit(grid, sampled, toLab, 0);
    cmsPipeline* table = cmsPipelineAlloc(nullptr, 3, 3);
    // Curves either side of the grid, as the format wants them: none that change anything.
    cmsPipelineInsertStage(table, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, nullptr));
    cmsPipelineInsertStage(table, cmsAT_END, grid);
    cmsPipelineInsertStage(table, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, nullptr));
    cmsHPROFILE profile = into.isEmpty() ? cmsCreateProfilePlaceholder(nullptr)
                                         : cmsOpenProfileFromMem(into.constData(), cmsUInt32Number(into.size()));
    if (into.isEmpty()) {
        cmsSetProfileVersion(profile, 4.3);
        cmsSetDeviceClass(profile, cmsSigDisplayClass);
        cmsSetColorSpace(profile, cmsSigRgbData);
        cmsWriteTag(profile, cmsSigMediaWhitePointTag, cmsD50_XYZ());
    }
    cmsSetPCS(profile, cmsSigLabData);
    cmsWriteTag(profile, cmsSigAToB0Tag, table);
    cmsPipelineFree(table);
    cmsDeleteTransform(toLab);
    cmsCloseProfile(lab);
    cmsCloseProfile(from);
    return saved(profile);
}

QByteArray greyProfile() {
    cmsToneCurve* curve = cmsBuildGamma(nullptr, 2.2);
    const QByteArray bytes = saved(cmsCreateGrayProfile(cmsD50_xyY(), curve));
    cmsFreeToneCurve(curve);
    return bytes;
}

// The ways a profile leaves the picture as stored: damaged, too large, not for a colour
// picture, or sRGB's own.
QByteArray unusable(const QString& how) {
    QByteArray p = adobeRgb();
    if (how == "cut short") return p.left(200);
    if (how == "every tag past its end") {
        const int tags = uchar(p[128]) << 24 | uchar(p[129]) << 16 | uchar(p[130]) << 8 | uchar(p[131]);
        for (int k = 0; k < tags; ++k) p.replace(132 + 12 * k + 4, 4, pf::be(0x7FFFFF00u, 4));
        return p;
    }
    if (how == "not a profile") {
        QRandomGenerator random(28);
        QByteArray noise(600, '\0');
        for (char& c : noise) c = char(random.bounded(256));
        return noise;
    }
    if (how == "grey") return greyProfile();
    if (how == "sRGB's own") return saved(cmsCreate_sRGBProfile());
    if (how == "too large") {
        // A working profile, padded past the largest taken, its size saying so.
        const qsizetype size = 4 * 1024 * 1024 + 4096;
        p += QByteArray(size - p.size(), '\0');
        p.replace(0, 4, pf::be(quint32(size), 4));
        return p;
    }
    return {};
}

// ---- the files, with their profiles put in by the test ------------------------------------
QByteArray encodedBy(const QImage& image, const char* format, int quality) {
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    writer.write(image);
    return out;
}

// A JPEG's profile goes in APP2 segments of `chunk` bytes of it each, after the start marker,
// in their order, the other way round, or with the second left out.
enum class Chunks { InOrder, Reversed, SecondMissing };
QByteArray jpegWithProfile(const QImage& image, const QByteArray& icc, qsizetype chunk = 65519,
                           Chunks chunks = Chunks::InOrder) {
    const QByteArray jpeg = encodedBy(image, "jpeg", 100);
    const qsizetype count = (icc.size() + chunk - 1) / chunk;
    QByteArray segments;
    for (qsizetype k = 0; k < count; ++k) {
        if (chunks == Chunks::SecondMissing && k == 1) continue;
        const QByteArray segment =
            pf::detail::segment(0xE2, QByteArray("ICC_PROFILE\0", 12) + char(k + 1) + char(count) + icc.mid(k * chunk, chunk));
        segments = chunks == Chunks::Reversed ? segment + segments : segments + segment;
    }
    return jpeg.left(2) + segments + jpeg.mid(2);
}

// A PNG's in an iCCP chunk after the header: a name, compression 0, and the deflated profile.
QByteArray pngWithProfile(const QImage& image, const QByteArray& icc) {
    const QByteArray png = encodedBy(image, "png", 0);
    if (icc.isEmpty()) return png;
    const QByteArray chunk = pf::pngChunk("iCCP", QByteArray("photo\0\0", 7) + qCompress(icc).mid(4));
    return png.left(8 + 25) + chunk + png.mid(8 + 25);
}

// A WebP's in an ICCP chunk of the extended layout, which names it in its flags.
QByteArray webpWithProfile(const QImage& image, const QByteArray& icc, bool lossless) {
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    std::uint8_t* coded = nullptr;
    const std::size_t n = lossless ? WebPEncodeLosslessBGRA(argb.constBits(), argb.width(), argb.height(), int(argb.bytesPerLine()), &coded)
                                   : WebPEncodeBGRA(argb.constBits(), argb.width(), argb.height(), int(argb.bytesPerLine()), 100, &coded);
    const QByteArray simple(reinterpret_cast<const char*>(coded), qsizetype(n));
    WebPFree(coded);
    if (simple.size() < 12 || icc.isEmpty()) return simple;
    QByteArray canvas = pf::le(0x20, 4) + pf::le(quint32(image.width() - 1), 3) + pf::le(quint32(image.height() - 1), 3);
    QByteArray body = QByteArray("WEBP") + "VP8X" + pf::le(10, 4) + canvas + "ICCP" + pf::le(quint32(icc.size()), 4) + icc;
    if (icc.size() % 2) body += '\0';
    body += simple.mid(12);
    return QByteArray("RIFF") + pf::le(quint32(body.size()), 4) + body;
}

// A TIFF's as its ICC tag, written by libtiff.
QByteArray tiffWithProfile(const QImage& image, const QByteArray& icc, const QString& path) {
    TIFF* t = TIFFOpen(path.toLocal8Bit().constData(), "w");
    if (!t) return {};
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, image.width());
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, image.height());
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 16);
    if (!icc.isEmpty()) TIFFSetField(t, TIFFTAG_ICCPROFILE, std::uint32_t(icc.size()), icc.constData());
    std::vector<std::uint8_t> row(std::size_t(image.width()) * 3);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            row[std::size_t(x) * 3] = std::uint8_t(qRed(p));
            row[std::size_t(x) * 3 + 1] = std::uint8_t(qGreen(p));
            row[std::size_t(x) * 3 + 2] = std::uint8_t(qBlue(p));
        }
        TIFFWriteScanline(t, row.data(), std::uint32_t(y), 0);
    }
    TIFFClose(t);
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A HEIC or AVIF by libheif's encoders, its colours an ICC profile ("prof") or, without one,
// coded primaries and transfer ("nclx"). libheif writes no "nclx" box for HEVC: the file is
// written with a stand-in profile of seven bytes, whose box is then made the "nclx" box of
// the same length.
QByteArray heifWithProfile(const QImage& image, const QByteArray& icc, heif_compression_format codec, int primaries,
                           int transfer, const QString& path) {
    heif_image* picture = nullptr;
    if (heif_image_create(image.width(), image.height(), heif_colorspace_RGB, heif_chroma_interleaved_RGB, &picture).code)
        return {};
    heif_image_add_plane(picture, heif_channel_interleaved, image.width(), image.height(), 8);
    int stride = 0;
    std::uint8_t* plane = heif_image_get_plane(picture, heif_channel_interleaved, &stride);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            std::uint8_t* at = plane + std::size_t(y) * std::size_t(stride) + std::size_t(x) * 3;
            at[0] = std::uint8_t(qRed(p)), at[1] = std::uint8_t(qGreen(p)), at[2] = std::uint8_t(qBlue(p));
        }
    heif_color_profile_nclx* nclx = heif_nclx_color_profile_alloc();
    nclx->color_primaries = heif_color_primaries(primaries);
    nclx->transfer_characteristics = heif_transfer_characteristics(transfer);
    nclx->matrix_coefficients = heif_matrix_coefficients_ITU_R_BT_601_6;
    nclx->full_range_flag = 1;
    const QByteArray standIn("STAND-IN", 7), profile = icc.isEmpty() ? standIn : icc;
    heif_image_set_raw_color_profile(picture, "prof", profile.constData(), std::size_t(profile.size()));
    heif_context* context = heif_context_alloc();
    heif_encoder* encoder = nullptr;
    bool ok = heif_context_get_encoder_for_format(context, codec, &encoder).code == heif_error_Ok;
    if (ok) {
        heif_encoder_set_lossy_quality(encoder, 96);
        heif_encoder_set_parameter(encoder, "chroma", "444");
        heif_encoding_options* options = heif_encoding_options_alloc();
        options->output_nclx_profile = nclx;
        ok = heif_context_encode_image(context, picture, encoder, options, nullptr).code == heif_error_Ok &&
             heif_context_write_to_file(context, path.toLocal8Bit().constData()).code == heif_error_Ok;
        heif_encoding_options_free(options);
        heif_encoder_release(encoder);
    }
    heif_nclx_color_profile_free(nclx);
    heif_context_free(context);
    heif_image_release(picture);
    QFile f(path);
    QByteArray bytes = ok && f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    if (icc.isEmpty()) {
        const qsizetype at = bytes.indexOf("colrprof" + standIn);
        if (at < 0) return {};
        bytes.replace(at + 4, 11, QByteArray("nclx") + pf::be(quint32(primaries), 2) + pf::be(quint32(transfer), 2) +
                                      pf::be(heif_matrix_coefficients_ITU_R_BT_601_6, 2) + char(0x80));
    }
    return bytes;
}

// A JPEG XL by cjxl from a PNG carrying the profile: lossless keeps the pixels as given, in
// the profile's colours; lossy codes them in libjxl's own.
QByteArray jxlWithProfile(const QImage& image, const QByteArray& icc, bool lossless, const QTemporaryDir& dir) {
    const QString program = QStandardPaths::findExecutable("cjxl");
    if (program.isEmpty()) return {};
    const QString in = dir.filePath("source.png"), out = dir.filePath("photo.jxl");
    QFile source(in);
    if (!source.open(QIODevice::WriteOnly) || source.write(pngWithProfile(image, icc)) < 0) return {};
    source.close();
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, {in, out, "-d", lossless ? "0" : "0.3", "-e", "3"});
    if (!p.waitForFinished(60000) || p.exitCode() != 0) return {};
    QFile f(out);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray photo(const QString& format, const QImage& image, const QByteArray& icc, const QTemporaryDir& dir) {
    if (format == "JPEG") return jpegWithProfile(image, icc);
    if (format == "JPEG, in chunks of 300 bytes") return jpegWithProfile(image, icc, 300);
    if (format == "JPEG, in chunks of 300 bytes the other way round") return jpegWithProfile(image, icc, 300, Chunks::Reversed);
    if (format == "JPEG, in chunks of 300 bytes, the second missing")
        return jpegWithProfile(image, icc, 300, icc.isEmpty() ? Chunks::InOrder : Chunks::SecondMissing);
    if (format == "PNG") return pngWithProfile(image, icc);
    if (format == "WebP lossless") return webpWithProfile(image, icc, true);
    if (format == "WebP") return webpWithProfile(image, icc, false);
    if (format == "TIFF") return tiffWithProfile(image, icc, dir.filePath("photo.tif"));
    if (format == "HEIC") return heifWithProfile(image, icc, heif_compression_HEVC, 1, 13, dir.filePath("photo.heic"));
    if (format == "AVIF") return heifWithProfile(image, icc, heif_compression_AV1, 1, 13, dir.filePath("photo.avif"));
    if (format == "JPEG XL lossless") return jxlWithProfile(image, icc, true, dir);
    if (format == "JPEG XL") return jxlWithProfile(image, icc, false, dir);
    return {};
}

// ---- decoding apart, and what is shown -----------------------------------------------------
loader::Decoded decodeApart(const QTemporaryDir& dir, const QByteArray& bytes) {
    const QString path = dir.filePath("shown");
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) return {};
    f.close();
    return decodeApart(path);
}

// `image` from `icc` into sRGB, as Little CMS converts its colours (each divided by its
// alpha, and multiplied again after); as it is without a profile.
loader::Image converted(loader::Image image, const QByteArray& icc) {
    if (icc.isEmpty()) return image;
    cmsHPROFILE from = cmsOpenProfileFromMem(icc.constData(), cmsUInt32Number(icc.size()));
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHTRANSFORM t = cmsCreateTransform(from, TYPE_BGRA_8, srgb, TYPE_BGRA_8, INTENT_PERCEPTUAL, cmsFLAGS_COPY_ALPHA);
    for (std::uint32_t& p : image.pixels) {
        const unsigned a = p >> 24;
        if (a == 0) continue;
        const auto divided = [a](unsigned c) { return std::min(255u, (c * 255 + a / 2) / a); };
        std::uint8_t bgra[4] = {std::uint8_t(divided(p & 0xFF)), std::uint8_t(divided(p >> 8 & 0xFF)),
                                std::uint8_t(divided(p >> 16 & 0xFF)), std::uint8_t(a)};
        cmsDoTransform(t, bgra, bgra, 1);
        p = loader::premultiplied(bgra[2], bgra[1], bgra[0], a);
    }
    cmsDeleteTransform(t);
    cmsCloseProfile(srgb);
    cmsCloseProfile(from);
    return image;
}

// The largest and the mean difference of a channel between two pictures of the patches'
// size, over every pixel but those within `edge` of a patch's side (where lossy coding
// blurs one patch into the next).
struct Difference {
    int largest = 0;
    double mean = 0;
};
Difference difference(const loader::Image& a, const loader::Image& b, int edge) {
    Difference d;
    long long sum = 0, n = 0;
    for (int y = 0; y < kDown * kPatch; ++y) {
        if (y % kPatch < edge || y % kPatch >= kPatch - edge) continue;
        for (int x = 0; x < kAcross * kPatch; ++x) {
            if (x % kPatch < edge || x % kPatch >= kPatch - edge) continue;
            for (int shift = 0; shift < 24; shift += 8) {
                const int e = std::abs(int(a.row(y)[x] >> shift & 0xFF) - int(b.row(y)[x] >> shift & 0xFF));
                d.largest = std::max(d.largest, e);
                sum += e, ++n;
            }
        }
    }
    d.mean = n ? double(sum) / double(n) : 0;
    return d;
}

constexpr loader::Size kSize{kAcross * kPatch, kDown * kPatch};

const QStringList kFormats = {"JPEG", "JPEG, in chunks of 300 bytes", "JPEG, in chunks of 300 bytes the other way round", "PNG", "WebP lossless", "WebP", "TIFF", "HEIC",
                              "AVIF", "JPEG XL lossless", "JPEG XL"};

}  // namespace

class TestColour : public QObject {
    Q_OBJECT
private slots:
    void profiledPhotosAreShownInSrgb_data();
    void profiledPhotosAreShownInSrgb();
    void codedPrimariesAreShownInSrgb_data();
    void codedPrimariesAreShownInSrgb();
    void pngGammaAndChromaticities_data();
    void pngGammaAndChromaticities();
    void picturesAreShownAsStored_data();
    void picturesAreShownAsStored();
};

void TestColour::profiledPhotosAreShownInSrgb_data() {
    QTest::addColumn<QString>("format");
    QTest::addColumn<QByteArray>("icc");
    QTest::addColumn<QString>("picture");
    // Whether the format's check finds the profile, and counts it in the picture's cost.
    QTest::addColumn<bool>("counted");
    const QByteArray adobe = adobeRgb(), p3 = displayP3();
    for (const QString& format : kFormats) {
        const bool counted = !format.startsWith("JPEG XL");
        QTest::newRow(qPrintable(format + ", Adobe RGB")) << format << adobe << "patches" << counted;
        QTest::newRow(qPrintable(format + ", Display P3")) << format << p3 << "patches" << counted;
    }
    const QByteArray table = tableOf(adobe), both = tableOf(p3, adobe);
    for (const QString format : {"JPEG", "PNG", "HEIC", "JPEG XL lossless"})
        QTest::newRow(qPrintable(format + ", Adobe RGB as a table")) << format << table << "patches" << !format.startsWith("JPEG XL");
    QTest::newRow("PNG, Adobe RGB as a table, ramps, clear to opaque") << "PNG" << table << "ramps, clear to opaque" << true;
    QTest::newRow("PNG, Adobe RGB's curves and matrix, and a table of Display P3")
        << "PNG" << both << "ramps" << true;
    for (const QString format : {"PNG", "WebP lossless"}) {
        for (const QString ramps : {"ramps", "ramps, clear to opaque"}) {
            QTest::newRow(qPrintable(format + ", Adobe RGB, " + ramps)) << format << adobe << ramps << true;
            QTest::newRow(qPrintable(format + ", Display P3, " + ramps)) << format << p3 << ramps << true;
        }
    }
}

void TestColour::profiledPhotosAreShownInSrgb() {
    QFETCH(QString, format);
    QFETCH(QByteArray, icc);
    QFETCH(QString, picture);
    QFETCH(bool, counted);
    QVERIFY(!icc.isEmpty());
    const QTemporaryDir dir;
    const QImage image = ::picture(picture);
    const QByteArray bytes = photo(format, image, icc, dir);
    if (bytes.isEmpty() && format.startsWith("JPEG XL")) QSKIP("cjxl is not installed (make test installs it)");
    QVERIFY(!bytes.isEmpty());
    // The profile matters: shown as stored, some pixel would be far off.
    QVERIFY(difference(held(image), converted(held(image), icc), 0).largest > 20);
    // The pixels as stored: those of the same file without its profile. A lossy JPEG XL is
    // coded in libjxl's own colours, from the patches in the profile's: those, then, but for
    // the edges of each.
    const bool recoded = format == "JPEG XL";
    loader::Image stored = held(image);
    if (!recoded) {
        const loader::Decoded plain = decodeApart(dir, photo(format, image, {}, dir));
        QCOMPARE(plain.error, Error::None);
        stored = plain.held;
    }
    const loader::Decoded d = decodeApart(dir, bytes);
    QCOMPARE(d.error, Error::None);
    QCOMPARE(d.held.size, kSize);
    const Difference e = difference(d.held, converted(stored, icc), recoded ? 6 : 0);
    qInfo("against Little CMS: largest %d, mean %.2f", e.largest, e.mean);
    QVERIFY2(e.largest <= 3, qPrintable(QString("differs by %1 (mean %2)").arg(e.largest).arg(e.mean)));
    // The check sees the profile and counts it in the work (and the memory) of the picture.
    loader::MemorySource source(bytes.constData(), bytes.size());
    loader::Plan plan;
    QCOMPARE(loader::check(source, plan), Error::None);
    QCOMPARE(plan.profileBytes, counted ? (long long)icc.size() : 0ll);
}

void TestColour::codedPrimariesAreShownInSrgb_data() {
    QTest::addColumn<int>("codec");
    QTest::addColumn<int>("primaries");
    QTest::addColumn<int>("transfer");
    QTest::addColumn<QByteArray>("icc");  // the same colours as a profile, for Little CMS
    for (const auto& [name, codec] : {std::pair{"HEIC", heif_compression_HEVC}, std::pair{"AVIF", heif_compression_AV1}}) {
        QTest::newRow(qPrintable(QString(name) + ", Display P3")) << int(codec) << 12 << 13 << displayP3();
        QTest::newRow(qPrintable(QString(name) + ", sRGB")) << int(codec) << 1 << 13 << QByteArray();
        QTest::newRow(qPrintable(QString(name) + ", HDR (shown as sRGB)")) << int(codec) << 9 << 16 << QByteArray();
    }
}

void TestColour::codedPrimariesAreShownInSrgb() {
    QFETCH(int, codec);
    QFETCH(int, primaries);
    QFETCH(int, transfer);
    QFETCH(QByteArray, icc);
    const QTemporaryDir dir;
    const QString path = dir.filePath("photo.heif");
    const QImage image = patches();
    const QByteArray bytes = heifWithProfile(image, {}, heif_compression_format(codec), primaries, transfer, path);
    QVERIFY(!bytes.isEmpty());
    // The same pixels, said to be sRGB.
    const loader::Decoded plain = decodeApart(dir, heifWithProfile(image, {}, heif_compression_format(codec), 1, 13, path));
    QCOMPARE(plain.error, Error::None);
    const loader::Decoded d = decodeApart(dir, bytes);
    QCOMPARE(d.error, Error::None);
    const Difference e = difference(d.held, converted(plain.held, icc), 0);
    qInfo("against Little CMS: largest %d, mean %.2f", e.largest, e.mean);
    QVERIFY2(e.largest <= 3, qPrintable(QString("differs by %1 (mean %2)").arg(e.largest).arg(e.mean)));
}

// A PNG that describes its colours by its gamma (gAMA) and the chromaticities of its white
// and primaries (cHRM) rather than by a profile, against the same pixels without either:
// shown as Little CMS converts from a profile of the same primaries and curve, or as stored
// where they say sRGB (a gamma of 1/2.2, as many programs write for sRGB, alone or with
// sRGB's chromaticities), or where a chunk that says sRGB comes with them.
void TestColour::pngGammaAndChromaticities_data() {
    QTest::addColumn<QByteArray>("chunks");
    QTest::addColumn<QByteArray>("icc");  // the same colours as a profile; none: as stored
    const auto gAMA = [](double gamma) { return pf::pngChunk("gAMA", pf::be(quint32(std::lround(gamma * 100000)), 4)); };
    const auto cHRM = [](std::array<double, 8> c) {
        QByteArray body;
        for (const double v : c) body += pf::be(quint32(std::lround(v * 100000)), 4);
        return pf::pngChunk("cHRM", body);
    };
    const std::array<double, 8> srgb = {0.3127, 0.3290, 0.64, 0.33, 0.30, 0.60, 0.15, 0.06};
    const std::array<double, 8> adobe = {0.3127, 0.3290, 0.64, 0.33, 0.21, 0.71, 0.15, 0.06};
    const std::array<double, 8> p3 = {0.3127, 0.3290, 0.680, 0.320, 0.265, 0.690, 0.150, 0.060};
    const cmsCIExyYTRIPLE srgbPrimaries{{0.64, 0.33, 1}, {0.30, 0.60, 1}, {0.15, 0.06, 1}};
    const cmsCIExyYTRIPLE adobePrimaries{{0.64, 0.33, 1}, {0.21, 0.71, 1}, {0.15, 0.06, 1}};
    QTest::newRow("a gamma of 1/2.2") << gAMA(1 / 2.2) << QByteArray();
    QTest::newRow("a gamma of 1/2.2 and sRGB's chromaticities") << gAMA(1 / 2.2) + cHRM(srgb) << QByteArray();
    QTest::newRow("a gamma of 1/1.8") << gAMA(1 / 1.8) << rgbProfile(srgbPrimaries, cmsBuildGamma(nullptr, 1.8));
    QTest::newRow("a gamma of 1/2.2 and Adobe RGB's chromaticities")
        << gAMA(1 / 2.2) + cHRM(adobe) << rgbProfile(adobePrimaries, cmsBuildGamma(nullptr, 2.2));
    QTest::newRow("Display P3's chromaticities alone") << cHRM(p3) << displayP3();
    QTest::newRow("a gamma of 1/1.8 and a chunk that says sRGB")
        << gAMA(1 / 1.8) + pf::pngChunk("sRGB", QByteArray(1, '\0')) << QByteArray();
}

void TestColour::pngGammaAndChromaticities() {
    QFETCH(QByteArray, chunks);
    QFETCH(QByteArray, icc);
    const QTemporaryDir dir;
    const QByteArray plain = encodedBy(picture("ramps"), "png", 0);
    const loader::Decoded stored = decodeApart(dir, plain);
    QCOMPARE(stored.error, Error::None);
    const loader::Decoded d = decodeApart(dir, plain.left(8 + 25) + chunks + plain.mid(8 + 25));
    QCOMPARE(d.error, Error::None);
    if (!icc.isEmpty()) QVERIFY(difference(stored.held, converted(stored.held, icc), 0).largest > 10);
    const Difference e = difference(d.held, converted(stored.held, icc), 0);
    qInfo("against Little CMS: largest %d, mean %.2f", e.largest, e.mean);
    QVERIFY2(e.largest <= 3, qPrintable(QString("differs by %1 (mean %2)").arg(e.largest).arg(e.mean)));
}

void TestColour::picturesAreShownAsStored_data() {
    QTest::addColumn<QString>("format");
    QTest::addColumn<QByteArray>("icc");
    for (const QString how : {"cut short", "every tag past its end", "not a profile", "grey", "too large", "sRGB's own"}) {
        const QByteArray icc = unusable(how);
        for (const QString& format : kFormats)
            if (!format.startsWith("JPEG XL") && !format.startsWith("JPEG,"))
                QTest::newRow(qPrintable(format + ", " + how)) << format << icc;
    }
    const QString missing = "JPEG, in chunks of 300 bytes, the second missing";
    QTest::newRow(qPrintable(missing)) << missing << adobeRgb();
}

void TestColour::picturesAreShownAsStored() {
    QFETCH(QString, format);
    QFETCH(QByteArray, icc);
    QVERIFY(!icc.isEmpty());
    const QTemporaryDir dir;
    const QByteArray bytes = photo(format, patches(), icc, dir);
    QVERIFY(!bytes.isEmpty());
    const loader::Decoded plain = decodeApart(dir, photo(format, patches(), {}, dir));
    QCOMPARE(plain.error, Error::None);
    // Shown, and shown as the same file without a profile is.
    const loader::Decoded d = decodeApart(dir, bytes);
    QCOMPARE(d.error, Error::None);
    QCOMPARE(d.held.size, kSize);
    QCOMPARE(difference(d.held, plain.held, 0).largest, 0);
}

QTEST_GUILESS_MAIN(TestColour)
#include "test_colour.moc"
