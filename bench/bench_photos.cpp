// Photos: what opening a JPEG or PNG costs in the decoding program that links only their
// libraries, against one that links every photo library as well, side by side (interleaved,
// on one CPU); and, for a photo of 12 MP in each photo format (and 24 MP and 48 MP HEIC),
// the time to its answer and the decoding process's peak memory (as it answers it). The
// photos are made by Debian's encoders from a stand-in photograph; a format whose encoder is
// missing is left out.
//   bench_photos [ROUNDS] [ANOTHER_DECODER...]
// Each other decoder named (say, one built from an older tree) is measured beside the two.
#include "photograph.h"

#include "pictures/client/decoder.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct Answer {
    double ms = 0;
    long peakKiB = 0;
    loader::Error error = loader::Error::None;
};

Answer open(const std::string& program, const QString& path) {
    loader::setDecoderProgram(program);
    const int fd = ::open(path.toLocal8Bit().constData(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    ::fstat(fd, &st);
    QElapsedTimer clock;
    clock.start();
    const loader::Decoded d = loader::decodeApart(fd, st.st_size);
    Answer a{double(clock.nsecsElapsed()) / 1e6, loader::lastProcessCost().peakKiB, d.error};
    ::close(fd);
    return a;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

bool encode(const QStringList& command) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    const QString program = QStandardPaths::findExecutable(command[0]);
    if (program.isEmpty()) return false;
    p.start(program, command.mid(1));
    return p.waitForFinished(600000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 300;
    const std::string folder = QCoreApplication::applicationDirPath().toStdString() + "/..";
    std::vector<std::string> programs = {folder + "/tavelo-decoder", folder + "/tavelo-decoder-photo"};
    for (int k = 2; k < argc; ++k) programs.push_back(argv[k]);
    // One CPU for this program and every decoder it starts, so that they take turns alike.
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(2, &one);
    sched_setaffinity(0, sizeof one, &one);

    QTemporaryDir dir;
    const QString jpeg = dir.filePath("small.jpg"), png = dir.filePath("small.png");
    grainyPhotograph(640, 480).save(jpeg, "JPEG", 90);
    grainyPhotograph(640, 480).save(png, "PNG");

    // And a WebP, which the first program hands over to the second: the cost of the hop.
    const QString webp = dir.filePath("small.webp");
    QStringList files{jpeg, png};
    if (encode({"cwebp", "-quiet", png, "-o", webp})) files << webp;
    std::printf("== a 640 x 480 JPEG, PNG and WebP: median time to the answer over %d interleaved rounds\n", rounds);
    for (const QString& file : files) {
        std::vector<std::vector<double>> times(programs.size());
        for (int r = 0; r < rounds; ++r)
            for (std::size_t p = 0; p < programs.size(); ++p) times[p].push_back(open(programs[p], file).ms);
        const double first = median(times[0]);
        for (std::size_t p = 0; p < programs.size(); ++p) {
            const double m = median(times[p]);
            std::printf("%-4s %-60s %7.3f ms  (%+.3f ms, x%.3f)\n", qPrintable(QFileInfo(file).suffix()),
                        programs[p].c_str(), m, m - first, m / first);
        }
    }

    // The photos, on every CPU again, as the libraries would have them.
    CPU_ZERO(&one);
    for (int c = 0; c < CPU_SETSIZE && c < int(std::thread::hardware_concurrency()); ++c) CPU_SET(c, &one);
    sched_setaffinity(0, sizeof one, &one);
    struct Photo {
        const char* name;
        const char* suffix;
        int width, height;
        QStringList command;  // IN the PNG, OUT the photo
    };
    const std::vector<Photo> photos = {
        {"HEIC 12 MP", ".heic", 4032, 3024, {"heif-enc", "-q", "85", "IN", "-o", "OUT"}},
        {"HEIC 24 MP", ".heic", 6000, 4000, {"heif-enc", "-q", "85", "IN", "-o", "OUT"}},
        {"HEIC 48 MP", ".heic", 8064, 6048, {"heif-enc", "-q", "85", "IN", "-o", "OUT"}},
        {"AVIF 12 MP", ".avif", 4032, 3024, {"heif-enc", "-A", "-q", "70", "-p", "chroma=422", "IN", "-o", "OUT"}},
        {"WebP 12 MP", ".webp", 4032, 3024, {"cwebp", "-quiet", "-q", "85", "IN", "-o", "OUT"}},
        {"WebP 12 MP lossless", ".webp", 4032, 3024, {"cwebp", "-quiet", "-lossless", "-z", "1", "IN", "-o", "OUT"}},
        {"TIFF 12 MP LZW", ".tif", 4032, 3024, {"convert", "IN", "-compress", "LZW", "OUT"}},
        {"JPEG XL 12 MP", ".jxl", 4032, 3024, {"cjxl", "-d", "1", "IN", "OUT"}},
        {"JPEG XL 10 MP", ".jxl", 3648, 2736, {"cjxl", "-d", "1", "IN", "OUT"}},
        {"JPEG 12 MP", ".jpg", 4032, 3024, {"convert", "IN", "-quality", "90", "OUT"}},
    };
    std::printf("== photos: median time to the answer of 5, and the decoding process's peak\n");
    for (const Photo& p : photos) {
        const QString in = dir.filePath(QString("photo-%1x%2.png").arg(p.width).arg(p.height));
        if (!QFileInfo::exists(in)) grainyPhotograph(p.width, p.height).save(in, "PNG", 10);
        const QString file = dir.filePath(QString("photo") + p.suffix);
        QStringList command = p.command;
        for (QString& w : command) w = w == "IN" ? in : w == "OUT" ? file : w;
        if (!encode(command)) {
            std::printf("%-22s (its encoder is missing or failed)\n", p.name);
            continue;
        }
        std::vector<double> times;
        Answer a;
        long peakKiB = 0;
        for (int k = 0; k < 5; ++k) {
            a = open(programs[0], file);
            times.push_back(a.ms);
            peakKiB = std::max(peakKiB, a.peakKiB);
        }
        a.peakKiB = peakKiB;
        std::printf("%-22s %8.1f ms  peak %6.1f MiB  %s  (%.1f MiB file)\n", p.name, median(times), double(a.peakKiB) / 1024,
                    a.error == loader::Error::None            ? "shown"
                    : a.error == loader::Error::TooManyPixels ? "too many pixels"
                    : a.error == loader::Error::TooSlow       ? "too slow"
                                                              : "refused",
                    double(QFileInfo(file).size()) / 1048576);
    }
    return 0;
}
