// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/Registration.h"

#include <QtEndian>

#include <array>

namespace vestrane {

namespace {

// UID1 of a resource file whose resources may hold compressed Unicode, of a
// dictionary-compressed one, and of the header that comes before a
// non-native application's registration.
constexpr quint32 kUnicodeResourceUid = 0x101F4A6B;
constexpr quint32 kDictionaryResourceUid = 0x101F5010;
constexpr quint32 kNonNativeUid = 0x1027289D;
// Header: three UIDs and their checksum; then, in a Unicode resource file,
// a flags byte and the size of the largest resource once expanded.
constexpr qsizetype kUidBytes = 16;
// Nineteen bytes: the 16 of UIDs and checksum, one flags byte, then the 16-bit size of the largest
// expanded resource, read at offset 17.
constexpr qsizetype kUnicodeHeaderBytes = kUidBytes + 3;
// The low twelve bits of a resource id give its 1-based place in the index. Resource masks off the
// bits above them, and ParseLocalisableInfo tests those bits.
constexpr quint32 kIdBits = 0xFFF;
// The byte the resource compiler puts before text that would start at an
// odd offset.
constexpr quint8 kTextPadding = 0xAB;

// Marked noreturn so that any branch can end with it, even one that would otherwise need a value.
[[noreturn]] void Fail(const QString& field, const QString& reason) { throw ResourceFormatError{field, reason}; }

// No bounds check: callers must already know that at+2, or at+4 for U32At, lies within the bytes.
quint16 U16At(QByteArrayView bytes, qsizetype at) { return qFromLittleEndian<quint16>(bytes.data() + at); }
quint32 U32At(QByteArrayView bytes, qsizetype at) { return qFromLittleEndian<quint32>(bytes.data() + at); }

// CRC-CCITT as the system computes it for a UID checksum.
quint16 Crc(const std::array<quint8, 6>& bytes) {
    // Bitwise CRC with polynomial 0x1021 and initial value 0, most significant bit first. Each
    // byte is XORed into the top of the register, then eight shifts fold in the polynomial
    // whenever the top bit falls out.
    quint16 crc = 0;
    for (const quint8 byte : bytes) {
        crc = static_cast<quint16>(crc ^ (byte << 8));
        for (int bit = 0; bit < 8; ++bit)
            crc = static_cast<quint16>((crc & 0x8000) != 0 ? (crc << 1) ^ 0x1021 : crc << 1);
    }
    return crc;
}

// Whether bytes 12-15 are the checksum of the three UIDs before them: the
// CRC of their odd bytes above the CRC of their even bytes.
bool UidsChecked(QByteArrayView bytes) {
    // Bytes 0, 2, 4, 6, 8 and 10 go to even, and bytes 1, 3 up to 11 go to odd. Callers must
    // ensure at least 16 bytes.
    std::array<quint8, 6> even{};
    std::array<quint8, 6> odd{};
    for (size_t i = 0; i < 6; ++i) {
        even[i] = static_cast<quint8>(bytes[static_cast<qsizetype>(2 * i)]);
        odd[i] = static_cast<quint8>(bytes[static_cast<qsizetype>(2 * i + 1)]);
    }
    // The stored word is little-endian: its high 16 bits must equal the odd-byte CRC and its low
    // 16 bits the even-byte CRC.
    return U32At(bytes, 12) == ((quint32{Crc(odd)} << 16) | Crc(even));
}

// Expands one run of compressed Unicode (the Standard Compression Scheme
// for Unicode), each run starting afresh, appending UTF-16LE to `out`
// without letting it pass `limit` bytes.
class UnicodeExpander {
public:
    // `out` is the caller's buffer and must outlive the expander; bytes already in it count
    // against `limit`.
    UnicodeExpander(QByteArray& out, qsizetype limit, QString where)
        : out_(out), limit_(limit), where_(std::move(where)) {}

    // Only the read position is reset, so windows, mode and active window would carry over into a
    // second Expand call. Resource avoids this by making a new expander for each run.
    void Expand(QByteArrayView in) {
        in_ = in;
        pos_ = 0;
        while (pos_ < in_.size()) {
            if (unicodeMode_)
                UnicodeModeStep();
            else
                SingleByteStep();
        }
    }

private:
    // The scheme's static windows, used only by the quote tags 0x01-0x08 with a following byte
    // below 0x80.
    static constexpr std::array<quint32, 8> kStatic{0x0000, 0x0080, 0x0100, 0x0300, 0x2000, 0x2080, 0x2100, 0x3000};

