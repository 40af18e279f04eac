// SPDX-License-Identifier: GPL-3.0-or-later
// Any bytes as a package stub: read or refused with a SisFormatError,
// never a crash, a hang or an allocation past the reader's bounds; what is
// read gives list lines from a drive's root without the drive, a control
// character or a "..".
#include "engine/SisPackage.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    try {
        const vestrane::SisPackage package = vestrane::ParseSisPackage(bytes);
        for (const QString& line : package.lines) {
            if (line.isEmpty() || (line.front() != u'\\' && line.front() != u'/')) std::abort();
            for (const QChar c : line)
                if (c.category() == QChar::Other_Control) std::abort();
            if (QString(line).replace(u'/', u'\\').split(u'\\').contains(QStringLiteral(".."))) std::abort();
        }
        if (!package.UidText().startsWith(QStringLiteral("0x")) || package.UidText().size() != 10) std::abort();
    } catch (const vestrane::SisFormatError& error) {
        if (error.Text().isEmpty()) std::abort();
    }
    return 0;
}
