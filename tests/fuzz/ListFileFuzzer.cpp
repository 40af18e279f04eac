// SPDX-License-Identifier: GPL-3.0-or-later
// Any bytes as a list file: decoding never fails, and the lines it gives hold
// no line end and no NUL (a NUL ends the text).
#include "platform/ListFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QString text = vestrane::DecodeListText(bytes);
    if (text.contains(QChar(0))) std::abort();
    const QStringList lines = vestrane::SplitListLines(text);
    qsizetype characters = 0;
    for (const QString& line : lines) {
        if (line.contains(u'\r') || line.contains(u'\n')) std::abort();
        characters += line.size();
    }
    // Splitting drops only the line ends.
    if (characters > text.size()) std::abort();
    return 0;
}
