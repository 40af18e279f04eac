// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/SisPackage.h"

#include <QtEndian>

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <utility>

namespace vestrane {

namespace {

// Field types of the Symbian 9 package format that the reader looks at.
enum FieldType : quint32 {
    kString = 1,
    kArray = 2,
    kCompressed = 3,
    kVersion = 4,
    kDateTime = 8,
    kUid = 9,
    kLanguage = 11,
    kContents = 12,
    kController = 13,
    kInfo = 14,
    kSupportedLanguages = 15,
    kFileDescription = 24,
    kIf = 26,
    kElseIf = 27,
    kInstallBlock = 28,
    kExpression = 29,
};

constexpr quint32 kSisxUid1 = 0x10201A7A;
// The second and third UIDs of packages from before Symbian 9 (EPOC release
// 3 to 5, and release 6).
constexpr quint32 kOldUid2 = 0x1000006D;
constexpr quint32 kOldUid2Release6 = 0x10003A12;
constexpr quint32 kOldUid3 = 0x10000419;

struct Field {
    quint32 type = 0;
    QByteArrayView data;
};

// Reads the fields that lie one after another in the data of one field,
// each checked against what is left; `path` names that field in errors.
class Cursor {
public:
    Cursor(QByteArrayView data, QString path) : data_(data), path_(std::move(path)) {}

    bool AtEnd() const { return pos_ >= data_.size(); }
    qsizetype Left() const { return data_.size() - pos_; }
    QString Child(const QString& name) const { return path_.isEmpty() ? name : path_ + u'/' + name; }

    // A field deep in nested blocks keeps the start and the end of its path,
    // so the message stays one readable line.
    [[noreturn]] static void Fail(const QString& where, const QString& reason) {
        constexpr qsizetype kHead = 60;
        constexpr qsizetype kTail = 90;
        QString field = where;
        if (field.size() > kHead + kTail + 5) {
            const QString head = field.left(kHead);
            const QString tail = field.right(kTail);
            field = head.left(head.lastIndexOf(u'/')) + QStringLiteral("/.../") + tail.mid(tail.indexOf(u'/') + 1);
        }
        throw SisFormatError{field, reason, false};
    }

    QByteArrayView Take(qsizetype count, const QString& where) {
        if (count > Left()) Fail(where, QStringLiteral("needs %1 bytes where %2 are left").arg(count).arg(Left()));
        const QByteArrayView taken = data_.sliced(pos_, count);
        pos_ += count;
        return taken;
    }
    quint32 U32(const QString& where) { return qFromLittleEndian<quint32>(Take(4, where).data()); }
    quint64 U64(const QString& where) { return qFromLittleEndian<quint64>(Take(8, where).data()); }

    // The length and data of a field or array element, then the padding to
    // the next four-byte boundary (which the last field of a parent may lack).
    QByteArrayView Body(const QString& where) {
        quint64 length = U32(where);
        if (length & 0x80000000u) length = (length & 0x7FFFFFFFu) | (quint64{U32(where)} << 31);
        if (length > static_cast<quint64>(Left()))
            Fail(where,
                 QStringLiteral("length %1 runs past the end of its field (%2 bytes left)").arg(length).arg(Left()));
        const QByteArrayView body = Take(static_cast<qsizetype>(length), where);
        pos_ += std::min<qsizetype>(static_cast<qsizetype>((4 - length % 4) % 4), Left());
        return body;
    }

    Field Next(const QString& where) {
        const quint32 type = U32(where);
        return {type, Body(where)};
    }

