// What the photo decoders hold at their peak for the kinds of photo a library must hold
// whole (libjxl's frame, lossless WebP, a progressive JPEG's coefficients, an HEVC or AV1
// picture in one piece), and for those read a band at a time (a plain TIFF in one strip),
// at two sizes: the decoding process's peak (GNU time, with the time package), what it
// holds for each pixel more at the larger size, and what the check costs it at. The check's
// costs are meant to stay at or just above the peaks. Then the HEIC and AVIF grids phones write, of
// 512 x 512 tiles decoded a tile at a time, at 12, 24 and 48 MP: their peaks beside what the
// check costs them at, to a tenth of a MiB.
//   bench_peaks [SMALL_MP LARGE_MP]    (12 and 24 unless given)
//   bench_peaks --grids [FOLDER]       the grids alone, kept in FOLDER where given
#include "photograph.h"
#include "tests/heif_grid.h"

#include "pictures/decode.h"
#include "pictures/formats/heif.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// The most memory the photo decoder holds decoding `file`, in KiB, as GNU time measures it;
// 0 without it, or when the decoder gives no picture.
long peakKiB(const QString& decoder, const QString& file) {
    const QString time = QStandardPaths::findExecutable("time", {"/usr/bin"});
    if (time.isEmpty()) return 0;
    QProcess p;
    p.setStandardInputFile(file);
    p.setStandardOutputFile(QProcess::nullDevice());
    p.start(time, {"-f", "%M", decoder});
    if (!p.waitForFinished(120000) || p.exitCode() != 0) return 0;
    const QList<QByteArray> lines = p.readAllStandardError().trimmed().split('\n');
    return lines.isEmpty() ? 0 : lines.back().toLong();
}

bool encode(QStringList command, const QString& in, const QString& out) {
    for (QString& w : command) w = w == "IN" ? in : w == "OUT" ? out : w;
    const QString program = QStandardPaths::findExecutable(command[0]);
    if (program.isEmpty()) return false;
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, command.mid(1));
    return p.waitForFinished(900000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// What the check answers for `file` at the largest cap, and the largest cap at which it
// refuses it: the bytes the check costs it at, to a MiB.
long long costedBytes(const QString& file) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return 0;
    const QByteArray bytes = f.readAll();
    const auto passes = [&](long long cap) {
        loader::setDecoderCap(cap);
        loader::MemorySource source(bytes.constData(), bytes.size());
        loader::Plan plan;
        return loader::check(source, plan) == loader::Error::None;
    };
    if (!passes(loader::kDecoderCapCeiling)) return -1;
    long long low = 0, high = loader::kDecoderCapCeiling;  // refused at low, passes at high
    if (passes(loader::kMaxDecoderBytes)) return 0;         // below the least cap
    low = loader::kMaxDecoderBytes;
    while (high - low > (1 << 20)) {
        const long long mid = low + (high - low) / 2;
        (passes(mid) ? high : low) = mid;
    }
    return high;
}

// What the HEIF check costs `file` at, in bytes; -1 where it refuses it at any cap.
long long heifCostOf(const QString& file) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return -1;
    const QByteArray bytes = f.readAll();
    loader::MemorySource source(bytes.constData(), bytes.size());
    loader::Reader in(source);
    loader::Plan plan;
    loader::HeifShape shape;
    loader::setDecoderCap(loader::kDecoderCapCeiling);
    if (loader::walkHeif(in, plan, shape) != loader::Error::None) return -1;
    return loader::heifCost(shape, bytes.size()) + 2 * plan.profileBytes;
}

