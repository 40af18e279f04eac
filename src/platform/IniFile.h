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
/// The file is read once when the object is made, and only when it is a
/// regular file of at most kIniFileLimit bytes: anything else (a named pipe,
/// a link to a device, a folder, a file that cannot be read) reads as empty,
/// and Problem() says why. Every write replaces one
/// key's value (creating the section or key when missing), keeps every other
/// line, and replaces the file atomically; a failed write throws Error with
/// "Unable to write to <path>". A section, key or value holding CR, LF or NUL
/// is never written (it would end the line and make keys or sections of its
/// own): the write throws Error and the file stays as it was.
class IniFile {
public:
    explicit IniFile(QString path);

    const QString& Path() const { return path_; }
    /// "<path>: <reason>" when the file is there but was not read; empty
    /// when it was read or does not exist.
    const QString& Problem() const { return problem_; }

    QString ReadString(const QString& section, const QString& key, const QString& defaultValue) const;
    int ReadInteger(const QString& section, const QString& key, int defaultValue) const;
    bool ReadBool(const QString& section, const QString& key, bool defaultValue) const;

    void WriteString(const QString& section, const QString& key, const QString& value);
    void WriteInteger(const QString& section, const QString& key, int value);
    void WriteBool(const QString& section, const QString& key, bool value);

    /// Whether `text` can stand in one line of the file: it holds no CR, LF or NUL.
    static bool Storable(const QString& text);

private:
    QString path_;
    QStringList lines_;  // the file's lines as read, kept for rewriting
    QString problem_;
};

}  // namespace vestrane