    // The next field, which must be of `type`.
    QByteArrayView Expect(quint32 type, const QString& name) {
        const QString where = Child(name);
        if (AtEnd()) Fail(where, QStringLiteral("missing"));
        const Field field = Next(where);
        if (field.type != type)
            Fail(where, QStringLiteral("expected a field of type %1, found type %2").arg(type).arg(field.type));
        return field.data;
    }

private:
    QByteArrayView data_;
    qsizetype pos_ = 0;
    QString path_;
};

// The elements of an array field, which must all be of `elementType`.
std::vector<QByteArrayView> ArrayElements(QByteArrayView array, quint32 elementType, const QString& where) {
    Cursor cursor(array, where);
    const quint32 type = cursor.U32(where);
    std::vector<QByteArrayView> elements;
    if (cursor.AtEnd()) return elements;
    if (type != elementType)
        Cursor::Fail(where, QStringLiteral("expected elements of type %1, found type %2").arg(elementType).arg(type));
    for (int index = 0; !cursor.AtEnd(); ++index)
        elements.push_back(cursor.Body(where + u'[' + QString::number(index) + u']'));
    return elements;
}

QString Utf16Text(QByteArrayView data, const QString& where) {
    if (data.size() % 2 != 0) Cursor::Fail(where, QStringLiteral("odd length %1 for UTF-16 text").arg(data.size()));
    QString text(data.size() / 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i) text[i] = QChar(qFromLittleEndian<quint16>(data.data() + 2 * i));
    return text;
}

QString StringField(Cursor& cursor, const QString& name) {
    return Utf16Text(cursor.Expect(kString, name), cursor.Child(name));
}

QStringList StringArray(Cursor& cursor, const QString& name) {
    const QString where = cursor.Child(name);
    QStringList strings;
    int index = 0;
    for (const QByteArrayView element : ArrayElements(cursor.Expect(kArray, name), kString, where))
        strings.append(Utf16Text(element, where + u'[' + QString::number(index++) + u']'));
    return strings;
}

// A target path as a firmware list line: "z:\sys\bin\a.exe" and
// "!:\sys\bin\a.exe" become "\sys\bin\a.exe". A doubled backslash
// ("z:\resource\\a.r*", as some package files spell it) is one: no folder
// on the phone has an empty name.
QString TargetLine(const QString& target, const QString& where) {
    for (const QChar c : target)
        if (c.unicode() < 0x20)
            Cursor::Fail(where, QStringLiteral("target holds control character %1").arg(c.unicode()));
    const bool drive = target.size() >= 2 && target.at(1) == u':' &&
                       (target.at(0) == u'!' || (target.at(0).unicode() < 0x80 && target.at(0).isLetter()));
    QString line = drive ? target.mid(2) : target;
    for (qsizetype i = line.indexOf(QStringLiteral("\\\\")); i >= 0; i = line.indexOf(QStringLiteral("\\\\"), i))
        line.remove(i, 1);
    return line;
}

class ControllerReader {
public:
    explicit ControllerReader(SisPackage& package) : package_(package) {}

    void Read(QByteArrayView controller, const QString& path) {
        Cursor cursor(controller, path);
        ReadInfo(cursor.Expect(kInfo, QStringLiteral("SISInfo")), cursor.Child(QStringLiteral("SISInfo")));
        QList<int> languages;
        bool installBlock = false;
        while (!cursor.AtEnd()) {
            const Field field = cursor.Next(path);
            if (field.type == kSupportedLanguages && languages.isEmpty()) {
                languages = ReadLanguages(field.data, cursor.Child(QStringLiteral("SISSupportedLanguages")));
            } else if (field.type == kInstallBlock && !installBlock) {
                ReadInstallBlock(field.data, cursor.Child(QStringLiteral("SISInstallBlock")), 1);
                installBlock = true;
            }
            // Options, prerequisites, properties, logo, signatures and the
            // data index say nothing about the files.
        }
        if (!installBlock) Cursor::Fail(cursor.Child(QStringLiteral("SISInstallBlock")), QStringLiteral("missing"));
        if (languages.size() != names_.size())
            Cursor::Fail(cursor.Child(QStringLiteral("SISSupportedLanguages")),
                         QStringLiteral("%1 languages for %2 names").arg(languages.size()).arg(names_.size()));
        for (qsizetype i = 0; i < names_.size(); ++i) package_.names.append({languages.at(i), names_.at(i)});
    }

private:
    void ReadInfo(QByteArrayView info, const QString& path) {
        Cursor cursor(info, path);
        const QString uidPath = cursor.Child(QStringLiteral("UID"));
        const QByteArrayView uid = cursor.Expect(kUid, QStringLiteral("UID"));
        package_.uid = Cursor(uid, uidPath).U32(uidPath);
        package_.uniqueVendor = StringField(cursor, QStringLiteral("UniqueVendorName"));
        names_ = StringArray(cursor, QStringLiteral("Names"));
        package_.vendors = StringArray(cursor, QStringLiteral("VendorNames"));
        const QString versionPath = cursor.Child(QStringLiteral("Version"));
        Cursor version(cursor.Expect(kVersion, QStringLiteral("Version")), versionPath);
        for (qint32& part : package_.version) part = static_cast<qint32>(version.U32(versionPath));
        // The creation time, install type and flags say nothing of the files.
    }

