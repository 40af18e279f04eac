// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/MountTable.h"

#include <QByteArray>
#include <QFile>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace vestrane {
namespace {

// Decodes each backslash followed by three octal digits into one byte, as "\040" gives
// (0<<6)|(4<<3)|0 = 32, a blank; a backslash without three octal digits after it is copied as it
// stands.
QByteArray Unescaped(QByteArrayView field) {
    QByteArray bytes;
    bytes.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        const auto isOctal = [&](qsizetype at) { return at < field.size() && field[at] >= '0' && field[at] <= '7'; };
        if (field[i] == '\\' && isOctal(i + 1) && isOctal(i + 2) && isOctal(i + 3)) {
            bytes.append(
                static_cast<char>(((field[i + 1] - '0') << 6) | ((field[i + 2] - '0') << 3) | (field[i + 3] - '0')));
            // Skip the three digits; the loop's own step then passes the backslash.
            i += 3;
        } else {
            bytes.append(field[i]);
        }
    }
    return bytes;
}

}  // namespace

QStringList ParseMountPoints(QByteArrayView mountInfo) {
    // "36 35 98:0 /mnt1 /mnt2 rw,noatime master:1 - ext3 /dev/root rw": the
    // mount point is the fifth field; no field holds a raw blank.
    QStringList points;
    while (!mountInfo.isEmpty()) {
        qsizetype end = mountInfo.indexOf('\n');
        if (end < 0) end = mountInfo.size();
        QByteArrayView line = mountInfo.first(end);
        // The min keeps a last line without a newline from slicing past the end: there end equals
        // the size and the rest becomes empty, which ends the loop.
        mountInfo = mountInfo.sliced(std::min(end + 1, mountInfo.size()));
        // Drop the four fields before the mount point by cutting past each blank; a line that runs
        // out of blanks becomes empty, so its point is empty and the line is skipped.
        for (int field = 0; field < 4 && !line.isEmpty(); ++field) {
            const qsizetype blank = line.indexOf(' ');
            line = blank < 0 ? QByteArrayView() : line.sliced(blank + 1);
        }
        const qsizetype blank = line.indexOf(' ');
        const QByteArrayView point = blank < 0 ? line : line.first(blank);
        if (!point.isEmpty()) points.append(QFile::decodeName(Unescaped(point)));
    }
    return points;
}

QStringList ReadMountPoints(std::error_code& error, const QString& path) {
    error.clear();
    // A file of the kernel's, whose size says nothing: read to its end.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // A missing file is not an error: the result is empty with `error` clear.
        if (errno != ENOENT) error.assign(errno, std::generic_category());
        return {};
    }
    QByteArray text;
    char buffer[16384];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        // A read cut short by a signal is retried rather than taken as the end or a failure.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) error.assign(errno, std::generic_category());
        if (got <= 0) break;
        text.append(buffer, got);
    }
    ::close(fd);
    // On a read error the partial text is dropped, so no half table is parsed.
    if (error) return {};
    return ParseMountPoints(text);
}

}  // namespace vestrane
