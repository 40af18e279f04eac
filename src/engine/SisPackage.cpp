// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/SisPackage.h"

#include <QtEndian>

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <optional>
#include <utility>
#include <vector>

namespace vestrane {

namespace {

// Field types of the Symbian 9 package format.
enum FieldType : quint32 {
    // These are the type words that precede each field's length. Expect, Optional and
    // ArrayElements compare the word they read against them, and any mismatch ends the parse.
    kString = 1,
    kArray = 2,
    kCompressed = 3,
    kVersion = 4,
    kVersionRange = 5,
    kDate = 6,
    kTime = 7,
    kDateTime = 8,
    kUid = 9,
    kLanguage = 11,
    kContents = 12,
    kController = 13,
    kInfo = 14,
    kSupportedLanguages = 15,
    kSupportedOptions = 16,
    kPrerequisites = 17,
    kDependency = 18,
    kProperties = 19,
    kProperty = 20,
    kCertificateChain = 22,
    kLogo = 23,
    kFileDescription = 24,
    kHash = 25,
    kIf = 26,
    kElseIf = 27,
    kInstallBlock = 28,
    kExpression = 29,
    kSupportedOption = 33,
    kSignature = 36,
    kBlob = 37,
    kSignatureAlgorithm = 38,
    kSignatureCertificateChain = 39,
    kDataIndex = 40,
    kCapabilities = 41,
};

// ParseSisPackage compares the first little-endian word of the input with this value to recognise
// a whole package.
constexpr quint32 kSisxUid1 = 0x10201A7A;
// The second and third UIDs of packages from before Symbian 9 (EPOC release
// 3 to 5, and release 6).
constexpr quint32 kOldUid2 = 0x1000006D;
// ParseSisPackage accepts either of these second words, together with kOldUid3 as the third word,
// to reject an old package.
constexpr quint32 kOldUid2Release6 = 0x10003A12;
constexpr quint32 kOldUid3 = 0x10000419;
// Conditions nest their operands; a real one is a few levels deep.
constexpr int kMaxSisExpressionDepth = 256;

// The data is a view into bytes owned elsewhere, with no copy. It stays valid only while that
// buffer lives, such as the inflated controller in ParseSisPackage.
struct Field {
    quint32 type = 0;
    QByteArrayView data;
};

// For example, "Files" and 2 give "Files[2]". Error paths use this to name array elements.
QString Indexed(const QString& where, int index) { return where + u'[' + QString::number(index) + u']'; }

// Reads the fields that lie one after another in the data of one field,
// each checked against what is left; `path` names that field in errors.
class Cursor {
public:
    // Reading starts at offset 0. `path` is the prefix that Child puts before the names of the
    // fields inside.
    Cursor(QByteArrayView data, QString path) : data_(data), path_(std::move(path)) {}

    bool AtEnd() const { return pos_ >= data_.size(); }
    qsizetype Left() const { return data_.size() - pos_; }
    const QString& Path() const { return path_; }
    // With path "SISController", Child("SISInfo") gives "SISController/SISInfo". With an empty
    // path, the name stands alone.
    QString Child(const QString& name) const { return path_.isEmpty() ? name : path_ + u'/' + name; }

    // A field deep in nested blocks keeps the start and the end of its path,
    // so the message stays one readable line.
    [[noreturn]] static void Fail(const QString& where, const QString& reason) {
        // Only paths longer than 155 characters are shortened. The head is cut back to its last
        // '/' and the tail starts after its first '/', so whole segments are dropped rather than
        // split.
        constexpr qsizetype kHead = 60;
        constexpr qsizetype kTail = 90;
        QString field = where;
        if (field.size() > kHead + kTail + 5) {
            const QString head = field.left(kHead);
            const QString tail = field.right(kTail);
            field = head.left(head.lastIndexOf(u'/')) + QStringLiteral("/.../") + tail.mid(tail.indexOf(u'/') + 1);
        }
        // Every format error from the walk uses false here; only the old-format rejection in
        // ParseSisPackage throws with true.
        throw SisFormatError{field, reason, false};
    }

    QByteArrayView Take(qsizetype count, const QString& where) {
        // The check comes before slicing, so `sliced` is never asked for bytes past the end.
        if (count > Left()) Fail(where, QStringLiteral("needs %1 bytes where %2 are left").arg(count).arg(Left()));
        const QByteArrayView taken = data_.sliced(pos_, count);
        pos_ += count;
        return taken;
    }
    // Numbers are little-endian. Four bytes are consumed even when the caller ignores the value.
    quint32 U32(const QString& where) { return qFromLittleEndian<quint32>(Take(4, where).data()); }
    quint64 U64(const QString& where) { return qFromLittleEndian<quint64>(Take(8, where).data()); }
    // A number of `size` bytes that is part of this field's own data.
    void Number(qsizetype size, const QString& name) { Take(size, Child(name)); }