    static QList<int> ReadLanguages(QByteArrayView field, const QString& path) {
        Cursor cursor(field, path);
        QList<int> languages;
        const QString where = cursor.Child(QStringLiteral("Languages"));
        int index = 0;
        for (const QByteArrayView element :
             ArrayElements(cursor.Expect(kArray, QStringLiteral("Languages")), kLanguage, where)) {
            const QString at = where + u'[' + QString::number(index++) + u']';
            languages.append(static_cast<int>(Cursor(element, at).U32(at)));
        }
        return languages;
    }

    void ReadInstallBlock(QByteArrayView block, const QString& path, int depth) {
        if (depth > kMaxSisBlockDepth)
            Cursor::Fail(path, QStringLiteral("install blocks nested deeper than %1").arg(kMaxSisBlockDepth));
        Cursor cursor(block, path);
        const QString files = cursor.Child(QStringLiteral("Files"));
        int index = 0;
        for (const QByteArrayView description :
             ArrayElements(cursor.Expect(kArray, QStringLiteral("Files")), kFileDescription, files)) {
            Cursor file(description, files + u'[' + QString::number(index++) + u']');
            const QString target = StringField(file, QStringLiteral("Target"));
            if (!target.isEmpty()) package_.lines.append(TargetLine(target, file.Child(QStringLiteral("Target"))));
        }
        // Embedded packages are other packages, with files of their own.
        ArrayElements(cursor.Expect(kArray, QStringLiteral("EmbeddedSISFiles")), kController,
                      cursor.Child(QStringLiteral("EmbeddedSISFiles")));
        const QString ifs = cursor.Child(QStringLiteral("IfBlocks"));
        index = 0;
        for (const QByteArrayView ifBlock : ArrayElements(cursor.Expect(kArray, QStringLiteral("IfBlocks")), kIf, ifs))
            ReadIf(ifBlock, ifs + u'[' + QString::number(index++) + u']', depth);
    }

    // Every branch of a condition: the files of each may be installed.
    void ReadIf(QByteArrayView ifBlock, const QString& path, int depth) {
        Cursor cursor(ifBlock, path);
        cursor.Expect(kExpression, QStringLiteral("Expression"));
        ReadInstallBlock(cursor.Expect(kInstallBlock, QStringLiteral("SISInstallBlock")),
                         cursor.Child(QStringLiteral("SISInstallBlock")), depth + 1);
        const QString elseIfs = cursor.Child(QStringLiteral("ElseIfs"));
        int index = 0;
        for (const QByteArrayView elseIf :
             ArrayElements(cursor.Expect(kArray, QStringLiteral("ElseIfs")), kElseIf, elseIfs)) {
            Cursor branch(elseIf, elseIfs + u'[' + QString::number(index++) + u']');
            branch.Expect(kExpression, QStringLiteral("Expression"));
            ReadInstallBlock(branch.Expect(kInstallBlock, QStringLiteral("SISInstallBlock")),
                             branch.Child(QStringLiteral("SISInstallBlock")), depth + 1);
        }
    }