    quint8 Byte() {
        // Every tag with operands reads through here, so a tag cut off by the run's end fails
        // instead of reading past it.
        if (pos_ >= in_.size()) Fail(where_, QStringLiteral("compressed Unicode ends inside a tag"));
        return static_cast<quint8>(in_[pos_++]);
    }

    void Put(quint32 code) {
        // Codes above U+10FFFF have no UTF-16 form. A supplementary code becomes a surrogate pair:
        // U+1F600 less 0x10000 is 0xF600, which gives 0xD800+0x3D = 0xD83D and 0xDC00+0x200 =
        // 0xDE00.
        if (code > 0x10FFFF) Fail(where_, QStringLiteral("compressed Unicode gives U+%1").arg(code, 0, 16));
        if (code >= 0x10000) {
            code -= 0x10000;
            PutUnit(static_cast<quint16>(0xD800 + (code >> 10)));
            PutUnit(static_cast<quint16>(0xDC00 + (code & 0x3FF)));
        } else {
            PutUnit(static_cast<quint16>(code));
        }
    }

    void PutUnit(quint16 unit) {
        // The limit is checked per 16-bit unit, so the output never passes the header's size, not
        // even halfway through a pair.
        if (out_.size() + 2 > limit_)
            Fail(where_, QStringLiteral("expands beyond the %1 bytes the header allows a resource").arg(limit_));
        // The low byte goes first, keeping the output UTF-16LE like uncompressed text.
        out_.append(static_cast<char>(unit & 0xFF));
        out_.append(static_cast<char>(unit >> 8));
    }

    quint32 WindowOffset(quint8 index) {
        // Index 0 and 0xA8-0xF8 are reserved. Below 0x68 the offset is index times 0x80, so 0x01
        // gives 0x0080. From 0x68 to 0xA7, 0xAC00 is added, so 0x68 gives 0xE000. Indexes
        // 0xF9-0xFF pick from kSpecial: 0xF9 gives 0x00C0 and 0xFF gives 0xFF60.
        if (index == 0 || (index >= 0xA8 && index <= 0xF8))
            Fail(where_, QStringLiteral("compressed Unicode defines a window with reserved index %1").arg(index));
        if (index < 0x68) return quint32{index} * 0x80;
        if (index < 0xA8) return quint32{index} * 0x80 + 0xAC00;
        static constexpr std::array<quint32, 7> kSpecial{0x00C0, 0x0250, 0x0370, 0x0530, 0x3040, 0x30A0, 0xFF60};
        return kSpecial[index - 0xF9u];
    }

    void DefineExtended() {
        const quint8 high = Byte();
        const quint8 low = Byte();
        // The top three bits of the first byte choose the window. The other 13 bits, joined with
        // the second byte, give its offset in 128-code steps above U+10000: bytes 0x21 0x00 set
        // window 1 to 0x10000 + (0x100 << 7) = 0x18000.
        active_ = size_t{high} >> 5;
        windows_[active_] = 0x10000 + ((((quint32{high} & 0x1F) << 8) | low) << 7);
    }