    // The length and data of a field or array element, then the padding to
    // the next four-byte boundary (which the last field of a parent may lack).
    QByteArrayView Body(const QString& where) {
        // A set top bit marks a long length: the low 31 bits are joined with the next word shifted
        // left by 31. For example, words 0x80000010 and 1 give 16 + 2^31 = 2147483664.
        quint64 length = U32(where);
        if (length & 0x80000000u) length = (length & 0x7FFFFFFFu) | (quint64{U32(where)} << 31);
        // The length is compared as a 64-bit value before the cast, so a huge declared length
        // fails here instead of wrapping to a negative qsizetype.
        if (length > static_cast<quint64>(Left()))
            Fail(where,
                 QStringLiteral("length %1 runs past the end of its field (%2 bytes left)").arg(length).arg(Left()));
        const QByteArrayView body = Take(static_cast<qsizetype>(length), where);
        // Padding for length 5 is (4-1)%4 = 3 bytes, and for length 8 it is 0. Capping at Left()
        // keeps pos_ at or below the size when the last field has no padding.
        pos_ += std::min<qsizetype>(static_cast<qsizetype>((4 - length % 4) % 4), Left());
        return body;
    }

    Field Next(const QString& where) {
        // A field is a type word followed by its Body, so a Field's data never includes the type
        // or length words.
        const quint32 type = U32(where);
        return {type, Body(where)};
    }

    // The type of the next field, 0 when no field follows.
    quint32 PeekType() const { return Left() >= 4 ? qFromLittleEndian<quint32>(data_.data() + pos_) : 0; }

    // The next field, which must be of `type`.
    QByteArrayView Expect(quint32 type, const QString& name) {
        // The path is built before anything is read, so "missing", truncation and wrong-type
        // errors all name the field that was expected.
        const QString where = Child(name);
        if (AtEnd()) Fail(where, QStringLiteral("missing"));
        const Field field = Next(where);
        if (field.type != type)
            Fail(where, QStringLiteral("expected a field of type %1, found type %2").arg(type).arg(field.type));
        return field.data;
    }

    // The next field when it is of `type`: the format leaves it out otherwise.
    std::optional<QByteArrayView> Optional(quint32 type, const QString& name) {
        // Only the type is peeked. A field that matches but is truncated still fails in Expect
        // rather than being treated as absent.
        if (PeekType() != type) return std::nullopt;
        return Expect(type, name);
    }