    SisPackage& package_;
    QStringList names_;
};

// The data of a compressed field, inflated into exactly the size it
// declares and never more than kMaxSisBytes.
QByteArray Uncompressed(QByteArrayView compressed, const QString& path) {
    Cursor cursor(compressed, path);
    const quint32 algorithm = cursor.U32(path);
    const quint64 size = cursor.U64(path);
    const QByteArrayView data = cursor.Take(cursor.Left(), path);
    if (size > static_cast<quint64>(kMaxSisBytes))
        Cursor::Fail(path, QStringLiteral("uncompressed size %1 is over the %2 bytes a controller may take")
                               .arg(size)
                               .arg(kMaxSisBytes));
    if (algorithm == 0) {
        if (static_cast<quint64>(data.size()) != size)
            Cursor::Fail(path,
                         QStringLiteral("stored data of %1 bytes where %2 are declared").arg(data.size()).arg(size));
        return data.toByteArray();
    }
    if (algorithm != 1) Cursor::Fail(path, QStringLiteral("unknown compression algorithm %1").arg(algorithm));

    QByteArray out(static_cast<qsizetype>(size), Qt::Uninitialized);
    z_stream stream{};
    // Deflate data comes with or without the two-byte zlib header.
    const bool zlibHeader = data.size() >= 2 && (static_cast<quint8>(data[0]) & 0x0F) == 8 &&
                            ((static_cast<quint8>(data[0]) << 8) | static_cast<quint8>(data[1])) % 31 == 0;
    if (inflateInit2(&stream, zlibHeader ? MAX_WBITS : -MAX_WBITS) != Z_OK)
        Cursor::Fail(path, QStringLiteral("cannot start inflating"));
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int status = inflate(&stream, Z_FINISH);
    const uLong produced = stream.total_out;
    const bool outputFull = stream.avail_out == 0;
    const QString message = stream.msg != nullptr ? QString::fromLatin1(stream.msg) : QString();
    inflateEnd(&stream);
    if (status == Z_STREAM_END && produced == size) return out;
    if (status == Z_STREAM_END || ((status == Z_OK || status == Z_BUF_ERROR) && !outputFull))
        Cursor::Fail(path,
                     QStringLiteral("compressed data ends after %1 of the %2 bytes declared").arg(produced).arg(size));
    if (status == Z_OK || status == Z_BUF_ERROR)
        Cursor::Fail(path, QStringLiteral("compressed data holds more than the %1 bytes declared").arg(size));
    Cursor::Fail(path, QStringLiteral("damaged compressed data") +
                           (message.isEmpty() ? QString() : QStringLiteral(" (") + message + u')'));
}

}  // namespace

QString SisPackage::UidText() const {
    return QStringLiteral("0x") + QStringLiteral("%1").arg(uid, 8, 16, QLatin1Char('0')).toUpper();
}

QString SisPackage::VersionText() const {
    return QStringLiteral("%1.%2.%3").arg(version[0]).arg(version[1]).arg(version[2]);
}

QString SisPackage::EnglishName() const {
    for (const SisName& name : names)
        if (name.language == 1) return name.name;
    return names.isEmpty() ? QString() : names.first().name;
}

QString SisPackage::EnglishVendor() const {
    qsizetype index = 0;
    for (qsizetype i = 0; i < names.size(); ++i)
        if (names.at(i).language == 1) {
            index = i;
            break;
        }
    return index < vendors.size() ? vendors.at(index) : uniqueVendor;
}

QString SisFormatError::Text() const { return field.isEmpty() ? reason : field + QStringLiteral(": ") + reason; }

SisPackage ParseSisPackage(QByteArrayView bytes) {
    if (bytes.size() > kMaxSisBytes)
        Cursor::Fail(
            {}, QStringLiteral("%1 bytes, more than a package stub may take (%2)").arg(bytes.size()).arg(kMaxSisBytes));
    if (bytes.size() < 8) Cursor::Fail({}, QStringLiteral("%1 bytes, too short for a package").arg(bytes.size()));
    const auto word = [&bytes](qsizetype index) { return qFromLittleEndian<quint32>(bytes.data() + 4 * index); };

    SisPackage package;
    ControllerReader reader(package);
    if (bytes.size() >= 12 && word(2) == kOldUid3 && (word(1) == kOldUid2 || word(1) == kOldUid2Release6))
        throw SisFormatError{{}, QStringLiteral("an old-format package (before Symbian 9), not read"), true};
    if (word(0) == kSisxUid1) {
        // A whole package: UIDs and their checksum, then the contents, whose
        // controller may be compressed.
        Cursor file(bytes, {});
        file.Take(16, QStringLiteral("header"));
        Cursor contents(file.Expect(kContents, QStringLiteral("SISContents")), QStringLiteral("SISContents"));
        QByteArrayView wrapped;
        while (!contents.AtEnd()) {
            const Field field = contents.Next(QStringLiteral("SISContents"));
            if (field.type == kCompressed) {
                wrapped = field.data;
                break;
            }
        }
        const QString where = QStringLiteral("SISContents/SISCompressed");
        if (wrapped.isNull()) Cursor::Fail(where, QStringLiteral("missing"));
        const QByteArray controller = Uncompressed(wrapped, where);
        Cursor inner(controller, where);
        reader.Read(inner.Expect(kController, QStringLiteral("SISController")),
                    where + QStringLiteral("/SISController"));
        return package;
    }
    if (word(0) != kController)
        Cursor::Fail({}, QStringLiteral("not a package: it starts with 0x%1").arg(word(0), 8, 16, QLatin1Char('0')));
    // A stub in a firmware: the controller alone.
    Cursor file(bytes, {});
    reader.Read(file.Expect(kController, QStringLiteral("SISController")), QStringLiteral("SISController"));
    return package;
}

}  // namespace vestrane
