// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ListFile.h"

#include "platform/Error.h"
#include "platform/FileSystem.h"
#include "platform/PathText.h"
#include "platform/Windows1251.h"

#include <QDir>
#include <QFile>

namespace vestrane {

namespace {

constexpr char16_t kReplacement = u'\uFFFD';

// Strict UTF-8: overlong forms, surrogates, code points above U+10FFFF,
// stray continuation bytes and truncated sequences all count as errors.
// Each error yields U+FFFD so a marked file still decodes; `valid` tells an
// unmarked file whether it is UTF-8 at all.
QString DecodeUtf8(QByteArrayView bytes, bool* valid) {
    QString text;
    text.reserve(bytes.size());
    bool ok = true;
    const qsizetype size = bytes.size();
    qsizetype i = 0;
    while (i < size) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        if (lead < 0x80) {
            text.append(QChar(static_cast<char16_t>(lead)));
            ++i;
            continue;
        }
        int extra = 0;
        char32_t code = 0;
        char32_t minimum = 0;
        if (lead >= 0xC2 && lead <= 0xDF) {
            extra = 1;
            code = lead & 0x1Fu;
            minimum = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            extra = 2;
            code = lead & 0x0Fu;
            minimum = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            extra = 3;
            code = lead & 0x07u;
            minimum = 0x10000;
        } else {
            ok = false;
            text.append(QChar(kReplacement));
            ++i;
            continue;
        }
        qsizetype next = i + 1;
        bool complete = true;
        for (int k = 0; k < extra; ++k, ++next) {
            if (next >= size || (static_cast<unsigned char>(bytes[next]) & 0xC0u) != 0x80u) {
                complete = false;
                break;
            }
            code = (code << 6) | (static_cast<unsigned char>(bytes[next]) & 0x3Fu);
        }
        if (!complete || code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            ok = false;
            text.append(QChar(kReplacement));
            i = next;  // resume at the first byte the sequence did not take
            continue;
        }
        if (code >= 0x10000) {
            text.append(QChar(QChar::highSurrogate(code)));
            text.append(QChar(QChar::lowSurrogate(code)));
        } else {
            text.append(QChar(static_cast<char16_t>(code)));
        }
        i = next;
    }
    if (valid != nullptr) *valid = ok;
    return text;
}

// Pairs of bytes to code units by hand, so that no decoder can swallow a
// second mark; an odd last byte is not a character and is dropped.
QString DecodeUtf16(QByteArrayView bytes, bool bigEndian) {
    const qsizetype units = bytes.size() / 2;
    QString text(units, Qt::Uninitialized);
    QChar* out = text.data();
    for (qsizetype u = 0; u < units; ++u) {
        const auto first = static_cast<unsigned char>(bytes[2 * u]);
        const auto second = static_cast<unsigned char>(bytes[2 * u + 1]);
        const int value = bigEndian ? (first << 8) | second : (second << 8) | first;
        out[u] = QChar(static_cast<char16_t>(value));
    }
    return text;
}

QString CutAtNul(QString text) {
    const qsizetype nul = text.indexOf(QChar(u'\0'));
    if (nul >= 0) text.truncate(nul);
    return text;
}

}  // namespace

QString DecodeListText(const QByteArray& bytes) {
    if (bytes.startsWith("\xFF\xFE")) return CutAtNul(DecodeUtf16(QByteArrayView(bytes).sliced(2), false));
    if (bytes.startsWith("\xFE\xFF")) return CutAtNul(DecodeUtf16(QByteArrayView(bytes).sliced(2), true));
    if (bytes.startsWith("\xEF\xBB\xBF")) return CutAtNul(DecodeUtf8(QByteArrayView(bytes).sliced(3), nullptr));

    // In both single-byte readings a zero byte is U+0000, so cutting the bytes
    // first gives the same text and keeps junk after the NUL from deciding
    // the encoding.
    QByteArrayView body(bytes);
    const qsizetype nul = body.indexOf('\0');
    if (nul >= 0) body = body.first(nul);
    bool valid = false;
    QString text = DecodeUtf8(body, &valid);
    return valid ? text : DecodeWindows1251(body);
}

QStringList SplitListLines(const QString& text) {
    QStringList lines;
    const qsizetype size = text.size();
    qsizetype start = 0;
    qsizetype i = 0;
    while (i < size) {
        const QChar c = text.at(i);
        if (c == u'\r' || c == u'\n') {
            lines.append(text.sliced(start, i - start));
            i += (c == u'\r' && i + 1 < size && text.at(i + 1) == u'\n') ? 2 : 1;
            start = i;
        } else {
            ++i;
        }
    }
    if (start < size) lines.append(text.sliced(start));
    return lines;
}

QStringList LoadListFile(const QString& path) {
    QByteArray bytes;
    QString reason;
    if (ReadRegularFile(path, kListFileLimit, bytes, reason) != ReadProblem::None)
        throw Error(QStringLiteral("Cannot open list file %1: %2").arg(QDir::toNativeSeparators(path), reason));
    return SplitListLines(DecodeListText(bytes));
}

void SaveListFile(const QString& path, const QStringList& lines) {
    QByteArray bytes;
    // A first line that begins with U+FEFF would be read back as a byte order
    // mark and lose it; a mark of its own in front keeps the line as it is.
    if (!lines.isEmpty() && lines.front().startsWith(QChar(0xFEFF))) bytes += "\xEF\xBB\xBF";
    for (const QString& line : lines) {
        // Such a line would come back as two lines, or cut the file short.
        if (line.contains(u'\r') || line.contains(u'\n') || line.contains(QChar(u'\0'))) {
            throw Error(QStringLiteral("Cannot write list file %1: the line \"%2\" holds a line break or NUL")
                            .arg(QDir::toNativeSeparators(path), VisibleControls(line)));
        }
        bytes += line.toUtf8();
        bytes += "\r\n";
    }
    QString reason;
    if (!WriteWholeFile(path, bytes, reason))
        throw Error(QStringLiteral("Cannot write list file %1: %2").arg(QDir::toNativeSeparators(path), reason));
}

}  // namespace vestrane