// The grids of 512 x 512 tiles at the sizes phones write, HEIC and AVIF, 4:2:0 as phones
// write them and 4:4:4; each file kept in `work` as `grid-<kind>-<width>.heic` where `keep`.
// What a grid holds is its peak beyond the decoder's own for a grid of one tile of 64 x 64,
// which is its code, its libraries and their threads (the room the decoder's address space
// has beside the cap); the cost is held against that.
void grids(const QString& decoder, const QString& work, bool keep) {
    std::printf("\n%-30s %7s %9s %9s %9s %9s\n", "grid of 512 x 512 tiles", "MP", "peak MiB", "held MiB", "cost MiB",
                "file MiB");
    struct Grid {
        const char* name;
        QStringList options;
    };
    const Grid kinds[] = {
        {"HEIC 8-bit 4:2:0 grid", {"-q", "85"}},
        {"HEIC 8-bit 4:4:4 grid", {"-q", "85", "-p", "chroma=444"}},
        {"AVIF 8-bit 4:2:0 grid", {"-A", "-q", "60", "-p", "speed=9"}},
        {"AVIF 8-bit 4:4:4 grid", {"-A", "-q", "60", "-p", "speed=9", "-p", "chroma=444"}},
    };
    const QSize sizes[] = {{4032, 3024}, {5712, 4284}, {8064, 6048}};
    for (const Grid& k : kinds) {
        QList<heifgrid::Coded> small;
        const auto tile = [](int) { return grainyPhotograph(64, 64); };
        long base = 0;
        if (heifgrid::encodeEach(1, tile, k.options, work, small)) {
            const QByteArray one = heifgrid::gridOf(small, 1, 1, 64, 64, k.options.contains("-A"));
            QFile f(work + "/one.heic");
            if (f.open(QIODevice::WriteOnly) && f.write(one) == one.size()) {
                f.close();
                base = peakKiB(decoder, f.fileName());
            }
            f.remove();
        }
        for (const QSize size : sizes) {
            const QByteArray grid = heifgrid::encodeGrid(grainyPhotograph(size.width(), size.height()), 512, k.options, work);
            const double mp = size.width() * double(size.height()) / 1e6;
            const QString out = work + QString("/grid-%1-%2.heic").arg(int(&k - kinds)).arg(size.width());
            QFile f(out);
            if (grid.isEmpty() || !f.open(QIODevice::WriteOnly) || f.write(grid) != grid.size()) {
                std::printf("%-30s %7.1f (heif-enc is missing or failed)\n", k.name, mp);
                continue;
            }
            f.close();
            const long peak = peakKiB(decoder, out);
            const long long cost = heifCostOf(out);
            std::printf("%-30s %7.1f %9.1f %9.1f %9.1f %9.1f\n", k.name, mp, double(peak) / 1024.0,
                        double(peak - base) / 1024.0, double(cost) / 1048576.0, double(grid.size()) / 1048576.0);
            std::fflush(stdout);
            if (!keep) QFile::remove(out);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const bool gridsAlone = argc > 1 && std::string(argv[1]) == "--grids";
    const double small = argc > 2 ? std::atof(argv[1]) : 12, large = argc > 2 ? std::atof(argv[2]) : 24;
    const QString decoder = QCoreApplication::applicationDirPath() + "/../tavelo-decoder-photo";
    const QString jpegDecoder = QCoreApplication::applicationDirPath() + "/../tavelo-decoder";
    struct Kind {
        const char* name;
        const char* suffix;
        QStringList command;  // IN a PNG (or for "from JPEG", a JPEG), OUT the photo
        bool fromJpeg = false;
    };
    const std::vector<Kind> kinds = {
        {"HEIC 8-bit 4:2:0, one piece", ".heic", {"heif-enc", "-q", "85", "IN", "-o", "OUT"}},
        {"HEIC 8-bit 4:4:4, one piece", ".heic", {"heif-enc", "-q", "85", "-p", "chroma=444", "IN", "-o", "OUT"}},
        {"AVIF 8-bit 4:2:2, one piece", ".avif",
         {"heif-enc", "-A", "-q", "60", "-p", "chroma=422", "-p", "speed=9", "IN", "-o", "OUT"}},
        {"WebP lossless", ".webp", {"cwebp", "-quiet", "-lossless", "-z", "1", "IN", "-o", "OUT"}},
        {"WebP lossy", ".webp", {"cwebp", "-quiet", "-q", "85", "IN", "-o", "OUT"}},
        {"JPEG XL lossy", ".jxl", {"cjxl", "-d", "1", "-e", "3", "IN", "OUT"}},
        {"JPEG XL lossless", ".jxl", {"cjxl", "-d", "0", "-e", "1", "IN", "OUT"}},
        {"JPEG XL from a JPEG", ".jxl", {"cjxl", "IN", "OUT"}, true},
        {"JPEG progressive 4:2:0", ".jpg", {"convert", "IN", "-quality", "90", "-interlace", "JPEG", "OUT"}},
        {"TIFF plain, one strip", ".tif",
         {"convert", "IN", "-compress", "None", "-define", "tiff:rows-per-strip=1000000", "OUT"}},
        {"TIFF LZW, strips", ".tif", {"convert", "IN", "-compress", "LZW", "OUT"}},
    };
    QTemporaryDir dir;
    if (gridsAlone) {
        grids(decoder, argc > 2 ? QString(argv[2]) : dir.path(), argc > 2);
        return 0;
    }
    std::printf("%-30s %7s %9s %9s %9s %10s\n", "kind", "MP", "peak MiB", "costed", "file MiB", "B/pixel more");
    for (const Kind& k : kinds) {
        long previousPeak = 0;
        double previousPixels = 0;
        for (const double mp : {small, large}) {
            const int width = int(std::lround(std::sqrt(mp * 1e6 * 4 / 3))), height = width * 3 / 4;
            const QString png = dir.filePath(QString("p%1.png").arg(width));
            const QString jpeg = dir.filePath(QString("p%1.jpg").arg(width));
            if (!QFileInfo::exists(png)) {
                const QImage photo = grainyPhotograph(width, height);
                photo.save(png, "PNG", 10);
                photo.save(jpeg, "JPEG", 90);
            }
            const QString in = k.fromJpeg ? jpeg : png;
            const QString out = dir.filePath(QString("photo%1%2").arg(width).arg(k.suffix));
            if (!encode(k.command, in, out)) {
                std::printf("%-30s %7.1f (its encoder is missing or failed)\n", k.name, mp);
                continue;
            }
            const long peak = peakKiB(QString(k.suffix) == ".jpg" ? jpegDecoder : decoder, out);
            const long long costed = costedBytes(out);
            const double pixels = double(width) * height;
            std::printf("%-30s %7.1f %9.1f %9s %9.1f", k.name, mp, double(peak) / 1024,
                        costed < 0   ? "refused"
                        : costed == 0 ? "<192"
                                      : std::to_string(costed >> 20).c_str(),
                        double(QFileInfo(out).size()) / 1048576);
            if (previousPixels > 0 && peak > 0)
                std::printf(" %10.2f", double(peak - previousPeak) * 1024 / (pixels - previousPixels));
            std::printf("\n");
            previousPeak = peak;
            previousPixels = pixels;
            QFile::remove(out);
        }
    }
    grids(decoder, dir.path(), false);
    return 0;
}