    void SingleByteStep() {
        const quint8 byte = Byte();
        // A byte from 0x80 to 0xFF is an offset into the active dynamic window: 0xC1, with that
        // window at 0x00C0, gives U+0101.
        if (byte >= 0x80) {
            Put(windows_[active_] + (byte - 0x80));
        } else if (byte >= 0x20 || byte == 0x00 || byte == 0x09 || byte == 0x0A || byte == 0x0D) {
            Put(byte);
        } else if (byte >= 0x01 && byte <= 0x08) {
            // Tags 0x01-0x08 quote one byte through a window without changing the active one. For
            // example, 0x02 then 0x05 gives static window 1 plus 5, U+0085, while 0x02 then 0x85
            // uses dynamic window 1.
            const quint8 quoted = Byte();
            const size_t window = byte - 0x01u;
            Put(quoted < 0x80 ? kStatic[window] + quoted : windows_[window] + (quoted - 0x80));
        } else if (byte == 0x0B) {
            DefineExtended();
        } else if (byte == 0x0E) {
            // Quotes one raw UTF-16 unit, high byte first, written without the code-point check of
            // Put.
            const quint8 high = Byte();
            PutUnit(static_cast<quint16>((high << 8) | Byte()));
        } else if (byte == 0x0F) {
            // Switches to Unicode mode: later steps read byte pairs until a tag switches back.
            unicodeMode_ = true;
        } else if (byte >= 0x10 && byte <= 0x17) {
            // Makes a dynamic window active without redefining it.
            active_ = byte - 0x10u;
        } else if (byte >= 0x18 && byte <= 0x1F) {
            active_ = byte - 0x18u;
            // Redefines a dynamic window and makes it active, all in one tag.
            windows_[active_] = WindowOffset(Byte());
        } else {
            Fail(where_,
                 QStringLiteral("compressed Unicode holds reserved tag 0x%1").arg(byte, 2, 16, QLatin1Char('0')));
        }
    }

    void UnicodeModeStep() {
        const quint8 byte = Byte();
        // In Unicode mode, 0xE0-0xF2 are tags. These ones return to single-byte mode with the
        // chosen window active.
        if (byte >= 0xE0 && byte <= 0xE7) {
            active_ = byte - 0xE0u;
            unicodeMode_ = false;
        } else if (byte >= 0xE8 && byte <= 0xEF) {
            active_ = byte - 0xE8u;
            windows_[active_] = WindowOffset(Byte());
            unicodeMode_ = false;
        } else if (byte == 0xF0) {
            // 0xF0 quotes a pair whose high byte would otherwise be read as a tag.
            const quint8 high = Byte();
            PutUnit(static_cast<quint16>((high << 8) | Byte()));
        } else if (byte == 0xF1) {
            DefineExtended();
            unicodeMode_ = false;
        } else if (byte == 0xF2) {
            Fail(where_, QStringLiteral("compressed Unicode holds reserved tag 0xf2"));
        } else {
            // Any other byte is the high half of a big-endian UTF-16 unit, with its low half
            // following.
            PutUnit(static_cast<quint16>((byte << 8) | Byte()));
        }
    }

    QByteArray& out_;
    qsizetype limit_;
    QString where_;
    QByteArrayView in_;
    qsizetype pos_ = 0;
    // Starts in single-byte mode, as each run does.
    bool unicodeMode_ = false;
    // Index into windows_ of the window that bytes 0x80-0xFF use in single-byte mode.
    size_t active_ = 0;
    // The scheme's default dynamic window offsets, which every new expander starts from.
    std::array<quint32, 8> windows_{0x0080, 0x00C0, 0x0400, 0x0600, 0x0900, 0x3040, 0x30A0, 0xFF00};
};

// Reads the fields of one struct of a resource in order, each checked
// against the resource's end; `path` names the struct in errors.
class StructReader {
public:
    // Holds a view of `data`, which must outlive the reader.
    StructReader(QByteArrayView data, QString path) : data_(data), path_(std::move(path)) {}

    quint32 U32(const QString& name) { return qFromLittleEndian<quint32>(Take(4, name)); }
    quint16 U16(const QString& name) { return qFromLittleEndian<quint16>(Take(2, name)); }

    // LTEXT: a length in characters, a padding byte when the text would
    // start at an odd offset, then UTF-16LE.
    QString Text(const QString& name) {
        // The length counts 16-bit characters, so a length of 3 takes six bytes. A zero length
        // reads neither padding nor text.
        const auto length = static_cast<quint8>(*Take(1, name));
        if (length == 0) return {};
        // Parity is taken within this resource's data. After two U32 fields, the length byte sits
        // at 8 and text would start at 9, so byte 9 must be 0xAB and the text starts at 10.
        if (pos_ % 2 != 0) {
            const auto padding = static_cast<quint8>(*Take(1, name));
            if (padding != kTextPadding)
                Fail(Field(name),
                     QStringLiteral("padding byte 0x%1 where 0xab belongs").arg(padding, 2, 16, QLatin1Char('0')));
        }
        const char* text = Take(2 * qsizetype{length}, name);
        QString result(length, Qt::Uninitialized);
        for (int i = 0; i < length; ++i) result[i] = QChar(qFromLittleEndian<quint16>(text + 2 * i));
        return result;
    }

private:
    QString Field(const QString& name) const { return path_ + u'/' + name; }

