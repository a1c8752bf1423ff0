// Loading one picture file in a child process that measures itself: how long until the
// loader answered, how far its resident memory rose above rest and how much stayed, and
// how many bytes it read. A program that uses it runs picture_probe::run(FILE) when
// started with "--probe FILE", and picture_probe::inChild(FILE) starts it so.
#pragma once

#include "picture_files.h"

#include "pictures/client/decoder.h"
#include "platform/picture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QList>
#include <QProcess>
#include <QString>

#include <cstdio>
#include <fstream>
#include <string>

namespace picture_probe {

using platform::PictureError;
namespace pf = picture_files;

// A field of /proc/self/status (VmRSS, VmHWM) or /proc/self/io (rchar) as a number.
inline qint64 procField(const char* file, const std::string& field) {
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line))
        if (line.starts_with(field + ":")) return std::stoll(line.substr(field.size() + 1));
    return -1;
}

// Loads `path` as the game does and prints what it cost: the error, the milliseconds, the
// peak memory above rest in KiB (the game's rise and all of the decoding process's), the
// memory held above rest, the bytes the game read, and the decoding process's own peak.
inline int run(const char* path) {
    // At rest: the decoders already loaded, as in a game that has shown its own pictures.
    for (const QByteArray& warm : {pf::jpeg({}), pf::png(4, 4), pf::gifScreen(4, 4), pf::bmpRle8(4, 4)})
        (void)platform::decodePicture(warm.toStdString());
    const qint64 rest = procField("/proc/self/status", "VmRSS");
    std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts from now
    const qint64 readBefore = procField("/proc/self/io", "rchar");
    QElapsedTimer clock;
    clock.start();
    const platform::LoadResult r = platform::LoadPicture(path);
    const qint64 ms = clock.elapsed();
    const qint64 read = procField("/proc/self/io", "rchar") - readBefore;
    // The decoding process's memory counts as the game's own.
    const qint64 peak = procField("/proc/self/status", "VmHWM") - rest + loader::lastProcessCost().peakKiB;
    const qint64 held = procField("/proc/self/status", "VmRSS") - rest;
    std::printf("%d %lld %lld %lld %lld %d %d %ld\n", int(r.error), ms, peak, held, read, r.picture.pixelWidth(),
                r.picture.pixelHeight(), loader::lastProcessCost().peakKiB);
    return 0;
}

struct Probed {
    PictureError error = PictureError::None;
    qint64 ms = 0, peakKiB = 0, heldKiB = 0, read = 0;
    qint64 decoderKiB = 0;  // the decoding process's own peak, as it answered
    int width = 0, height = 0;
    bool ran = false;
};

inline Probed inChild(const QString& path) {
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {"--probe", path});  // this program again
    Probed p;
    if (!child.waitForFinished(60'000)) {
        child.kill();
        child.waitForFinished();
        return p;
    }
    const QList<QByteArray> f = child.readAllStandardOutput().simplified().split(' ');
    if (f.size() != 8) return p;
    p.error = PictureError(f[0].toInt());
    p.ms = f[1].toLongLong();
    p.peakKiB = f[2].toLongLong();
    p.heldKiB = f[3].toLongLong();
    p.read = f[4].toLongLong();
    p.width = f[5].toInt();
    p.height = f[6].toInt();
    p.decoderKiB = f[7].toLongLong();
    p.ran = true;
    return p;
}

}  // namespace picture_probe
