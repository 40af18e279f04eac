// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/SisPackage.h"

#include "support/SisBuilder.h"
#include "support/TempTree.h"

#include <QDir>
#include <QRegularExpression>
#include <QtEndian>

#include <gtest/gtest.h>

namespace vestrane {
namespace {

namespace sis = test::sis;

// Each real stub .sis in this folder has a .pkg of the same name beside it, which the stub test
// reads as the expected contents.
const QString kStubs = QStringLiteral(VESTRANE_SOURCE_DIR "/tests/data/sis-stubs/");

/// What a stub's .pkg says: the header's name, UID and version, the vendor,
/// and the files of its `"" - "z:\..."` lines as list lines.
struct PkgFacts {
    QString name;
    // Stays 0 when no header line matches, as do the empty name and version.
    quint32 uid = 0;
    QString version;
    QString vendor;
    // Each entry is the target's text after the drive letter and colon, backslashes kept, in the
    // order the .pkg gives them, duplicates included.
    QStringList lines;
};

// Reads the .pkg as Latin-1 and fills only what its patterns find: a missing header or vendor line
// leaves that field at its default rather than failing.
PkgFacts ReadPkg(const QString& path) {
    const QString text = QString::fromLatin1(test::ReadBytes(path));
    PkgFacts facts;
    // MultilineOption lets ^ match at the start of any line. The static regexes are compiled once
    // for all calls. For a header like #{"Photos"},(0x20000A14),1,2,3 the captures are Photos,
    // 20000A14 (read as hex), and 1, 2 and 3.
    static const QRegularExpression header(
        QString::fromLatin1(R"re(^#\{"([^"]*)"\}\s*,\s*\(0x([0-9A-Fa-f]+)\)\s*,\s*(\d+)\s*,\s*(\d+)\s*,\s*(\d+))re"),
        QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = header.match(text);
    if (match.hasMatch()) {
        facts.name = match.captured(1);
        facts.uid = match.captured(2).toUInt(nullptr, 16);
        // The three version numbers are joined as written, so 1, 2 and 3 give "1.2.3".
        facts.version = match.captured(3) + u'.' + match.captured(4) + u'.' + match.captured(5);
    }
    static const QRegularExpression vendor(QString::fromLatin1(R"re(^%\{"([^"]*)"\})re"),
                                           QRegularExpression::MultilineOption);
    // With no vendor line, captured(1) of the failed match is an empty string.
    facts.vendor = vendor.match(text).captured(1);
    // Only lines whose source is the empty string "" are taken, and the target must start with a
    // letter or ! and a colon. For "" - "z:\sys\bin\a.exe" the capture is \sys\bin\a.exe.
    static const QRegularExpression file(QString::fromLatin1(R"re(^\s*""\s*-\s*"[A-Za-z!]:([^"]*)")re"),
                                         QRegularExpression::MultilineOption);
    for (auto it = file.globalMatch(text); it.hasNext();) facts.lines.append(it.next().captured(1));
    return facts;
}

TEST(SisPackageTest, EveryRealStubNamesTheFilesOfItsPkg) {
    const QStringList stubs = QDir(kStubs).entryList({QStringLiteral("*.sis")}, QDir::Files, QDir::Name);
    // The count is pinned so a stub missing from or added to the folder fails here rather than
    // being skipped.
    ASSERT_EQ(stubs.size(), 7);
    for (const QString& stub : stubs) {
        SCOPED_TRACE(stub.toStdString());
        // The name is copied before replace, because replace changes its string and stub is a
        // const reference.
        const PkgFacts pkg = ReadPkg(kStubs + QString(stub).replace(QStringLiteral(".sis"), QStringLiteral(".pkg")));
        const SisPackage package = ParseSisPackage(test::ReadBytes(kStubs + stub));
        EXPECT_EQ(package.uid, pkg.uid);
        EXPECT_EQ(package.EnglishName(), pkg.name);
        EXPECT_EQ(package.VersionText(), pkg.version);
        EXPECT_EQ(package.EnglishVendor(), pkg.vendor);
        // Each stub must hold exactly one name, under language 1, the language EnglishName picks
        // in the language test below.
        EXPECT_EQ(package.names, (QList<SisName>{{1, pkg.name}}));
        QStringList expected = pkg.lines;
        // removeAll must return 1, so this line has to be in the .pkg exactly once before the
        // ordered comparison below.
        if (stub == QStringLiteral("musicplayer_stub.sis")) {
            // The .pkg gained this line after the stub was built; the stub is
            // what a firmware holds.
            ASSERT_EQ(expected.removeAll(QStringLiteral("\\sys\\bin\\mpapplicationmonitor.dll")), 1);
        }
        EXPECT_EQ(package.lines, expected);
    }
}

TEST(SisPackageTest, RepeatedAndTextOnlyTargetsAndEveryDriveForm) {
    sis::Package built;
    // The list mixes an upper-case drive letter, the !: drive, an empty target and a repeat of the
    // first target.
    built.files.targets = {QStringLiteral("z:\\sys\\bin\\a.exe"), QStringLiteral("!:\\resource\\a.rsc"),
                           QStringLiteral("C:\\private\\a.txt"), QStringLiteral(""),
                           QStringLiteral("z:\\sys\\bin\\a.exe")};
    const SisPackage package = ParseSisPackage(sis::Controller(built));
    // The drive prefix is dropped whatever its case, the empty target leaves no line, and the
    // repeated target stays in place as a second line.
    EXPECT_EQ(package.lines, (QStringList{QStringLiteral("\\sys\\bin\\a.exe"), QStringLiteral("\\resource\\a.rsc"),
                                          QStringLiteral("\\private\\a.txt"), QStringLiteral("\\sys\\bin\\a.exe")}));
    // The empty target is dropped without a skipped entry.
    EXPECT_TRUE(package.skipped.isEmpty());
    // UidText and VersionText are checked on the builder's default package, which carries this UID
    // and version.
    EXPECT_EQ(package.UidText(), QStringLiteral("0x20000A14"));
    EXPECT_EQ(package.VersionText(), QStringLiteral("1.2.3"));
}

TEST(SisPackageTest, TargetsThatNameNoFileOfTheFirmwareAreSkippedWithTheReason) {
    const struct {
        const char* target;
        const char* reason;
    } cases[] = {
        {"e:\\sys\\bin\\Calcsoft.exe", "on drive e:, not one of the firmware's drives z:, c: and !:"},
        {"D:\\data\\a.txt", "on drive d:, not one of the firmware's drives z:, c: and !:"},
        {"\\no\\drive.dll", "names no drive: only the firmware's drives z:, c: and !: hold its files"},
        {"\\..\\outside\\canary", "names no drive: only the firmware's drives z:, c: and !: hold its files"},
        {"z:\\..\\outside\\canary", "climbs with \"..\""},
        {"!:\\sys\\bin\\..\\..\\..\\outside", "climbs with \"..\""},
        {"c:/sys/../../outside", "climbs with \"..\""},
        {"z:\\..", "climbs with \"..\""},
        {"!:\\", "names the drive's root, not a file"},
        {"z:\\\\", "names the drive's root, not a file"},
        {"z:\\sys\\bin\\", "names a folder, not a file"},
        {"c:", "names no path from the drive's root"},
        {"z:sys\\bin\\a.exe", "names no path from the drive's root"},
    };
    sis::Package built;
    // kept.exe comes first and is the only target expected to survive, so every other target must
    // end in skipped.
    built.files.targets.append(QStringLiteral("z:\\sys\\bin\\kept.exe"));
    for (const auto& c : cases) built.files.targets.append(QString::fromLatin1(c.target));
    const SisPackage package = ParseSisPackage(sis::Controller(built));
    EXPECT_EQ(package.lines, QStringList{QStringLiteral("\\sys\\bin\\kept.exe")});
    // The size is asserted first so the indexed loop below stays in range.
    ASSERT_EQ(package.skipped.size(), static_cast<qsizetype>(std::size(cases)));
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].target);
        // The skipped entry keeps the target as written while the reason names the drive in lower
        // case, e.g. "D:\data\a.txt" with "on drive d:".
        EXPECT_EQ(package.skipped.at(static_cast<qsizetype>(i)),
                  (SisSkippedTarget{QString::fromLatin1(cases[i].target), QString::fromLatin1(cases[i].reason)}));
    }
}

TEST(SisPackageTest, ConditionalBlocksAddTheirFilesDepthFirst) {
    sis::Package built;
    sis::Block inner{{QStringLiteral("!:\\c.dll")}, {}, {}};
    // The condition block holds b.dll, the nested block with c.dll in its second member, and a
    // block with d.dll in its third. Depth first, a block's own files come before those of its
    // nested blocks, giving a, b, c, d.
    sis::Block condition{{QStringLiteral("!:\\b.dll")}, {inner}, {sis::Block{{QStringLiteral("!:\\d.dll")}, {}, {}}}};
    built.files = {{QStringLiteral("!:\\a.dll")}, {condition}, {}};
    EXPECT_EQ(ParseSisPackage(sis::Controller(built)).lines,
              (QStringList{QStringLiteral("\\a.dll"), QStringLiteral("\\b.dll"), QStringLiteral("\\c.dll"),
                           QStringLiteral("\\d.dll")}));
}

TEST(SisPackageTest, TheEnglishNameAndVendorAreTakenAmongOtherLanguages) {
    sis::Package built;
    built.names = {QStringLiteral("Photos FR"), QStringLiteral("Photos")};
    built.vendors = {QStringLiteral("Vendeur"), QStringLiteral("Vendor")};
    // English (language 1) is second here, so the name and vendor must be chosen by language, not
    // by position.
    built.languages = {2, 1};
    SisPackage package = ParseSisPackage(sis::Controller(built));
    EXPECT_EQ(package.EnglishName(), QStringLiteral("Photos"));
    EXPECT_EQ(package.EnglishVendor(), QStringLiteral("Vendor"));

    built.names = {QStringLiteral("Fotos")};
    built.vendors = {};
    built.languages = {3};
    // With no language 1 and no vendor list, the name falls back to the only name given, and the
    // vendor to the unique vendor.
    built.uniqueVendor = QStringLiteral("Unique");
    package = ParseSisPackage(sis::Controller(built));
    EXPECT_EQ(package.EnglishName(), QStringLiteral("Fotos"));
    EXPECT_EQ(package.EnglishVendor(), QStringLiteral("Unique"));
}

TEST(SisPackageTest, AWholeFileIsReadWithItsControllerStoredOrCompressed) {
    const QByteArray controller = test::ReadBytes(kStubs + QStringLiteral("photos_stub.sis"));
    // The expected lines come from reading the bare stub, so the loop checks only that wrapping
    // the same controller changes nothing.
    const QStringList expected = ParseSisPackage(controller).lines;
    ASSERT_EQ(expected.size(), 57);
    for (const auto compression : {sis::Compression::None, sis::Compression::Zlib, sis::Compression::RawDeflate}) {
        SCOPED_TRACE(static_cast<int>(compression));
        const SisPackage package = ParseSisPackage(sis::WholeFile(controller, compression));
        EXPECT_EQ(package.uid, 0x20000A14u);
        EXPECT_EQ(package.lines, expected);
    }
}

// Writes `value` as four little-endian bytes at `offset`.
QByteArray Patched(QByteArray bytes, qsizetype offset, quint32 value) {
    // replace swaps exactly four bytes, so the size stays the same, and bytes is a copy, so the
    // caller's array is left unchanged.
    bytes.replace(offset, 4, sis::U32(value));
    return bytes;
}

// The offset of the length of the first string field holding `text`.
qsizetype StringLengthAt(const QByteArray& bytes, const QString& text) {
    const QByteArray field = sis::String(text);
    // The search uses the 8-byte field header plus the UTF-16 text and leaves out the padding that
    // follows. Adding 4 steps past the type word to the length word. If the text is absent,
    // indexOf gives -1 and the result is 3.
    return bytes.indexOf(field.left(8 + text.size() * 2)) + 4;
}

qsizetype FieldLength(const QByteArray& bytes, qsizetype at) {
    // Reads the 32-bit little-endian word at at as a length. For the controller built below,
    // offset 12 is the SISInfo length, since offset 8 holds its type.
    return static_cast<qsizetype>(qFromLittleEndian<quint32>(bytes.constData() + at));
}

QByteArray Nested(int depth) {
    sis::Block block{{QStringLiteral("!:\\deep.dll")}, {}, {}};
    // Each pass wraps the block as the only entry of a new block's second member, so depth
    // wrappers sit above the block that holds deep.dll.
    for (int i = 0; i < depth; ++i) block = sis::Block{{}, {block}, {}};
    sis::Package built;
    built.files = block;
    return sis::Controller(built);
}

// Wraps data as field 3 inside field 12, the SISContents/SISCompressed path the errors name,
// behind four 32-bit header words. The compressed field holds the algorithm word, the declared
// uncompressed size as eight little-endian bytes, then the data itself.
QByteArray CompressedWith(quint32 algorithm, quint64 declared, const QByteArray& data) {
    QByteArray compressed = sis::U32(algorithm);
    QByteArray size(8, '\0');
    // Byte i takes bits 8i to 8i+7, so 1 << 40 sets only byte 5, to 1.
    for (int i = 0; i < 8; ++i) size[i] = static_cast<char>((declared >> (8 * i)) & 0xFF);
    compressed += size + data;
    return sis::U32(0x10201A7A) + sis::U32(0) + sis::U32(1) + sis::U32(0) + sis::Field(12, sis::Field(3, compressed));
}

TEST(SisPackageTest, MalformedBytesNameTheFieldAndTheFault) {
    const QByteArray stub = test::ReadBytes(kStubs + QStringLiteral("calendar_stub.sis"));
    sis::Package built;
    built.files.targets = {QStringLiteral("!:\\target.dll")};
    const QByteArray good = sis::Controller(built);
    // This is the offset of the target's length word, which several cases below overwrite.
    const qsizetype targetLength = StringLengthAt(good, QStringLiteral("!:\\target.dll"));
    sis::Package mismatched;
    mismatched.languages = {1, 2};
    sis::Package control;
    control.files.targets = {QStringLiteral("!:\\two\nlines.dll")};
    // qCompress puts a 4-byte size before its zlib stream. mid(4) drops it so the data is a bare
    // zlib stream for algorithm 1.
    const QByteArray zlib = qCompress(good).mid(4);
    // Three header words and 32 filler bytes. The second word is overwritten below with each value
    // that should mark the old format.
    QByteArray oldFormat = sis::U32(0x10001234) + sis::U32(0x10003A12) + sis::U32(0x10000419) + QByteArray(32, 'x');

    const struct {
        const char* name;
        QByteArray bytes;
        QString error;
    } cases[] = {
        {"empty", QByteArray(), QStringLiteral("0 bytes, too short for a package")},
        {"not a package", QByteArray("PK\x03\x04 and more bytes"),
         QStringLiteral("not a package: it starts with 0x04034b50")},
        {"truncated", stub.left(100),
         QStringLiteral("SISController: length 312 runs past the end of its field (92 bytes left)")},
        {"length past the end", Patched(good, targetLength, 0x7FFFFFF0),
         QStringLiteral("SISController/SISInstallBlock/Files[0]/Target: length 2147483632 runs past the end of "
                        "its field")},
        {"63-bit length", Patched(good, targetLength, 0x80000001),
         QStringLiteral("SISController/SISInstallBlock/Files[0]/Target: length")},
        {"odd text length", Patched(good, targetLength, 3),
         QStringLiteral("SISController/SISInstallBlock/Files[0]/Target: odd length 3 for UTF-16 text")},
        {"wrong field", Patched(good, 8, 99),
         QStringLiteral("SISController/SISInfo: expected a field of type 14, found type 99")},
        {"names without languages", sis::Controller(mismatched),
         QStringLiteral("SISController/SISSupportedLanguages: 2 languages for 1 names")},
        {"line break in a target", sis::Controller(control),
         QStringLiteral("SISController/SISInstallBlock/Files[0]/Target: target holds control character 10")},
        {"no install block", sis::Field(13, good.mid(8, 8 + (FieldLength(good, 12) + 3) / 4 * 4)),
         QStringLiteral("SISController/SISSupportedOptions: missing")},
        {"deep nesting", Nested(kMaxSisBlockDepth),
         QStringLiteral("SISController/SISInstallBlock/IfBlocks[0]/SISInstallBlock/.../IfBlocks[0]/SISInstallBlock/"
                        "IfBlocks[0]/SISInstallBlock/IfBlocks[0]/SISInstallBlock: install blocks nested deeper than "
                        "32")},
        {"inflates to less", CompressedWith(1, static_cast<quint64>(good.size()) + 10, zlib),
         QStringLiteral("SISContents/SISCompressed: compressed data ends after")},
        {"inflates to more", CompressedWith(1, static_cast<quint64>(good.size()) - 10, zlib),
         QStringLiteral("SISContents/SISCompressed: compressed data holds more than the")},
        {"damaged deflate data", CompressedWith(1, 100, QByteArray(40, '\xff')),
         QStringLiteral("SISContents/SISCompressed: damaged compressed data")},
        {"huge declared size", CompressedWith(1, quint64{1} << 40, zlib),
         QStringLiteral("SISContents/SISCompressed: uncompressed size 1099511627776 is over the 16777216 bytes")},
        {"unknown compression", CompressedWith(7, static_cast<quint64>(good.size()), good),
         QStringLiteral("SISContents/SISCompressed: unknown compression algorithm 7")},
        {"no controller inside", CompressedWith(0, 8, sis::Field(14, {})),
         QStringLiteral("SISContents/SISCompressed/SISController: expected a field of type 13, found type 14")},
    };
    // For "truncated", 100 bytes less the 8-byte controller header leaves the 92 bytes the message
    // names. For "no install block", a SISInfo length of 13 would be padded to 16, giving 24 bytes
    // with the header. For "no controller inside", stored data of 8 bytes is exactly an empty
    // field 14, header only.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            ParseSisPackage(c.bytes);
            ADD_FAILURE() << "read without an error";
        } catch (const SisFormatError& error) {
            // Only a prefix is compared, so a case can give just the start of a message, as
            // "63-bit length" does.
            EXPECT_TRUE(error.Text().startsWith(c.error)) << error.Text().toStdString();
            // None of these malformed inputs may be reported as an old-format package.
            EXPECT_FALSE(error.oldFormat);
        }
    }
    // Nested just as deep as allowed, the file is read.
    EXPECT_EQ(ParseSisPackage(Nested(kMaxSisBlockDepth - 1)).lines, QStringList{QStringLiteral("\\deep.dll")});

    // Both values in the second header word must give the fixed old-format text, with the
    // oldFormat flag set.
    for (const quint32 uid2 : {0x1000006Du, 0x10003A12u}) {
        try {
            ParseSisPackage(Patched(oldFormat, 4, uid2));
            ADD_FAILURE() << "an old-format package was read";
        } catch (const SisFormatError& error) {
            EXPECT_TRUE(error.oldFormat);
            EXPECT_EQ(error.Text(), QStringLiteral("an old-format package (before Symbian 9), not read"));
        }
    }
}

// Every prefix and every byte changed, of the real stubs: each is read or
// refused with a SisFormatError, never anything else (the sanitizer build
// watches the reads).
TEST(SisPackageTest, CutOrChangedStubsAreReadOrRefusedCleanly) {
    for (const QString& stub : {QStringLiteral("calendar_stub.sis"), QStringLiteral("contacts_stub.sis")}) {
        const QByteArray bytes = test::ReadBytes(kStubs + stub);
        // Reading successfully is accepted too. Any exception other than SisFormatError escapes
        // the lambda, and gtest reports it as a failure.
        const auto readOrRefuse = [](const QByteArray& input) {
            try {
                ParseSisPackage(input);
            } catch (const SisFormatError& error) {
                EXPECT_FALSE(error.Text().isEmpty());
            }
        };
        // Every strict prefix, the empty one included, must be refused: no cut stub may read as
        // whole.
        for (qsizetype size = 0; size < bytes.size(); ++size) {
            try {
                ParseSisPackage(bytes.left(size));
                ADD_FAILURE() << "a cut stub was read whole, " << size << " bytes";
            } catch (const SisFormatError&) {
            }
        }
        for (qsizetype at = 0; at < bytes.size(); ++at) {
            QByteArray changed = bytes;
            changed[at] = static_cast<char>(changed[at] ^ 0x80);
            readOrRefuse(changed);
            // This starts again from the original byte, not the 0x80-flipped one, so each read
            // differs from the stub in a single byte.
            changed[at] = static_cast<char>(bytes[at] ^ 0x01);
            readOrRefuse(changed);
        }
    }
}

}  // namespace
}  // namespace vestrane
