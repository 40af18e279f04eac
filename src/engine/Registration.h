// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <QtGlobal>

#include <array>
#include <vector>

namespace vestrane {

/// Why bytes are no resource file the reader can take.
struct ResourceFormatError {
    /// Where: "header", "index", "resource 2", or a struct and its field,
    /// "APP_REGISTRATION_INFO/app_file"; empty for the file as a whole.
    QString field;
    QString reason;
    /// A resource file of another kind than a registration: the system
    /// passes such files over.
    bool notRegistration = false;

    /// "<field>: <reason>", or the reason alone.
    QString Text() const;
};

/// The most a registration or localisable resource file may take: real
/// ones take a few hundred bytes to a few kilobytes, so a larger file is
/// refused before it is read.
inline constexpr qint64 kMaxResourceBytes = 1024 * 1024;

/// A compiled resource file: its UIDs and its resources, each expanded from
/// its compressed Unicode. Every offset, length and run is checked against
/// the bytes that hold it; a resource never expands beyond the size the
/// header declares (at most 64 KiB). Dictionary-compressed files are
/// recognised and refused.
class ResourceFile {
public:
    /// Throws ResourceFormatError.
    explicit ResourceFile(QByteArrayView bytes);

    quint32 Uid(int index) const { return uids_[static_cast<size_t>(index)]; }
    int Count() const { return static_cast<int>(offsets_.size()) - 1; }
    /// Resource `id` (1 is the first; the upper 20 bits, a NAME offset, are
    /// ignored as the system's reader ignores them), expanded. Throws
    /// ResourceFormatError.
    QByteArray Resource(quint32 id) const;

private:
    QByteArrayView bytes_;
    std::array<quint32, 3> uids_{};
    bool unicode_ = false;
    qsizetype largest_ = 0;
    qsizetype bitArray_ = 0;
    std::vector<qsizetype> offsets_;  ///< start of each resource, then the index's own start
};

/// What a registration file says of its application.
struct AppRegistration {
    quint32 uid = 0;            ///< the third UID: the application's UID
    QString executable;         ///< app_file: "photos" (run as \sys\bin\photos.exe), or a full path
    quint32 attributes = 0;     ///< 0x4: a non-native application, whose app_file is a full path
    QString localisableFile;    ///< "\resource\apps\photos", without drive or extension; may be empty
    quint32 localisableId = 1;  ///< the resource of LOCALISABLE_APP_INFO in that file
    bool nonNative = false;     ///< the file starts with the 16-byte header of a non-native registration

    /// "0x2000A14C": eight upper-case hex digits.
    QString UidText() const;
    /// The executable as a firmware list line: "\sys\bin\photos.exe"; a
    /// non-native application's full path without its drive.
    QString ExecutableLine() const;
};

/// The registration's UID2.
inline constexpr quint32 kRegistrationUid2 = 0x101F8021;

/// Reads a registration resource file (APP_REGISTRATION_INFO, its first
/// resource). Throws ResourceFormatError for anything that is not one,
/// naming the field.
AppRegistration ParseRegistration(QByteArrayView bytes);

/// What a localisable resource file says of an application.
struct AppCaption {
    QString shortCaption;
    QString caption;
    int icons = 0;
    QString iconFile;  ///< "\resource\apps\photos_aif.mif"; may be empty
};

/// Reads LOCALISABLE_APP_INFO, resource `id` of a localisable file (an id
/// with a NAME offset needs the file's RSS_SIGNATURE). Throws
/// ResourceFormatError.
AppCaption ParseLocalisableInfo(QByteArrayView bytes, quint32 id);

}  // namespace vestrane