    // A field of fixed-size numbers: its data must hold `size` bytes.
    QByteArrayView Fixed(quint32 type, const QString& name, qsizetype size) {
        // Only a minimum is enforced; longer data is accepted and its extra bytes are ignored.
        const QByteArrayView data = Expect(type, name);
        if (data.size() < size)
            Fail(Child(name), QStringLiteral("%1 bytes where %2 are needed").arg(data.size()).arg(size));
        return data;
    }

private:
    // A view into the parent field's data; the Cursor never owns bytes.
    QByteArrayView data_;
    qsizetype pos_ = 0;
    QString path_;
};

// The elements of an array field, which must all be of `elementType`.
std::vector<QByteArrayView> ArrayElements(QByteArrayView array, quint32 elementType, const QString& where) {
    // One type word shared by all elements leads the array, and each element is then a length and
    // its data without its own type. Data shorter than four bytes fails in U32.
    Cursor cursor(array, where);
    const quint32 type = cursor.U32(where);
    std::vector<QByteArrayView> elements;
    // An array holding only its type word is empty, and that type word is not checked against
    // `elementType`.
    if (cursor.AtEnd()) return elements;
    if (type != elementType)
        Cursor::Fail(where, QStringLiteral("expected elements of type %1, found type %2").arg(elementType).arg(type));
    // Body consumes each element's padding, so the loop ends exactly at the array's end or fails
    // on a length that runs past it.
    for (int index = 0; !cursor.AtEnd(); ++index) elements.push_back(cursor.Body(Indexed(where, index)));
    return elements;
}

// The elements of the array field `name` that comes next in `cursor`.
std::vector<QByteArrayView> ArrayField(Cursor& cursor, quint32 elementType, const QString& name) {
    return ArrayElements(cursor.Expect(kArray, name), elementType, cursor.Child(name));
}

// An element of fixed-size numbers.
void FixedElement(QByteArrayView element, const QString& where, qsizetype size) {
    // This is a minimum check only, like Cursor::Fixed, for array elements that carry no type word
    // of their own.
    if (element.size() < size)
        Cursor::Fail(where, QStringLiteral("%1 bytes where %2 are needed").arg(element.size()).arg(size));
}

QString Utf16Text(QByteArrayView data, const QString& where) {
    // An odd byte count cannot be whole 16-bit units, so it ends the parse instead of dropping the
    // last byte.
    if (data.size() % 2 != 0) Cursor::Fail(where, QStringLiteral("odd length %1 for UTF-16 text").arg(data.size()));
    QString text(data.size() / 2, Qt::Uninitialized);
    // Each little-endian pair becomes one code unit as it is, so surrogates are copied without any
    // pairing check.
    for (qsizetype i = 0; i < text.size(); ++i) text[i] = QChar(qFromLittleEndian<quint16>(data.data() + 2 * i));
    return text;
}

QString StringField(Cursor& cursor, const QString& name) {
    // The element path is taken from Child(name) separately, because Expect has already moved the
    // cursor past the field.
    return Utf16Text(cursor.Expect(kString, name), cursor.Child(name));
}

QStringList StringArray(Cursor& cursor, const QString& name) {
    // Each string is named "<path>/<name>[i]", so an odd-length element is reported by its index.
    const QString where = cursor.Child(name);
    QStringList strings;
    int index = 0;
    for (const QByteArrayView element : ArrayField(cursor, kString, name))
        strings.append(Utf16Text(element, Indexed(where, index++)));
    return strings;
}

// A target path as a firmware list line: "z:\sys\bin\a.exe" and
// "!:\sys\bin\a.exe" become "\sys\bin\a.exe". A doubled backslash
// ("z:\resource\\a.r*", as some package files spell it) is one: no folder
// on the phone has an empty name. A target that a list line must not name
// (a file of another drive would be taken for the firmware's file of that
// path, and a folder or a ".." reaches far more than one file) gives nothing
// and the reason.
std::optional<QString> TargetLine(const QString& target, const QString& where, QString& reason) {
    // Unlike the other rejections below, a control character throws and ends the whole parse
    // instead of adding a skipped entry.
    for (const QChar c : target)
        if (c.category() == QChar::Other_Control)
            Cursor::Fail(where, QStringLiteral("target holds control character %1").arg(c.unicode()));
    // The drive letter must be ASCII, so a non-ASCII letter followed by ':' counts as no drive.
    const bool drive = target.size() >= 2 && target.at(1) == u':' &&
                       (target.at(0) == u'!' || (target.at(0).unicode() < 0x80 && target.at(0).isLetter()));
    if (!drive) {
        reason = QStringLiteral("names no drive: only the firmware's drives z:, c: and !: hold its files");
        return std::nullopt;
    }
    // Lower-casing makes "Z:" and "z:" the same drive.
    const QChar letter = target.at(0).toLower();
    if (letter != u'z' && letter != u'c' && letter != u'!') {
        reason = QStringLiteral("on drive %1:, not one of the firmware's drives z:, c: and !:").arg(letter);
        return std::nullopt;
    }
    QString line = target.mid(2);
    // Searching again from the same index collapses a run of any length. For example, four
    // backslashes lose one at a time until one is left.
    for (qsizetype i = line.indexOf(QStringLiteral("\\\\")); i >= 0; i = line.indexOf(QStringLiteral("\\\\"), i))
        line.remove(i, 1);
    const auto separator = [](QChar c) { return c == u'\\' || c == u'/'; };
    // `parts` exists only for the checks below. The returned line keeps any '/' separators exactly
    // as the target spelled them.
    const QStringList parts = QString(line).replace(u'/', u'\\').split(u'\\', Qt::SkipEmptyParts);
    // Traces: "z:" gives an empty line, so there is no path from the root; "z:\" gives no parts,
    // so it is the root; "z:\a\..\b" climbs; "z:\sys\" ends in a separator, so it is a folder;
    // "c:\sys\bin\a.exe" returns "\sys\bin\a.exe".
    if (line.isEmpty() || !separator(line.front()))
        reason = QStringLiteral("names no path from the drive's root");
    else if (parts.isEmpty())
        reason = QStringLiteral("names the drive's root, not a file");
    else if (parts.contains(QStringLiteral("..")))
        reason = QStringLiteral("climbs with \"..\"");
    else if (separator(line.back()))
        reason = QStringLiteral("names a folder, not a file");
    else
        return line;
    return std::nullopt;
}

// The version numbers: major, minor, build.
void ReadVersion(QByteArrayView data, const QString& where, qint32 (*into)[3]) {
    // All three words must be present; a null `into` walks the version only to check its length.
    Cursor version(data, where);
    for (int part = 0; part < 3; ++part) {
        const auto value = static_cast<qint32>(version.U32(where));
        if (into != nullptr) (*into)[part] = value;
    }
}

// Walks a controller field by field as the format lays it out, checking
// every length against its parent, and keeps what a package says of itself.
// The fields that say nothing of the files are walked all the same: a
// length that runs past its parent is as much a damaged package there.
class ControllerReader {
public:
    // Top-level reading starts at depth 1. Each embedded controller gets one more, and Read
    // rejects any depth over kMaxSisBlockDepth.
    ControllerReader(SisPackage& package, int depth) : package_(package), depth_(depth) {}

