// SPDX-License-Identifier: GPL-3.0-or-later
// Any bytes as a settings or language file. Reading never fails and its
// rules still hold: values are at most 2047 characters, names match without
// regard to case, and writing one key gives that key the written value on
// the next read of the file while every other key keeps its value.
#include "platform/IniFile.h"
#include "platform/ListFile.h"

#include <QFile>

#include "Scratch.h"

#include <unistd.h>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace {

using vestrane::IniFile;

const QString& ScratchFile() {
    static const QString path = [] {
        std::string folder = vestrane::fuzz::ScratchRoot() + "/vestrane-fuzz-ini.XXXXXX";
        if (::mkdtemp(folder.data()) == nullptr) std::abort();
        return QString::fromLocal8Bit(folder.c_str()) + QStringLiteral("/config.ini");
    }();
    return path;
}

// Swaps the case of ASCII letters only: other letters may change length.
QString SwapAsciiCase(const QString& text) {
    QString swapped = text;
    for (QChar& c : swapped) {
        const char16_t u = c.unicode();
        if (u >= u'a' && u <= u'z')
            c = QChar(u - 32);
        else if (u >= u'A' && u <= u'Z')
            c = QChar(u + 32);
    }
    return swapped;
}

// Text that survives a rewrite of the file unchanged: valid UTF-16 and no
// byte-order mark, which would be taken for a mark at the start of the file.
bool Plain(const QString& text) { return text.isValidUtf16() && !text.contains(QChar(0xFEFF)); }

// The names the file's lines offer: bracketed headers and the text before a
// first '='. Only a source of names to ask for; the reader decides what they are.
std::vector<std::pair<QString, QString>> OfferedNames(const QStringList& lines) {
    std::vector<std::pair<QString, QString>> names;
    QString section;
    for (const QString& line : lines) {
        const QString trimmed = line.trimmed();
        if (trimmed.startsWith(u'[') && trimmed.lastIndexOf(u']') > 0) {
            section = trimmed.mid(1, trimmed.lastIndexOf(u']') - 1).trimmed();
        } else if (trimmed.contains(u'=')) {
            names.emplace_back(section, trimmed.left(trimmed.indexOf(u'=')).trimmed());
        }
        if (names.size() >= 32) break;
    }
    return names;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QString& path = ScratchFile();
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) std::abort();
    }
    const QString missing = QStringLiteral("\x01missing");
    const auto names = OfferedNames(vestrane::SplitListLines(vestrane::DecodeListText(bytes)));

    IniFile ini(path);
    std::vector<QString> before;
    for (const auto& [section, key] : names) {
        const QString value = ini.ReadString(section, key, missing);
        if (value.size() > 2047) std::abort();
        if (ini.ReadString(SwapAsciiCase(section), SwapAsciiCase(key), missing) != value) std::abort();
        before.push_back(value);
    }
    if (names.empty()) return 0;

    // Write a key the file offers, or a new one in a section it offers.
    const auto& [section, offeredKey] = names[size % names.size()];
    const QString key = (size & 1) != 0 ? offeredKey : QStringLiteral("NewKey");
    if (!Plain(section) || !Plain(key) || key.isEmpty() || key.startsWith(u'[') || key.startsWith(u';') ||
        section.contains(u']'))
        return 0;
    const QString value = QStringLiteral("written value");
    ini.WriteString(section, key, value);

    const IniFile reread(path);
    if (reread.ReadString(section, key, missing) != value) std::abort();
    for (size_t i = 0; i < names.size(); ++i) {
        const auto& [otherSection, otherKey] = names[i];
        if (otherSection.compare(section, Qt::CaseInsensitive) == 0 && otherKey.compare(key, Qt::CaseInsensitive) == 0)
            continue;
        if (!Plain(otherSection) || !Plain(otherKey) || !Plain(before[i])) continue;
        if (reread.ReadString(otherSection, otherKey, missing) != before[i]) std::abort();
    }
    return 0;
}
