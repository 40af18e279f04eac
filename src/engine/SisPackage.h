// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

#include <QtGlobal>

namespace vestrane {

/// One localised name of a package and the language code it is for
/// (1 is UK English).
struct SisName {
    int language = 0;
    QString name;
    bool operator==(const SisName&) const = default;
};

/// A target that is no file of the firmware, and why: on another drive (a
/// memory card's e:), without a drive, a folder, or climbing with "..".
struct SisSkippedTarget {
    QString target;  ///< as the package spells it
    QString reason;
    bool operator==(const SisSkippedTarget&) const = default;
};

/// What a Symbian 9 package (SISX) says about itself: the facts of its
/// controller, without any file contents. A firmware keeps one such stub in
/// \system\install for every ROM package that can be upgraded or removed.
struct SisPackage {
    quint32 uid = 0;
    QList<SisName> names;    ///< one per supported language, in the package's order
    QStringList vendors;     ///< localised vendor names, in the same order
    QString uniqueVendor;    ///< the vendor name that does not change with the language
    qint32 version[3] = {};  ///< major, minor, build
    /// The target of every file description, in the order of the package
    /// (the main install block first, then its conditional blocks, depth
    /// first), as firmware list lines: the drive ("z:", "!:") removed,
    /// "\sys\bin\photos.exe", a doubled backslash made one. Only targets on
    /// the firmware's own drives (z:, c: and !:) that name a file become
    /// lines; the others are in `skipped`. Repeats are kept; empty targets
    /// (texts shown while installing) are left out. Embedded packages are
    /// other packages: their files are not listed here.
    QStringList lines;
    /// Targets that name no file of the firmware, in package order.
    QList<SisSkippedTarget> skipped;

    /// "0x20000A14": eight upper-case hex digits.
    QString UidText() const;
    /// "1.0.0".
    QString VersionText() const;
    /// The UK English name, else the first name; empty when it has none.
    QString EnglishName() const;
    /// The localised vendor name beside the English name, else the unique
    /// vendor name.
    QString EnglishVendor() const;
};

/// Why bytes are no package the reader can take.
struct SisFormatError {
    /// Where in the package: the published field names from the outside in,
    /// "SISController/SISInfo/Names[1]"; empty for the file as a whole.
    QString field;
    QString reason;
    /// A package of the format before Symbian 9: recognised, not read.
    bool oldFormat = false;

    /// "<field>: <reason>", or the reason alone.
    QString Text() const;
};

/// The most a stub file or its uncompressed controller may take: real
/// stubs take a few kilobytes, so anything larger is refused before it is
/// read or inflated.
inline constexpr qint64 kMaxSisBytes = 16 * 1024 * 1024;
/// How deep conditional install blocks may nest.
inline constexpr int kMaxSisBlockDepth = 32;

/// Reads a package from the whole of a file's bytes: a full SISX file
/// (its UID header, then the contents with a controller that may be
/// deflate-compressed) or a bare controller, as firmware stubs are. Every
/// length, count and nesting is checked against the bytes that hold it;
/// nothing is allocated beyond kMaxSisBytes. Throws SisFormatError for
/// anything malformed, naming the field, and for an old-format package
/// (oldFormat set).
SisPackage ParseSisPackage(QByteArrayView bytes);

}  // namespace vestrane