    // The calls follow the field order of a controller. Each Expect consumes the next field, so
    // reordering them would make valid packages fail.
    void Read(QByteArrayView controller, const QString& path) {
        if (depth_ > kMaxSisBlockDepth)
            Cursor::Fail(path, QStringLiteral("packages embedded deeper than %1").arg(kMaxSisBlockDepth));
        Cursor cursor(controller, path);
        ReadInfo(cursor.Expect(kInfo, QStringLiteral("SISInfo")), cursor.Child(QStringLiteral("SISInfo")));
        ReadOptions(cursor);
        const QList<int> languages = ReadLanguages(cursor);
        ReadPrerequisites(cursor);
        ReadProperties(cursor);
        if (const auto logo = cursor.Optional(kLogo, QStringLiteral("SISLogo"))) {
            Cursor inner(*logo, cursor.Child(QStringLiteral("SISLogo")));
            ReadFile(inner.Expect(kFileDescription, QStringLiteral("LogoFile")),
                     inner.Child(QStringLiteral("LogoFile")), false);
        }
        ReadInstallBlock(cursor.Expect(kInstallBlock, QStringLiteral("SISInstallBlock")),
                         cursor.Child(QStringLiteral("SISInstallBlock")), depth_);
        // The number of signature chains is not stored anywhere, so chains are read for as long as
        // the next type matches.
        for (int index = 0; cursor.PeekType() == kSignatureCertificateChain; ++index) ReadSignatures(cursor, index);
        cursor.Fixed(kDataIndex, QStringLiteral("SISDataIndex"), 4);
        // Fields after these would be of a later version of the format.
        if (languages.size() != names_.size())
            Cursor::Fail(cursor.Child(QStringLiteral("SISSupportedLanguages")),
                         QStringLiteral("%1 languages for %2 names").arg(languages.size()).arg(names_.size()));
        for (qsizetype i = 0; i < names_.size(); ++i) package_.names.append({languages.at(i), names_.at(i)});
    }

private:
    // The names are kept in names_ rather than in package_, because Read can only pair them once
    // the languages have been read.
    void ReadInfo(QByteArrayView info, const QString& path) {
        Cursor cursor(info, path);
        // Fixed guarantees at least four bytes, so the UID is read from the first four bytes of
        // its field.
        package_.uid = qFromLittleEndian<quint32>(cursor.Fixed(kUid, QStringLiteral("UID"), 4).data());
        package_.uniqueVendor = StringField(cursor, QStringLiteral("UniqueVendorName"));
        names_ = StringArray(cursor, QStringLiteral("Names"));
        package_.vendors = StringArray(cursor, QStringLiteral("VendorNames"));
        ReadVersion(cursor.Fixed(kVersion, QStringLiteral("Version"), 12), cursor.Child(QStringLiteral("Version")),
                    &package_.version);
        const QString timePath = cursor.Child(QStringLiteral("CreationTime"));
        // Date and Time are checked for at least 4 and 3 bytes and their values are dropped.
        Cursor time(cursor.Expect(kDateTime, QStringLiteral("CreationTime")), timePath);
        time.Fixed(kDate, QStringLiteral("Date"), 4);
        time.Fixed(kTime, QStringLiteral("Time"), 3);
        cursor.Number(1, QStringLiteral("InstallType"));
        // Packages made before the install flags existed end here.
        if (!cursor.AtEnd()) cursor.Number(1, QStringLiteral("InstallFlags"));
    }

    // Options are walked only to check their lengths; nothing from them reaches the package.
    static void ReadOptions(Cursor& controller) {
        const QString path = controller.Child(QStringLiteral("SISSupportedOptions"));
        Cursor cursor(controller.Expect(kSupportedOptions, QStringLiteral("SISSupportedOptions")), path);
        int index = 0;
        for (const QByteArrayView option : ArrayField(cursor, kSupportedOption, QStringLiteral("Options"))) {
            Cursor names(option, Indexed(cursor.Child(QStringLiteral("Options")), index++));
            StringArray(names, QStringLiteral("Names"));
        }
    }

