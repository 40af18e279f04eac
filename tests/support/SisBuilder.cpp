// SPDX-License-Identifier: GPL-3.0-or-later
#include "SisBuilder.h"

#include <QtEndian>

namespace vestrane::test::sis {

namespace {

// Zeros are appended up to a multiple of four, so 6 bytes become 8.
QByteArray Padded(QByteArray bytes) {
    while (bytes.size() % 4 != 0) bytes.append('\0');
    return bytes;
}

QByteArray U64(quint64 value) {
    QByteArray bytes(8, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

}  // namespace

QByteArray U32(quint32 value) {
    QByteArray bytes(4, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

// A field is its type, the unpadded data length, then the data, padded as a whole. For example, 5
// data bytes take 16 bytes in total, while the length word still says 5.
QByteArray Field(quint32 type, const QByteArray& data) {
    return Padded(U32(type) + U32(static_cast<quint32>(data.size())) + data);
}

// Array field 2 writes the element type once. Each element then follows as its length and data,
// padded to 4, with no type word of its own.
QByteArray Array(quint32 elementType, const QList<QByteArray>& elementData) {
    QByteArray data = U32(elementType);
    for (const QByteArray& element : elementData) data += Padded(U32(static_cast<quint32>(element.size())) + element);
    return Field(2, data);
}

// String field 1 holds UTF-16LE text, and its length is counted in bytes: "ab" gives 61 00 62 00.
QByteArray String(const QString& text) {
    QByteArray data;
    for (const QChar c : text) {
        data.append(static_cast<char>(c.unicode() & 0xFF));
        data.append(static_cast<char>(c.unicode() >> 8));
    }
    return Field(1, data);
}

// Skips the 8-byte type and length and drops the padding, leaving the bare UTF-16 bytes that type
// 1 array elements carry.
static QByteArray StringData(const QString& text) { return String(text).mid(8, text.size() * 2); }

QByteArray InstallBlock(const Block& block) {
    QList<QByteArray> files;
    for (const QString& target : block.targets) {
        // Target, MIME type, hash, operation, options, lengths, index.
        const QByteArray hash = U32(1) + Field(37, QByteArray());
        files.append(String(target) + String(QString()) + Field(25, hash) + U32(0) + U32(0) + U64(0) + U64(0) + U32(0));
    }
    QList<QByteArray> ifs;
    for (const Block& inner : block.ifs) {
        QList<QByteArray> elseIfs;
        for (const Block& branch : inner.elseIfs) elseIfs.append(Field(29, U32(0) + U32(0)) + InstallBlock(branch));
        // The if's own block is rebuilt without elseIfs, so each else-if branch appears only in
        // this if's type 27 array and not again inside its body. Nested ifs recurse through
        // InstallBlock.
        ifs.append(Field(29, U32(0) + U32(0)) + InstallBlock({inner.targets, inner.ifs, {}}) + Array(27, elseIfs));
    }
    return Field(28, Array(24, files) + Array(13, {}) + Array(26, ifs));
}

QByteArray Controller(const Package& package) {
    QList<QByteArray> names;
    for (const QString& name : package.names) names.append(StringData(name));
    QList<QByteArray> vendors;
    for (const QString& vendor : package.vendors) vendors.append(StringData(vendor));
    // A date and time field made entirely of zeros.
    const QByteArray dateTime = Field(8, Field(6, U32(0)) + Field(7, QByteArray(3, '\0')));
    const QByteArray info =
        Field(9, U32(package.uid)) + String(package.uniqueVendor) + Array(1, names) + Array(1, vendors) +
        Field(4, U32(static_cast<quint32>(package.version[0])) + U32(static_cast<quint32>(package.version[1])) +
                     U32(static_cast<quint32>(package.version[2]))) +
        dateTime + QByteArray(2, '\0');
    QList<QByteArray> languages;
    for (const int language : package.languages) languages.append(U32(static_cast<quint32>(language)));
    // Only the names, vendors, UID, version, languages and files come from the package. Every
    // other array is empty, and the final type 40 field is zero.
    const QByteArray body = Field(14, info) + Field(16, Array(33, {})) + Field(15, Array(11, languages)) +
                            Field(17, Array(18, {}) + Array(18, {})) + Field(19, Array(20, {})) +
                            InstallBlock(package.files) + Field(40, U32(0));
    return Field(13, body);
}

QByteArray WholeFile(const QByteArray& controller, Compression compression, quint32 uid) {
    QByteArray data = controller;
    if (compression != Compression::None) {
        // qCompress: four bytes of size, then a zlib stream (two bytes of
        // header, deflate data, four bytes of checksum).
        data = qCompress(controller).mid(4);
        // Zlib keeps the zlib stream left after qCompress's size prefix. RawDeflate also drops the
        // 2-byte header and the 4-byte checksum, leaving bare deflate data.
        if (compression == Compression::RawDeflate) data = data.mid(2, data.size() - 6);
    }
    const QByteArray compressed =
        U32(compression == Compression::None ? 0 : 1) + U64(static_cast<quint64>(controller.size())) + data;
    const QByteArray contents = Field(34, U32(0)) + Field(3, compressed) + Field(3, U32(0) + U64(0));
    // The file starts with four words, where the third is the package UID, followed by one type 12
    // field that holds all the contents.
    return U32(0x10201A7A) + U32(0) + U32(uid) + U32(0) + Field(12, contents);
}

}  // namespace vestrane::test::sis
