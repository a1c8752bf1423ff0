// A picture file decoded in its decoding process, as the game decodes a picture from
// outside, with nothing to take it back while it loads.
#pragma once

#include "pictures/client/decoder.h"

#include <QString>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

inline loader::Decoded decodeApart(const QString& path) {
    const int fd = ::open(path.toLocal8Bit().constData(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    ::fstat(fd, &st);
    loader::Decoded d = loader::decodeApart(fd, st.st_size, [](int) { return true; });
    ::close(fd);
    return d;
}