    const char* Take(qsizetype count, const QString& name) {
        // Compared against what remains rather than as pos_ + count, so a large count cannot
        // overflow.
        if (count > data_.size() - pos_)
            Fail(Field(name), QStringLiteral("passes the end of the resource (%1 bytes)").arg(data_.size()));
        const char* at = data_.data() + pos_;
        pos_ += count;
        return at;
    }

    QByteArrayView data_;
    qsizetype pos_ = 0;
    QString path_;
};

// Index 0 is named "resource 1", to match 1-based ids; index -1, from id 0, gives "resource 0".
QString ResourceName(qsizetype index) { return QStringLiteral("resource %1").arg(index + 1); }

}  // namespace

QString ResourceFormatError::Text() const { return field.isEmpty() ? reason : field + QStringLiteral(": ") + reason; }

ResourceFile::ResourceFile(QByteArrayView bytes) : bytes_(bytes) {
    // Both size checks come before any read. The smallest file must hold the 16 bytes UidsChecked
    // reads plus the 2-byte index position at its end.
    if (bytes.size() > kMaxResourceBytes)
        Fail({}, QStringLiteral("%1 bytes, more than a resource file may take (%2)")
                     .arg(bytes.size())
                     .arg(kMaxResourceBytes));
    if (bytes.size() < kUidBytes + 2)
        Fail({}, QStringLiteral("%1 bytes, too short for a resource file").arg(bytes.size()));
    // Without a valid UID header the file is of the plain kind, as the
    // system reads it: no compression, resources found by the index alone.
    qsizetype start = 0;
    if (UidsChecked(bytes)) {
        for (size_t i = 0; i < 3; ++i) uids_[i] = U32At(bytes, static_cast<qsizetype>(4 * i));
        // With a valid checksum, UID1 must be 0 (a plain file whose data starts after 16 bytes) or
        // the Unicode kind. A dictionary-compressed file and any other UID1 are refused.
        if (uids_[0] == kDictionaryResourceUid)
            Fail(QStringLiteral("header"), QStringLiteral("a dictionary-compressed resource file, not read"));
        if (uids_[0] == kUnicodeResourceUid) {
            if (bytes.size() < kUnicodeHeaderBytes + 2)
                Fail(QStringLiteral("header"), QStringLiteral("%1 bytes, too short for its header").arg(bytes.size()));
            unicode_ = true;
            largest_ = U16At(bytes, kUidBytes + 1);
            start = kUnicodeHeaderBytes;
        } else if (uids_[0] != 0) {
            Fail(QStringLiteral("header"),
                 QStringLiteral("UID1 0x%1 is no resource file's").arg(uids_[0], 8, 16, QLatin1Char('0')));
        } else {
            start = kUidBytes;
        }
    }
    // The index of 16-bit offsets ends the file; its last entry is its own
    // position.
    const qsizetype indexStart = U16At(bytes, bytes.size() - 2);
    if (indexStart < start || indexStart > bytes.size() - 2 || (bytes.size() - indexStart) % 2 != 0)
        Fail(QStringLiteral("index"), QStringLiteral("starts at %1, outside the %2 bytes after the header of a "
                                                     "%3-byte file, or not on a 16-bit boundary from its end")
                                          .arg(indexStart)
                                          .arg(bytes.size() - start)
                                          .arg(bytes.size()));
    // The index holds one offset per resource plus a closing entry. A 40-byte file whose last two
    // bytes hold 34 has entries at 34, 36 and 38: two resources, and the entry at 38 ends resource
    // 2.
    const qsizetype count = (bytes.size() - indexStart) / 2 - 1;
    if (unicode_) {
        // One bit per resource follows the header, rounded up to whole bytes: 10 resources take
        // two bytes, and resource data starts after them.
        bitArray_ = start;
        start += (count + 7) / 8;
        if (start > indexStart)
            Fail(QStringLiteral("index"),
                 QStringLiteral("%1 resources need a bit array that runs into the index").arg(count));
    }
    offsets_.reserve(static_cast<size_t>(count + 1));
    qsizetype previous = start;
    // Offsets may not decrease and must stay between the data start and the index, so every slice
    // in Resource lies inside the file. Equal neighbours make an empty resource, and the closing
    // entry is checked at i == count.
    for (qsizetype i = 0; i <= count; ++i) {
        const qsizetype offset = U16At(bytes, indexStart + 2 * i);
        if (offset < previous || offset > indexStart)
            Fail(QStringLiteral("index"), QStringLiteral("%1 starts at %2, outside %3 to %4")
                                              .arg(i < count ? ResourceName(i) : QStringLiteral("the index"))
                                              .arg(offset)
                                              .arg(previous)
                                              .arg(indexStart));
        offsets_.push_back(offset);
        previous = offset;
    }
}

QByteArray ResourceFile::Resource(quint32 id) const {
    // Only the low 12 bits count: id 1 and id 0x12340001 both give index 0.
    const qsizetype index = static_cast<qsizetype>(id & kIdBits) - 1;
    if (index < 0 || index >= Count())
        Fail(ResourceName(index), QStringLiteral("missing: the file holds %1 resources").arg(Count()));
    const QString where = ResourceName(index);
    const auto at = static_cast<size_t>(index);
    const QByteArrayView data = bytes_.sliced(offsets_[at], offsets_[at + 1] - offsets_[at]);
    // Bits are read least significant first: index 9 is bit 1 of the array's second byte. A file
    // without the Unicode header never has compressed resources.
    const bool compressed = unicode_ && (static_cast<quint8>(bytes_[bitArray_ + index / 8]) & (1 << (index % 8))) != 0;
    if (!compressed) return data.toByteArray();
    if (largest_ == 0) Fail(where, QStringLiteral("compressed, but the header allows a resource no bytes"));

    // Runs alternate, compressed Unicode first (which may be empty), then
    // plain bytes; a length of 128 or more takes two bytes.
    QByteArray out;
    out.reserve(largest_);
    qsizetype pos = 0;
    // The run kind flips at every step, after an empty run too. So a zero-length first run lets a
    // resource begin with plain bytes.
    for (bool unicodeRun = true; pos < data.size(); unicodeRun = !unicodeRun) {
        qsizetype length = static_cast<quint8>(data[pos++]);
        // A high bit marks a two-byte length: 0x81 0x02 gives (0x01 << 8) | 0x02 = 258.
        if ((length & 0x80) != 0) {
            if (pos >= data.size()) Fail(where, QStringLiteral("a run length ends the resource"));
            length = ((length & 0x7F) << 8) | static_cast<quint8>(data[pos++]);
        }
        if (length > data.size() - pos) Fail(where, QStringLiteral("run of %1 bytes passes its end").arg(length));
        if (length == 0) continue;
        const QByteArrayView run = data.sliced(pos, length);
        pos += length;
        if (unicodeRun) {
            // Text starts on a 16-bit boundary of the expanded resource.
            if (out.size() % 2 != 0) out.append(static_cast<char>(kTextPadding));
            // A fresh expander is made for each run, so windows and mode restart from their
            // defaults. It appends to `out` under the same largest_ limit.
            UnicodeExpander(out, largest_, where).Expand(run);
        } else {
            // Plain bytes are copied unchanged but count against the same limit.
            if (out.size() + length > largest_)
                Fail(where, QStringLiteral("expands beyond the %1 bytes the header allows a resource").arg(largest_));
            out.append(run);
        }
    }
    return out;
}

QString AppRegistration::UidText() const {
    // Eight hex digits with leading zeros, upper-cased. The "0x" prefix is added separately and
    // stays lower case: 0x2002ffac becomes "0x2002FFAC".
    return QStringLiteral("0x") + QStringLiteral("%1").arg(uid, 8, 16, QLatin1Char('0')).toUpper();
}

QString AppRegistration::ExecutableLine() const {
    // A name with a drive loses it ("c:\sys\bin\x.exe" gives "\sys\bin\x.exe"). Any other name
    // holding a backslash is kept as it is. A bare name "calc" becomes "\sys\bin\calc.exe".
    if (executable.size() >= 2 && executable.at(1) == u':') return executable.mid(2);
    if (executable.contains(u'\\')) return executable;
    return QStringLiteral("\\sys\\bin\\") + executable + QStringLiteral(".exe");
}

AppRegistration ParseRegistration(QByteArrayView bytes) {
    AppRegistration registration;
    // A non-native registration carries its own UID header first.
    if (bytes.size() >= kUidBytes && UidsChecked(bytes) && U32At(bytes, 0) == kNonNativeUid) {
        // The header is sliced off only when its checksum and UID1 both match, so ResourceFile
        // then reads the registration that follows it.
        registration.nonNative = true;
        bytes = bytes.sliced(kUidBytes);
    }
    const ResourceFile file(bytes);
    // Uid(1) is the second UID. The error is thrown directly, not through Fail, so that its third
    // member can be set to true.
    if (file.Uid(1) != kRegistrationUid2)
        throw ResourceFormatError{QStringLiteral("header"),
                                  QStringLiteral("UID2 0x%1 is not a registration's (0x%2)")
                                      .arg(file.Uid(1), 8, 16, QLatin1Char('0'))
                                      .arg(kRegistrationUid2, 8, 16, QLatin1Char('0')),
                                  true};
    registration.uid = file.Uid(2);
    if (registration.uid == 0) Fail(QStringLiteral("header"), QStringLiteral("UID3, the application's, is 0"));

    const QByteArray resource = file.Resource(1);
    StructReader info(resource, QStringLiteral("APP_REGISTRATION_INFO"));
    // The two reserved words are read only to move past them.
    info.U32(QStringLiteral("reserved_long"));
    info.U32(QStringLiteral("reserved_llink"));
    registration.executable = info.Text(QStringLiteral("app_file"));
    if (registration.executable.isEmpty())
        Fail(QStringLiteral("APP_REGISTRATION_INFO/app_file"), QStringLiteral("empty"));
    // Every character below U+0020 is refused, tab and newline included.
    for (const QChar c : registration.executable)
        if (c.unicode() < 0x20)
            Fail(QStringLiteral("APP_REGISTRATION_INFO/app_file"),
                 QStringLiteral("holds control character %1").arg(c.unicode()));
    registration.attributes = info.U32(QStringLiteral("attributes"));
    registration.localisableFile = info.Text(QStringLiteral("localisable_resource_file"));
    registration.localisableId = info.U32(QStringLiteral("localisable_resource_id"));
    // The flags, group, screen, MIME types, owned files, services and
    // opaque data that follow say nothing of the application's files.
    return registration;
}

AppCaption ParseLocalisableInfo(QByteArrayView bytes, quint32 id) {
    const ResourceFile file(bytes);
    // Bits above the low twelve mark an id with a NAME offset. Such a file's first resource must
    // be 8 bytes long, with 1 in the low 12 bits of its second word.
    if ((id & ~kIdBits) != 0) {
        // An id with a NAME offset: the first resource is the signature
        // that confirms the file has one.
        const QByteArray signature = file.Resource(1);
        if (signature.size() != 8 || (U32At(signature, 4) & kIdBits) != 1)
            Fail(QStringLiteral("RSS_SIGNATURE"),
                 QStringLiteral("resource 1 is no signature, as resource 0x%1 needs").arg(id, 0, 16));
    }
    AppCaption caption;
    const QByteArray resource = file.Resource(id);
    StructReader info(resource, QStringLiteral("LOCALISABLE_APP_INFO"));
    info.U32(QStringLiteral("reserved_long"));
    info.U32(QStringLiteral("reserved_llink"));
    caption.shortCaption = info.Text(QStringLiteral("short_caption"));
    info.U32(QStringLiteral("caption_and_icon/reserved_long"));
    info.U32(QStringLiteral("caption_and_icon/reserved_llink"));
    caption.caption = info.Text(QStringLiteral("caption_and_icon/caption"));
    // The icon count is the one 16-bit field here, so the icon file text after it may take its own
    // padding byte.
    caption.icons = info.U16(QStringLiteral("caption_and_icon/number_of_icons"));
    caption.iconFile = info.Text(QStringLiteral("caption_and_icon/icon_file"));
    return caption;
}

}  // namespace vestrane
