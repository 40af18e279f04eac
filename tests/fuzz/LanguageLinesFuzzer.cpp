// SPDX-License-Identifier: GPL-3.0-or-later
// Any bytes as the lines of a scanned folder: splitting out the language
// resources keeps every line exactly once, the others in their order, and
// each language line cut to a prefix of its own that holds no ".r".
#include "engine/UserLists.h"
#include "platform/ListFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QStringList original = vestrane::SplitListLines(vestrane::DecodeListText(bytes));
    QStringList rest = original;
    const QStringList language = vestrane::SplitLanguageLines(rest);
    if (rest.size() + language.size() != original.size()) std::abort();

    qsizetype nextRest = 0;
    qsizetype nextLanguage = 0;
    for (const QString& line : original) {
        if (vestrane::IsLanguageLine(line)) {
            const QString& cut = language.at(nextLanguage++);
            if (!line.startsWith(cut) || cut.contains(QStringLiteral(".r"))) std::abort();
        } else {
            if (rest.at(nextRest++) != line) std::abort();
        }
    }
    for (const QString& line : rest)
        if (vestrane::IsLanguageLine(line)) std::abort();
    return 0;
}