    static QList<int> ReadLanguages(Cursor& controller) {
        const QString path = controller.Child(QStringLiteral("SISSupportedLanguages"));
        Cursor cursor(controller.Expect(kSupportedLanguages, QStringLiteral("SISSupportedLanguages")), path);
        QList<int> languages;
        const QString where = cursor.Child(QStringLiteral("Languages"));
        int index = 0;
        for (const QByteArrayView element : ArrayField(cursor, kLanguage, QStringLiteral("Languages"))) {
            const QString at = Indexed(where, index++);
            // Only the first four bytes of each language element are read; longer elements are
            // accepted.
            languages.append(static_cast<int>(Cursor(element, at).U32(at)));
        }
        return languages;
    }

    // Both the VersionRange and its upper bound are optional, and each one is detected by peeking
    // its type.
    static void ReadDependencies(Cursor& cursor, const QString& name) {
        const QString where = cursor.Child(name);
        int index = 0;
        for (const QByteArrayView element : ArrayField(cursor, kDependency, name)) {
            Cursor dependency(element, Indexed(where, index++));
            dependency.Fixed(kUid, QStringLiteral("UID"), 4);
            if (const auto range = dependency.Optional(kVersionRange, QStringLiteral("VersionRange"))) {
                Cursor versions(*range, dependency.Child(QStringLiteral("VersionRange")));
                ReadVersion(versions.Fixed(kVersion, QStringLiteral("From"), 12),
                            versions.Child(QStringLiteral("From")), nullptr);
                if (const auto to = versions.Optional(kVersion, QStringLiteral("To")))
                    ReadVersion(*to, versions.Child(QStringLiteral("To")), nullptr);
            }
            StringArray(dependency, QStringLiteral("DependencyNames"));
        }
    }

    static void ReadPrerequisites(Cursor& controller) {
        const QString path = controller.Child(QStringLiteral("SISPrerequisites"));
        Cursor cursor(controller.Expect(kPrerequisites, QStringLiteral("SISPrerequisites")), path);
        // Target devices and dependencies share one layout and are read in this order.
        ReadDependencies(cursor, QStringLiteral("TargetDevices"));
        ReadDependencies(cursor, QStringLiteral("Dependencies"));
    }

    static void ReadProperties(Cursor& controller) {
        const QString path = controller.Child(QStringLiteral("SISProperties"));
        Cursor cursor(controller.Expect(kProperties, QStringLiteral("SISProperties")), path);
        const QString where = cursor.Child(QStringLiteral("Properties"));
        int index = 0;
        for (const QByteArrayView property : ArrayField(cursor, kProperty, QStringLiteral("Properties")))
            FixedElement(property, Indexed(where, index++), 8);
    }

    static void ReadSignatures(Cursor& controller, int index) {
        // `index` counts the chains so that an error names which one failed.
        const QString path = Indexed(controller.Child(QStringLiteral("SISSignatureCertificateChain")), index);
        Cursor cursor(controller.Expect(kSignatureCertificateChain, QStringLiteral("SISSignatureCertificateChain")),
                      path);
        const QString where = cursor.Child(QStringLiteral("Signatures"));
        int signatureIndex = 0;
        for (const QByteArrayView element : ArrayField(cursor, kSignature, QStringLiteral("Signatures"))) {
            Cursor signature(element, Indexed(where, signatureIndex++));
            Cursor algorithm(signature.Expect(kSignatureAlgorithm, QStringLiteral("SignatureAlgorithm")),
                             signature.Child(QStringLiteral("SignatureAlgorithm")));
            StringField(algorithm, QStringLiteral("AlgorithmIdentifier"));
            signature.Expect(kBlob, QStringLiteral("SignatureData"));
        }
        Cursor chain(cursor.Expect(kCertificateChain, QStringLiteral("SISCertificateChain")),
                     cursor.Child(QStringLiteral("SISCertificateChain")));
        chain.Expect(kBlob, QStringLiteral("CertificateData"));
    }

