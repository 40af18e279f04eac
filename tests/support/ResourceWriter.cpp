// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/ResourceWriter.h"

#include <QtEndian>

#include <algorithm>
#include <array>
#include <stdexcept>

namespace vestrane::test {

namespace {

constexpr quint32 kUnicodeResourceUid = 0x101F4A6B;
constexpr quint32 kRegistrationUid2 = 0x101F8021;
constexpr quint32 kLocalisableUid2 = 0;
// This byte fills the gap when text would start at an odd offset. Expanded writes it so that
// 16-bit text lands on a 16-bit boundary.
constexpr char kTextPadding = '\xab';
// The flags byte the compiler writes in a localisable file; readers pass it
// over.
constexpr quint8 kLocalisableFlags = 0x01;

// Little-endian, low byte first: 0x1234 is written as 34 12.
void AppendU16(QByteArray& out, quint16 value) {
    out.append(static_cast<char>(value & 0xFF)).append(static_cast<char>(value >> 8));
}

// The low half goes first, then the high half, so 0x11223344 is written as 44 33 22 11.
void AppendU32(QByteArray& out, quint32 value) {
    AppendU16(out, static_cast<quint16>(value & 0xFFFF));
    AppendU16(out, static_cast<quint16>(value >> 16));
}

// CRC-16 is computed bit by bit, most significant bit first, with polynomial 0x1021 and start
// value 0. ResourceFileBytes runs it on the six even-position and the six odd-position bytes of
// the 12-byte UID header separately.
quint16 Crc(const std::array<quint8, 6>& bytes) {
    quint16 crc = 0;
    for (const quint8 byte : bytes) {
        crc = static_cast<quint16>(crc ^ (byte << 8));
        for (int bit = 0; bit < 8; ++bit)
            crc = static_cast<quint16>((crc & 0x8000) != 0 ? (crc << 1) ^ 0x1021 : crc << 1);
    }
    return crc;
}

// Compressed Unicode in single-byte mode: ASCII as it is, Cyrillic through
// the window the scheme predefines at U+0400, anything else quoted.
QByteArray CompressText(const QString& text) {
    QByteArray out;
    bool cyrillic = false;
    for (const QChar c : text) {
        const char16_t code = c.unicode();
        // Printable ASCII, tab, newline and carriage return pass through as single bytes. Any
        // other control character falls through to the quoted case.
        if ((code >= 0x20 && code < 0x80) || code == 0x09 || code == 0x0A || code == 0x0D) {
            out.append(static_cast<char>(code));
        } else if (code >= 0x0400 && code < 0x0480) {
            // The window tag is written only before the first Cyrillic character. ASCII bytes
            // below 0x80 leave the window selected, so later Cyrillic needs no new tag. For
            // example, U+0416 becomes 0x96.
            if (!cyrillic) out.append('\x12');  // select window 2
            cyrillic = true;
            out.append(static_cast<char>(0x80 + (code - 0x0400)));
        } else {
            // A quoted unit costs three bytes: the tag, then the unit high byte first. This is the
            // reverse of the little-endian plain fields.
            out.append('\x0e');  // quote one 16-bit unit
            out.append(static_cast<char>(code >> 8)).append(static_cast<char>(code & 0xFF));
        }
    }
    return out;
}

// A run length under 0x80 takes one byte. A longer one takes two bytes, high byte first, with the
// top bit set, so 300 (0x12C) becomes 81 2C. Lengths over 15 bits throw.
void AppendRun(QByteArray& out, const QByteArray& run) {
    if (run.size() > 0x7FFF) throw std::invalid_argument("a run of more than 32767 bytes");
    if (run.size() >= 0x80) {
        out.append(static_cast<char>(0x80 | (run.size() >> 8))).append(static_cast<char>(run.size() & 0xFF));
    } else {
        out.append(static_cast<char>(run.size()));
    }
    out.append(run);
}

}  // namespace

ResourceData::Piece& ResourceData::Last() {
    // A piece ends at its text. Once the last piece holds text, the next field opens a new piece,
    // so only the final piece can lack text.
    if (pieces_.empty() || !pieces_.back().text.isEmpty()) pieces_.emplace_back();
    return pieces_.back();
}

ResourceData& ResourceData::Byte(quint8 value) {
    Last().plain.append(static_cast<char>(value));
    return *this;
}

ResourceData& ResourceData::Word(quint16 value) {
    AppendU16(Last().plain, value);
    return *this;
}

ResourceData& ResourceData::Long(quint32 value) {
    AppendU32(Last().plain, value);
    return *this;
}

// The length byte goes into the plain bytes, and the text closes that same piece. The length is
// counted in UTF-16 units. An empty text writes only a zero length byte and leaves the piece open,
// so it adds no padding and no run.
ResourceData& ResourceData::Text(const QString& text) {
    if (text.size() > 255) throw std::invalid_argument("LTEXT of more than 255 characters");
    Byte(static_cast<quint8>(text.size()));
    pieces_.back().text = text;
    return *this;
}

// LTEXT8 is stored entirely as plain bytes. A resource whose only strings are LTEXT8 therefore has
// HasText false and is stored expanded.
ResourceData& ResourceData::Text8(const QByteArray& text) {
    if (text.size() > 255) throw std::invalid_argument("LTEXT8 of more than 255 characters");
    Byte(static_cast<quint8>(text.size()));
    Last().plain.append(text);
    return *this;
}

bool ResourceData::HasText() const {
    return std::any_of(pieces_.begin(), pieces_.end(), [](const Piece& piece) { return !piece.text.isEmpty(); });
}

QByteArray ResourceData::Expanded() const {
    QByteArray out;
    for (const Piece& piece : pieces_) {
        out.append(piece.plain);
        if (piece.text.isEmpty()) continue;
        // Padding depends on the length of everything written so far, because the boundary is
        // counted from the start of the resource, not the piece.
        if (out.size() % 2 != 0) out.append(kTextPadding);
        for (const QChar c : piece.text) AppendU16(out, c.unicode());
    }
    return out;
}

QByteArray ResourceData::Compressed() const {
    // Runs start with compressed Unicode, here empty: every resource starts
    // with plain fields.
    QByteArray out(1, '\0');
    // Runs alternate, starting with the empty text run written first. Every piece gives a plain
    // run, and all pieces but possibly the last add a text run, so two runs of the same kind never
    // meet. Compressed text gets no padding.
    for (const Piece& piece : pieces_) {
        AppendRun(out, piece.plain);
        if (!piece.text.isEmpty()) AppendRun(out, CompressText(piece.text));
    }
    return out;
}

QByteArray ResourceFileBytes(quint32 uid2, quint32 uid3, const std::vector<ResourceData>& resources, quint8 flags) {
    QByteArray file;
    AppendU32(file, kUnicodeResourceUid);
    AppendU32(file, uid2);
    AppendU32(file, uid3);
    std::array<quint8, 6> even{};
    std::array<quint8, 6> odd{};
    for (size_t i = 0; i < 6; ++i) {
        even[i] = static_cast<quint8>(file[static_cast<qsizetype>(2 * i)]);
        odd[i] = static_cast<quint8>(file[static_cast<qsizetype>(2 * i + 1)]);
    }
    // The checksum word holds the CRC of the odd-position bytes in its high half and the CRC of
    // the even-position bytes in its low half.
    AppendU32(file, (quint32{Crc(odd)} << 16) | Crc(even));

    qsizetype largest = 0;
    QByteArray bits((static_cast<qsizetype>(resources.size()) + 7) / 8, '\0');
    std::vector<QByteArray> stored;
    for (size_t i = 0; i < resources.size(); ++i) {
        const ResourceData& resource = resources[i];
        // The header records the largest expanded size, even for resources that are stored
        // compressed.
        largest = std::max(largest, resource.Expanded().size());
        if (resource.HasText()) {
            // Bit i % 8 of byte i / 8 marks resource i as compressed. For example, resource 9 sets
            // bit 1 of the second byte.
            bits[static_cast<qsizetype>(i / 8)] =
                static_cast<char>(bits[static_cast<qsizetype>(i / 8)] | (1 << (i % 8)));
            stored.push_back(resource.Compressed());
        } else {
            stored.push_back(resource.Expanded());
        }
    }
    if (largest > 0xFFFF) throw std::invalid_argument("a resource of more than 65535 bytes");
    file.append(static_cast<char>(flags));
    AppendU16(file, static_cast<quint16>(largest));
    file.append(bits);
    QByteArray index;
    for (const QByteArray& resource : stored) {
        // Each index entry is the 16-bit offset where a resource starts, which is why the file
        // size is capped at 0xFFFF.
        AppendU16(index, static_cast<quint16>(file.size()));
        file.append(resource);
    }
    if (file.size() + index.size() > 0xFFFF) throw std::invalid_argument("a resource file of more than 64 KiB");
    // A last entry marks the end of the final resource, where the index begins. Each resource's
    // length is then the difference between neighbouring entries.
    AppendU16(index, static_cast<quint16>(file.size()));
    return file + index;
}

QByteArray RegistrationFile(const RegistrationInfo& info) {
    ResourceData resource;
    // The single resource follows RegistrationInfo's field order, with zeros written where the
    // struct has no member.
    resource.Long(0).Long(0).Text(info.appFile).Long(info.attributes).Text(info.localisableFile);
    resource.Long(info.localisableId).Byte(info.hidden).Byte(info.embeddability).Byte(info.newFile).Byte(info.launch);
    resource.Text(info.groupName).Byte(info.defaultScreen);
    resource.Word(static_cast<quint16>(info.dataTypes.size()));
    // Each data type is a zero priority word followed by its Latin-1 name.
    for (const QString& type : info.dataTypes) resource.Long(0).Text8(type.toLatin1());
    resource.Word(0).Word(0).Long(0);  // no owned files, no services, no opaque data
    return ResourceFileBytes(kRegistrationUid2, info.uid, {resource}, 0);
}

QByteArray LocalisableFile(const LocalisableInfo& info) {
    ResourceData resource;
    resource.Long(0).Long(0).Text(info.shortCaption);
    resource.Long(0).Long(0).Text(info.caption).Word(info.icons).Text(info.iconFile);
    resource.Word(0).Text({});  // no views, no group
    // A localisable file has UID2 and UID3 both 0, and kLocalisableFlags in the header.
    return ResourceFileBytes(kLocalisableUid2, 0, {resource}, kLocalisableFlags);
}

}  // namespace vestrane::test
