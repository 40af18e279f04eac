// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

namespace vestrane {

/// An INI file read and written by section and key, with the behaviour of
/// the classic private-profile functions that the settings and language
/// files were written for:
/// - section and key names match without regard to case, and may hold blanks
///   and punctuation;
/// - a missing file, section or key gives the default; a present key with an
///   empty value gives an empty text;
/// - values are cut at 2047 characters;
/// - integers are decimal or 0x hexadecimal; anything else gives the default;
///   Booleans are read as integers (non-zero is true);
/// - the file may be UTF-16 LE with a mark, or text as list files are.
///
/// The file is read once when the object is made. Every write replaces one
/// key's value (creating the section or key when missing), keeps every other
/// line, and replaces the file atomically; a failed write throws Error with
/// "Unable to write to <path>".
class IniFile {
public:
    explicit IniFile(QString path);

    const QString& Path() const { return path_; }

    QString ReadString(const QString& section, const QString& key, const QString& defaultValue) const;
    int ReadInteger(const QString& section, const QString& key, int defaultValue) const;
    bool ReadBool(const QString& section, const QString& key, bool defaultValue) const;

    void WriteString(const QString& section, const QString& key, const QString& value);
    void WriteInteger(const QString& section, const QString& key, int value);
    void WriteBool(const QString& section, const QString& key, bool value);

private:
    QString path_;
    QStringList lines_;  // the file's lines as read, kept for rewriting
};

}  // namespace vestrane
