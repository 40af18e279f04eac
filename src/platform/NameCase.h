// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QChar>
#include <QString>
#include <QStringView>

#include <algorithm>
#include <cstddef>

namespace vestrane {

// File names compare as the firmware's own file systems compare them: one
// UTF-16 code unit at a time, each upper-cased on its own (a table of units,
// not full Unicode case folding, so "ß" never equals "SS" and a lone
// surrogate stays itself).

/// The upper case of one code unit. A letter outside ASCII never becomes an
/// ASCII letter: the dotless "ı" and the long "ſ" keep themselves, so
/// "\ſys" does not name "SYS".
inline char16_t UpcaseUnit(char16_t c) {
    if (c < 0x80) return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c;
    const char16_t upper = QChar(c).toUpper().unicode();
    return upper < 0x80 ? c : upper;
}

/// The name without the dots and blanks that end it, as the Windows file
/// functions drop them from a name they are given ("Keep.exe. " names
/// "Keep.exe"). A name of nothing but dots and blanks is kept whole.
inline QStringView WithoutTrailingDots(QStringView name) {
    qsizetype size = name.size();
    while (size > 0 && (name[size - 1] == u'.' || name[size - 1] == u' ')) --size;
    return size == 0 ? name : name.first(size);
}

/// Equal after upper-casing unit by unit, trailing dots and blanks aside.
inline bool SameFileName(QStringView a, QStringView b) {
    a = WithoutTrailingDots(a);
    b = WithoutTrailingDots(b);
    if (a.size() != b.size()) return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        const char16_t x = a[i].unicode();
        const char16_t y = b[i].unicode();
        if (x != y && UpcaseUnit(x) != UpcaseUnit(y)) return false;
    }
    return true;
}

/// The text with every code unit upper-cased on its own: two texts equal in
/// any letter case, as the file systems see it, have the same key.
inline QString UpcasedKey(QStringView text) {
    QString key(text.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i) key[i] = QChar(UpcaseUnit(text[i].unicode()));
    return key;
}

/// A hash that agrees with SameFileName (FNV-1a over the upper-cased units).
inline size_t FileNameHash(QStringView name) {
    name = WithoutTrailingDots(name);
    size_t hash = 14695981039346656037ULL;
    for (QChar c : name) {
        hash ^= UpcaseUnit(c.unicode());
        hash *= 1099511628211ULL;
    }
    return hash;
}

/// The order in which a folder is enumerated: by the upper-cased code units
/// ("A", "ab", "a_b", "b", "_x"; "ёж" before "яма"), names that differ only
/// in case by their own code units, so the order never hangs on the disk.
inline bool FileNameLess(QStringView a, QStringView b) {
    const qsizetype common = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < common; ++i) {
        const char16_t x = UpcaseUnit(a[i].unicode());
        const char16_t y = UpcaseUnit(b[i].unicode());
        if (x != y) return x < y;
    }
    if (a.size() != b.size()) return a.size() < b.size();
    return a < b;
}

}  // namespace vestrane