    // One file description; its target becomes a line when `listed`.
    void ReadFile(QByteArrayView description, const QString& path, bool listed) {
        // The numbers after the hash are skipped by their fixed sizes, and all of them must be
        // present even when the target is not listed.
        Cursor file(description, path);
        const QString target = StringField(file, QStringLiteral("Target"));
        StringField(file, QStringLiteral("MIMEType"));
        file.Optional(kCapabilities, QStringLiteral("Capabilities"));
        Cursor hash(file.Expect(kHash, QStringLiteral("Hash")), file.Child(QStringLiteral("Hash")));
        hash.Number(4, QStringLiteral("HashAlgorithm"));
        hash.Expect(kBlob, QStringLiteral("HashData"));
        file.Number(4, QStringLiteral("Operation"));
        file.Number(4, QStringLiteral("OperationOptions"));
        file.Number(8, QStringLiteral("Length"));
        file.Number(8, QStringLiteral("UncompressedLength"));
        file.Number(4, QStringLiteral("FileIndex"));
        // An unlisted file or an empty target records nothing, neither a line nor a skipped entry.
        if (!listed || target.isEmpty()) return;
        QString reason;
        // The reason is filled only when TargetLine gives nothing, so it is read only in the else
        // branch.
        if (const auto line = TargetLine(target, file.Child(QStringLiteral("Target")), reason))
            package_.lines.append(*line);
        else
            package_.skipped.append({target, reason});
    }

    void ReadInstallBlock(QByteArrayView block, const QString& path, int depth) {
        // If-branches raise `depth` too, so embedding and condition nesting share the one
        // kMaxSisBlockDepth limit.
        if (depth > kMaxSisBlockDepth)
            Cursor::Fail(path, QStringLiteral("install blocks nested deeper than %1").arg(kMaxSisBlockDepth));
        Cursor cursor(block, path);
        const QString files = cursor.Child(QStringLiteral("Files"));
        int index = 0;
        // Files, then embedded packages, then if-blocks: the three arrays must come in this order.
        for (const QByteArrayView description : ArrayField(cursor, kFileDescription, QStringLiteral("Files")))
            ReadFile(description, Indexed(files, index++), true);
        // Embedded packages are other packages, with files of their own:
        // walked, not listed.
        const QString embedded = cursor.Child(QStringLiteral("EmbeddedSISFiles"));
        index = 0;
        for (const QByteArrayView controller : ArrayField(cursor, kController, QStringLiteral("EmbeddedSISFiles"))) {
            // A throwaway SisPackage keeps the embedded package's UID, names and lines out of
            // package_. Its errors still propagate and fail the outer parse.
            SisPackage other;
            ControllerReader(other, depth + 1).Read(controller, Indexed(embedded, index++));
        }
        const QString ifs = cursor.Child(QStringLiteral("IfBlocks"));
        index = 0;
        for (const QByteArrayView ifBlock : ArrayField(cursor, kIf, QStringLiteral("IfBlocks")))
            ReadIf(ifBlock, Indexed(ifs, index++), depth);
    }

    static void ReadExpression(QByteArrayView expression, const QString& path, int depth) {
        // Depth counts nesting within one condition only, because ReadIf starts each expression at
        // 1.
        if (depth > kMaxSisExpressionDepth)
            Cursor::Fail(path, QStringLiteral("expressions nested deeper than %1").arg(kMaxSisExpressionDepth));
        Cursor cursor(expression, path);
        cursor.Number(4, QStringLiteral("Operator"));
        cursor.Number(4, QStringLiteral("IntegerValue"));
        // The string operand is optional; when present, it is decoded only to check its UTF-16
        // length.
        if (const auto text = cursor.Optional(kString, QStringLiteral("StringValue")))
            Utf16Text(*text, cursor.Child(QStringLiteral("StringValue")));
        // Each operand is optional and recursion adds one per level, so an over-deep chain fails
        // rather than exhausting the stack.
        for (const QString& name : {QStringLiteral("LeftExpression"), QStringLiteral("RightExpression")})
            if (const auto operand = cursor.Optional(kExpression, name))
                ReadExpression(*operand, cursor.Child(name), depth + 1);
    }

    // Every branch of a condition: the files of each may be installed.
    void ReadIf(QByteArrayView ifBlock, const QString& path, int depth) {
        // Every branch's install block is read with depth + 1, whatever the conditions say,
        // because any branch may be installed.
        Cursor cursor(ifBlock, path);
        ReadExpression(cursor.Expect(kExpression, QStringLiteral("Expression")),
                       cursor.Child(QStringLiteral("Expression")), 1);
        // The if-branch and its else-ifs are siblings, so they all sit at the same depth + 1.
        ReadInstallBlock(cursor.Expect(kInstallBlock, QStringLiteral("SISInstallBlock")),
                         cursor.Child(QStringLiteral("SISInstallBlock")), depth + 1);
        const QString elseIfs = cursor.Child(QStringLiteral("ElseIfs"));
        int index = 0;
        for (const QByteArrayView elseIf : ArrayField(cursor, kElseIf, QStringLiteral("ElseIfs"))) {
            Cursor branch(elseIf, Indexed(elseIfs, index++));
            ReadExpression(branch.Expect(kExpression, QStringLiteral("Expression")),
                           branch.Child(QStringLiteral("Expression")), 1);
            ReadInstallBlock(branch.Expect(kInstallBlock, QStringLiteral("SISInstallBlock")),
                             branch.Child(QStringLiteral("SISInstallBlock")), depth + 1);
        }
    }

