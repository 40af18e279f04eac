// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <QtGlobal>

#include <vector>

namespace vestrane::test {

// Writes compiled resource files as the resource compiler lays them out:
// the UID header, a flags byte, the largest resource's size, a bit per
// resource that says it holds compressed Unicode, the resources, and the
// index of their offsets at the end. Text is compressed as the compiler
// does it (single-byte runs), so the files are the real format, not a
// plain variant the reader would also take.

/// One resource, field by field.
class ResourceData {
public:
    ResourceData& Byte(quint8 value);
    ResourceData& Word(quint16 value);
    ResourceData& Long(quint32 value);
    /// LTEXT: a length in characters, then 16-bit text on a 16-bit boundary.
    ResourceData& Text(const QString& text);
    /// LTEXT8: a length, then 8-bit text.
    ResourceData& Text8(const QByteArray& text);

    /// The resource as the reader expands it: text padded with 0xAB to a
    /// 16-bit boundary, UTF-16LE.
    QByteArray Expanded() const;
    /// The resource as runs: compressed Unicode, then plain bytes, in turn.
    QByteArray Compressed() const;
    bool HasText() const;

private:
    struct Piece {
        QByteArray plain;  ///< bytes before the text, or all of them
        QString text;      ///< empty: no text after `plain`
    };
    Piece& Last();
    std::vector<Piece> pieces_;
};

/// A resource file with UID1 0x101F4A6B, `uid2` and `uid3` and the header's
/// `flags`; each resource that holds text is stored compressed.
QByteArray ResourceFileBytes(quint32 uid2, quint32 uid3, const std::vector<ResourceData>& resources, quint8 flags);

/// APP_REGISTRATION_INFO, field by field; the defaults are the struct's.
struct RegistrationInfo {
    quint32 uid = 0;
    QString appFile;
    quint32 attributes = 0;
    QString localisableFile;
    quint32 localisableId = 1;
    quint8 hidden = 0;
    quint8 embeddability = 0;
    quint8 newFile = 0;
    quint8 launch = 0;
    QString groupName;
    quint8 defaultScreen = 0;
    /// MIME types, each at the normal priority (0).
    QStringList dataTypes;
};
/// A registration file: UID2 0x101F8021, the application's UID third.
QByteArray RegistrationFile(const RegistrationInfo& info);

/// LOCALISABLE_APP_INFO: captions and icon file, no views, no group.
struct LocalisableInfo {
    QString shortCaption;
    QString caption;
    quint16 icons = 0;
    QString iconFile;
};
/// A localisable file holding LOCALISABLE_APP_INFO as its only resource (id 1).
QByteArray LocalisableFile(const LocalisableInfo& info);

}  // namespace vestrane::test
