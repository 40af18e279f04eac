// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <QtGlobal>

namespace vestrane::test::sis {

// Builds Symbian 9 package bytes field by field, so tests can make the
// packages real stubs do not show: compressed, whole files, nested
// conditions, and every kind of damage.

QByteArray U32(quint32 value);
/// A field: type, 32-bit length, data, padding to four bytes.
QByteArray Field(quint32 type, const QByteArray& data);
/// An array of fields of one type (their types left out, as the format has it).
QByteArray Array(quint32 elementType, const QList<QByteArray>& elementData);
QByteArray String(const QString& text);

/// An install block: its files, then conditional blocks, each holding a
/// block of its own (its else-if branches are `elseIfs`).
struct Block {
    QStringList targets;
    QList<Block> ifs;
    QList<Block> elseIfs;
};
QByteArray InstallBlock(const Block& block);

struct Package {
    quint32 uid = 0x20000A14;
    QStringList names{QStringLiteral("photos")};
    QList<int> languages{1};
    QStringList vendors{QStringLiteral("Vendor")};
    QString uniqueVendor = QStringLiteral("Vendor");
    qint32 version[3] = {1, 2, 3};
    Block files;
};
/// The controller field of a package, as a firmware stub holds it.
QByteArray Controller(const Package& package);

enum class Compression { None, Zlib, RawDeflate };
/// A whole package file: the UID header, then the contents with the
/// controller wrapped as `compression` says.
QByteArray WholeFile(const QByteArray& controller, Compression compression, quint32 uid = 0x20000A14);

}  // namespace vestrane::test::sis