    // A reference: the caller's SisPackage must outlive this reader.
    SisPackage& package_;
    int depth_;
    // The names are held until Read checks them against the language count.
    QStringList names_;
};

// The data of a compressed field, inflated into exactly the size it
// declares and never more than kMaxSisBytes.
QByteArray Uncompressed(QByteArrayView compressed, const QString& path) {
    // The layout is the algorithm word, a 64-bit uncompressed size, and then all the remaining
    // bytes as data.
    Cursor cursor(compressed, path);
    const quint32 algorithm = cursor.U32(path);
    const quint64 size = cursor.U64(path);
    const QByteArrayView data = cursor.Take(cursor.Left(), path);
    // The size is checked before any allocation, so a declared size cannot force a large buffer.
    if (size > static_cast<quint64>(kMaxSisBytes))
        Cursor::Fail(path, QStringLiteral("uncompressed size %1 is over the %2 bytes a controller may take")
                               .arg(size)
                               .arg(kMaxSisBytes));
    // Algorithm 0 stores the data as it is, and its length must equal the declared size exactly.
    if (algorithm == 0) {
        if (static_cast<quint64>(data.size()) != size)
            Cursor::Fail(path,
                         QStringLiteral("stored data of %1 bytes where %2 are declared").arg(data.size()).arg(size));
        return data.toByteArray();
    }
    if (algorithm != 1) Cursor::Fail(path, QStringLiteral("unknown compression algorithm %1").arg(algorithm));

    // The buffer has exactly the declared size, so inflate cannot write past it; overflow shows up
    // as a full buffer without the stream's end.
    QByteArray out(static_cast<qsizetype>(size), Qt::Uninitialized);
    z_stream stream{};
    // Deflate data comes with or without the two-byte zlib header.
    const bool zlibHeader = data.size() >= 2 && (static_cast<quint8>(data[0]) & 0x0F) == 8 &&
                            ((static_cast<quint8>(data[0]) << 8) | static_cast<quint8>(data[1])) % 31 == 0;
    // A negative window size makes zlib read raw deflate with no header.
    if (inflateInit2(&stream, zlibHeader ? MAX_WBITS : -MAX_WBITS) != Z_OK)
        Cursor::Fail(path, QStringLiteral("cannot start inflating"));
    // zlib's next_in is not const, so the const_cast is needed; inflate only reads from it.
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    // One Z_FINISH call is made with all input and the whole output, so no loop is needed.
    const int status = inflate(&stream, Z_FINISH);
    // The results are copied out before inflateEnd, so the checks below do not touch the stream
    // after it is released.
    const uLong produced = stream.total_out;
    const bool outputFull = stream.avail_out == 0;
    const QString message = stream.msg != nullptr ? QString::fromLatin1(stream.msg) : QString();
    inflateEnd(&stream);
    // Success needs both the stream's end and exactly the declared byte count.
    if (status == Z_STREAM_END && produced == size) return out;
    // The output is short when the stream ended early, or when inflate stopped with room left
    // because the input ran out.
    if (status == Z_STREAM_END || ((status == Z_OK || status == Z_BUF_ERROR) && !outputFull))
        Cursor::Fail(path,
                     QStringLiteral("compressed data ends after %1 of the %2 bytes declared").arg(produced).arg(size));
    // A full buffer without the stream's end means the data would produce more bytes than
    // declared.
    if (status == Z_OK || status == Z_BUF_ERROR)
        Cursor::Fail(path, QStringLiteral("compressed data holds more than the %1 bytes declared").arg(size));
    // Any other status is a data error, and zlib's message is appended when it gave one.
    Cursor::Fail(path, QStringLiteral("damaged compressed data") +
                           (message.isEmpty() ? QString() : QStringLiteral(" (") + message + u')'));
}

}  // namespace

QString SisPackage::UidText() const {
    // For example, uid 0x1A gives "0x0000001A". Only the digits pass through toUpper, because "0x"
    // is joined afterwards.
    return QStringLiteral("0x") + QStringLiteral("%1").arg(uid, 8, 16, QLatin1Char('0')).toUpper();
}

QString SisPackage::VersionText() const {
    // The parts are signed, so a word read from the file with its top bit set prints as a negative
    // number.
    return QStringLiteral("%1.%2.%3").arg(version[0]).arg(version[1]).arg(version[2]);
}

QString SisPackage::EnglishName() const {
    // The first name with language code 1 wins. Otherwise the first name is used, and an empty
    // string when there are none.
    for (const SisName& name : names)
        if (name.language == 1) return name.name;
    return names.isEmpty() ? QString() : names.first().name;
}

QString SisPackage::EnglishVendor() const {
    // The vendor is chosen at the index of the first language-1 name, or index 0 when there is
    // none. For example, languages [2, 1] with vendors ["A", "B"] give "B".
    qsizetype index = 0;
    for (qsizetype i = 0; i < names.size(); ++i)
        if (names.at(i).language == 1) {
            index = i;
            break;
        }
    // When vendors is shorter than that index, for example empty, uniqueVendor is returned
    // instead.
    return index < vendors.size() ? vendors.at(index) : uniqueVendor;
}

// An empty field, as the whole-input errors use, leaves the reason alone, without a leading ": ".
QString SisFormatError::Text() const { return field.isEmpty() ? reason : field + QStringLiteral(": ") + reason; }

SisPackage ParseSisPackage(QByteArrayView bytes) {
    // The size limit is checked first, so oversized input fails before any word is read.
    if (bytes.size() > kMaxSisBytes)
        Cursor::Fail(
            {}, QStringLiteral("%1 bytes, more than a package stub may take (%2)").arg(bytes.size()).arg(kMaxSisBytes));
    if (bytes.size() < 8) Cursor::Fail({}, QStringLiteral("%1 bytes, too short for a package").arg(bytes.size()));
    // word(i) reads the little-endian word at byte 4*i. The 8-byte minimum covers words 0 and 1,
    // and word 2 is read only after a 12-byte check.
    const auto word = [&bytes](qsizetype index) { return qFromLittleEndian<quint32>(bytes.data() + 4 * index); };

    SisPackage package;
    // The reader starts at depth 1, like every top-level controller.
    ControllerReader reader(package, 1);
    // The old-format check runs before the new-format test and throws with true instead of going
    // through Cursor::Fail.
    if (bytes.size() >= 12 && word(2) == kOldUid3 && (word(1) == kOldUid2 || word(1) == kOldUid2Release6))
        throw SisFormatError{{}, QStringLiteral("an old-format package (before Symbian 9), not read"), true};
    if (word(0) == kSisxUid1) {
        // A whole package: UIDs and their checksum, then the contents, whose
        // controller may be compressed.
        Cursor file(bytes, {});
        // The 16-byte header is skipped without checking its values.
        file.Take(16, QStringLiteral("header"));
        Cursor contents(file.Expect(kContents, QStringLiteral("SISContents")), QStringLiteral("SISContents"));
        QByteArrayView wrapped;
        // Fields of SISContents are consumed one by one until the first compressed field; any
        // other fields before it are skipped.
        while (!contents.AtEnd()) {
            const Field field = contents.Next(QStringLiteral("SISContents"));
            if (field.type == kCompressed) {
                wrapped = field.data;
                break;
            }
        }
        const QString where = QStringLiteral("SISContents/SISCompressed");
        // `wrapped` stays null when the loop found no compressed field.
        if (wrapped.isNull()) Cursor::Fail(where, QStringLiteral("missing"));
        // `controller` owns the inflated bytes. It lives until the return, so the views the reader
        // takes from it stay valid.
        const QByteArray controller = Uncompressed(wrapped, where);
        Cursor inner(controller, where);
        reader.Read(inner.Expect(kController, QStringLiteral("SISController")),
                    where + QStringLiteral("/SISController"));
        return package;
    }
    // The PC tools write a controller alone without its type: its length
    // comes first, then the package's information.
    if (word(0) != kController && bytes.size() >= 12 && word(1) == kInfo)
        Cursor::Fail({}, QStringLiteral("a controller without its type field (as PC tools write it), not a firmware "
                                        "stub, which starts with the field type 13"));
    // For example, input starting with the bytes 01 00 00 00 reports "starts with 0x00000001".
    if (word(0) != kController)
        Cursor::Fail({}, QStringLiteral("not a package: it starts with 0x%1").arg(word(0), 8, 16, QLatin1Char('0')));
    // A stub in a firmware: the controller alone.
    Cursor file(bytes, {});
    // A stub is read as one controller field at the start of the input; trailing bytes after it
    // are not examined.
    reader.Read(file.Expect(kController, QStringLiteral("SISController")), QStringLiteral("SISController"));
    return package;
}

}  // namespace vestrane
