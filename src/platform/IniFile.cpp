// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/IniFile.h"

#include "platform/Error.h"
#include "platform/FileSystem.h"
#include "platform/ListFile.h"
#include "platform/PathText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <climits>
#include <utility>

namespace vestrane {

namespace {

// The reader these files were written for returns at most this many
// characters (a 2048-character buffer with its terminator).
constexpr qsizetype kMaxValueLength = 2047;

bool IsBlank(QChar c) { return c == u' ' || c == u'\t'; }

QStringView TrimBlanks(QStringView text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && IsBlank(text[begin])) ++begin;
    while (end > begin && IsBlank(text[end - 1])) --end;
    return text.sliced(begin, end - begin);
}

bool SameName(QStringView a, QStringView b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

enum class LineKind { Other, Section, Key };

struct ParsedLine {
    LineKind kind = LineKind::Other;
    QStringView name;   // section name or key, trimmed
    QStringView value;  // the key's value as written, trimmed
};

ParsedLine ParseLine(const QString& line) {
    const QStringView text = TrimBlanks(line);
    if (text.isEmpty() || text.front() == u';') return {};
    if (text.front() == u'[') {
        // Up to the last bracket, as the classic reader does; a line without
        // one is not a header and falls through to the key test.
        const qsizetype close = text.lastIndexOf(u']');
        if (close > 0) return {LineKind::Section, TrimBlanks(text.sliced(1, close - 1)), {}};
    }
    const qsizetype equals = text.indexOf(u'=');
    if (equals < 0) return {};
    return {LineKind::Key, TrimBlanks(text.first(equals)), TrimBlanks(text.sliced(equals + 1))};
}

// Line index of the first header named `section`, or -1.
qsizetype FindSection(const QStringList& lines, QStringView section) {
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const ParsedLine parsed = ParseLine(lines[i]);
        if (parsed.kind == LineKind::Section && SameName(parsed.name, section)) return i;
    }
    return -1;
}

// One past the last line of the section whose header is at `header`.
qsizetype SectionEnd(const QStringList& lines, qsizetype header) {
    qsizetype i = header + 1;
    while (i < lines.size() && ParseLine(lines[i]).kind != LineKind::Section) ++i;
    return i;
}

// Line index of the first `key` in [begin, end), or -1.
qsizetype FindKey(const QStringList& lines, qsizetype begin, qsizetype end, QStringView key) {
    for (qsizetype i = begin; i < end; ++i) {
        const ParsedLine parsed = ParseLine(lines[i]);
        if (parsed.kind == LineKind::Key && SameName(parsed.name, key)) return i;
    }
    return -1;
}

QString UnquoteValue(QStringView value) {
    if (value.size() >= 2 && value.front() == value.back() && (value.front() == u'"' || value.front() == u'\''))
        value = value.sliced(1, value.size() - 2);
    return value.left(kMaxValueLength).toString();
}

// Decimal with an optional sign, or "0x"/"0X" and hexadecimal digits; the
// whole text must be the number and it must fit in an int.
bool ParseInteger(QStringView text, int* result) {
    const bool hex = text.size() > 2 && text[0] == u'0' && (text[1] == u'x' || text[1] == u'X');
    bool negative = false;
    qsizetype i = 0;
    if (hex) {
        i = 2;
    } else if (!text.isEmpty() && (text[0] == u'+' || text[0] == u'-')) {
        negative = text[0] == u'-';
        i = 1;
    }
    if (i >= text.size()) return false;
    const long long base = hex ? 16 : 10;
    const long long limit = negative ? -static_cast<long long>(INT_MIN) : INT_MAX;
    long long value = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        int digit = -1;
        if (c >= u'0' && c <= u'9')
            digit = c - u'0';
        else if (hex && c >= u'a' && c <= u'f')
            digit = c - u'a' + 10;
        else if (hex && c >= u'A' && c <= u'F')
            digit = c - u'A' + 10;
        if (digit < 0) return false;
        value = value * base + digit;
        if (value > limit) return false;
    }
    *result = static_cast<int>(negative ? -value : value);
    return true;
}

}  // namespace

IniFile::IniFile(QString path) : path_(std::move(path)) {
    // A file that cannot be read reads as empty: every value takes its default.
    QByteArray bytes;
    QString reason;
    const ReadProblem problem = ReadRegularFile(path_, kIniFileLimit, bytes, reason);
    if (problem == ReadProblem::None)
        lines_ = SplitListLines(DecodeListText(bytes));
    else if (problem != ReadProblem::Missing)
        problem_ = QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path_), reason);
}

QString IniFile::ReadString(const QString& section, const QString& key, const QString& defaultValue) const {
    const qsizetype header = FindSection(lines_, section);
    if (header < 0) return defaultValue;
    const qsizetype line = FindKey(lines_, header + 1, SectionEnd(lines_, header), key);
    if (line < 0) return defaultValue;
    return UnquoteValue(ParseLine(lines_[line]).value);
}

int IniFile::ReadInteger(const QString& section, const QString& key, int defaultValue) const {
    const QString text = ReadString(section, key, QString());
    int value = 0;
    return ParseInteger(text, &value) ? value : defaultValue;
}

bool IniFile::ReadBool(const QString& section, const QString& key, bool defaultValue) const {
    return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

bool IniFile::Storable(const QString& text) {
    return !text.contains(u'\r') && !text.contains(u'\n') && !text.contains(QChar(u'\0'));
}

void IniFile::WriteString(const QString& section, const QString& key, const QString& value) {
    if (!Storable(section) || !Storable(key) || !Storable(value)) {
        throw Error(QStringLiteral("Refusing to write [%1] %2 to %3: the text holds a line break or NUL")
                        .arg(VisibleControls(section), VisibleControls(key), QDir::toNativeSeparators(path_)));
    }
    // A file that is there but was not read cannot be rewritten: its other
    // lines would be lost, and a pipe or a device is no place for settings.
    if (!problem_.isEmpty() && QFileInfo::exists(path_))
        throw Error(QStringLiteral("Unable to write to %1").arg(problem_));
    // Work on a copy so that a failed write leaves the object as the file is.
    QStringList lines = lines_;
    const qsizetype header = FindSection(lines, section);
    if (header < 0) {
        if (!lines.isEmpty() && !TrimBlanks(lines.back()).isEmpty()) lines.append(QString());
        lines.append(u'[' + section + u']');
        lines.append(key + u'=' + value);
    } else {
        const qsizetype end = SectionEnd(lines, header);
        const qsizetype line = FindKey(lines, header + 1, end, key);
        if (line >= 0) {
            lines[line] = ParseLine(lines[line]).name.toString() + u'=' + value;
        } else {
            qsizetype after = end;
            while (after > header + 1 && TrimBlanks(lines[after - 1]).isEmpty()) --after;
            lines.insert(after, key + u'=' + value);
        }
    }

    try {
        SaveListFile(path_, lines);
    } catch (const Error&) {
        throw Error(QStringLiteral("Unable to write to %1").arg(QDir::toNativeSeparators(path_)));
    }
    lines_ = std::move(lines);
}

void IniFile::WriteInteger(const QString& section, const QString& key, int value) {
    WriteString(section, key, QString::number(value));
}

void IniFile::WriteBool(const QString& section, const QString& key, bool value) {
    WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

}  // namespace vestrane
