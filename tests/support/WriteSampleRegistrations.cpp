// SPDX-License-Identifier: GPL-3.0-or-later
// vestrane-sample-registrations FOLDER: writes the sample firmware's
// registration and localisable files under FOLDER (examples/firmware).
#include "support/SampleRegistrations.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cstdio>

// Writes every sample file from SampleRegistrationFiles under the folder given as the only
// argument, creating folders as needed; it exits with 2 on a usage error, 1 at the first file that
// fails, and 0 once all are written.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: vestrane-sample-registrations FOLDER\n", stderr);
        return 2;
    }
    const QString root = QString::fromLocal8Bit(argv[1]);
    for (const vestrane::test::SampleFile& file : vestrane::test::SampleRegistrationFiles()) {
        const QString path = root + u'/' + file.path;
        // QSaveFile replaces the target only on commit, so a failure leaves no half-written file
        // at that path.
        QSaveFile out(path);
        if (!QDir().mkpath(QFileInfo(path).path()) || !out.open(QIODevice::WriteOnly) ||
            out.write(file.bytes) != file.bytes.size() || !out.commit()) {
            std::fprintf(stderr, "vestrane-sample-registrations: %s: %s\n", qPrintable(path),
                         qPrintable(out.errorString()));
            return 1;
        }
    }
    return 0;
}
