// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/Registration.h"

#include "support/TempTree.h"

#include <QRegularExpression>
#include <QtEndian>

#include <gtest/gtest.h>

namespace vestrane {
namespace {

// Folder of sample registration and localisable resource files; the top folder and its "more/"
// subfolder each carry a SOURCES.md describing their files. VESTRANE_SOURCE_DIR is joined as a
// string literal, so it must expand to a quoted string.
const QString kRegistrations = QStringLiteral(VESTRANE_SOURCE_DIR "/tests/data/registrations/");

/// What SOURCES.md says a registration file holds, as its source gives it.
struct Holds {
    // File name as written in the section heading, relative to folder.
    QString file;
    // Empty for the top folder or "more/", prefixed to file whenever the file is read.
    QString folder;
    QString text;  ///< the "holds:" line
};

// Reads SOURCES.md from the top folder and then from more/, yielding one entry per "## `name`"
// heading in file order.
std::vector<Holds> AllHolds() {
    std::vector<Holds> all;
    for (const QString& folder : {QString(), QStringLiteral("more/")}) {
        const QString text = QString::fromUtf8(test::ReadBytes(kRegistrations + folder + QStringLiteral("SOURCES.md")));
        // Static, so both patterns are compiled once and shared by the two folder passes.
        static const QRegularExpression section(QStringLiteral("^## `([^`]*)`$"), QRegularExpression::MultilineOption);
        static const QRegularExpression holds(QStringLiteral("^- holds: (.*)$"), QRegularExpression::MultilineOption);
        for (auto it = section.globalMatch(text); it.hasNext();) {
            const QRegularExpressionMatch match = it.next();
            // The holds line is the first "- holds:" line at or after the heading's end; if none
            // follows, captured(1) is an empty string.
            const QRegularExpressionMatch line = holds.match(text, match.capturedEnd());
            all.push_back({match.captured(1), folder, line.captured(1)});
        }
    }
    return all;
}

// Returns the first capture group of pattern's first match in text, or an empty string when
// nothing matches, which the expectations then compare as empty.
QString Captured(const QString& text, const QString& pattern) {
    return QRegularExpression(pattern).match(text).captured(1);
}

// Every real registration file is read with the UID, executable and
// localisable file its source gives, and every caption it names is read from
// its localisable file; the files its source calls broken are refused.
TEST(RegistrationTest, EveryRealFileIsReadAsItsSourceSays) {
    const std::vector<Holds> all = AllHolds();
    // The count pins the catalogue, so a heading that is dropped or a pattern that stops matching
    // shows up here before any per-file check.
    ASSERT_EQ(all.size(), 129u);
    int captions = 0;
    for (const Holds& holds : all) {
        SCOPED_TRACE((holds.folder + holds.file + QStringLiteral(": ") + holds.text).toStdString());
        const QByteArray bytes = test::ReadBytes(kRegistrations + holds.folder + holds.file);
        // A holds line beginning "refused" marks a file the parser must reject with
        // ResourceFormatError.
        if (holds.text.startsWith(QStringLiteral("refused"))) {
            EXPECT_THROW(ParseRegistration(bytes), ResourceFormatError);
            continue;
        }
        AppRegistration registration;
        // A parse failure on a file expected to parse is recorded and the file skipped, so one bad
        // file does not stop the loop.
        try {
            registration = ParseRegistration(bytes);
        } catch (const ResourceFormatError& error) {
            ADD_FAILURE() << error.Text().toStdString();
            continue;
        }
        // UidText gives "0x" and eight uppercase hex digits, so "UID3 0x12345678" in the holds
        // line must come back as "0x12345678".
        EXPECT_EQ(registration.UidText(),
                  QStringLiteral("0x") + Captured(holds.text, QStringLiteral("UID3 0x([0-9A-F]{8})")));
        EXPECT_EQ(registration.executable, Captured(holds.text, QStringLiteral("app_file `([^`]*)`")));
        // "non-native" anywhere in the holds text means the registration must be flagged as
        // non-native.
        EXPECT_EQ(registration.nonNative, holds.text.contains(QStringLiteral("non-native")));
        // A registration without a localisable file has no captions to check.
        if (holds.text.contains(QStringLiteral("no localisable file"))) {
            EXPECT_EQ(registration.localisableFile, QString());
            continue;
        }
        EXPECT_EQ(registration.localisableFile, Captured(holds.text, QStringLiteral("localisable `([^`]*)`")));
        // The id is hex in the holds line; toUInt with base 16 turns "id 0x1A" into 26.
        EXPECT_EQ(registration.localisableId,
                  Captured(holds.text, QStringLiteral("localisable `[^`]*` id 0x([0-9A-F]+)")).toUInt(nullptr, 16));

        // Captions appear as items joined by "; ", each "name: caption "…", short "…"" with an
        // optional icon. Group 1 is the localisable file to read and groups 2–4 the expected
        // texts; an absent icon leaves group 4 empty, which must match an empty iconFile.
        static const QRegularExpression caption(
            QStringLiteral("(?:^|; )([^;:]+): caption \"([^\"]*)\", short \"([^\"]*)\"(?:, icon `([^`]*)`)?"));
        for (auto it = caption.globalMatch(holds.text); it.hasNext();) {
            const QRegularExpressionMatch match = it.next();
            SCOPED_TRACE(match.captured(1).toStdString());
            try {
                const AppCaption read = ParseLocalisableInfo(
                    test::ReadBytes(kRegistrations + holds.folder + match.captured(1)), registration.localisableId);
                EXPECT_EQ(read.caption, match.captured(2));
                EXPECT_EQ(read.shortCaption, match.captured(3));
                EXPECT_EQ(read.iconFile, match.captured(4));
                ++captions;
            } catch (const ResourceFormatError& error) {
                ADD_FAILURE() << error.Text().toStdString();
            }
        }
        // Localisable files listed as "not read" must make ParseLocalisableInfo throw for the
        // registration's id.
        static const QRegularExpression unread(QStringLiteral("(?:^|; )([^;:]+): LOCALISABLE_APP_INFO not read"));
        for (auto it = unread.globalMatch(holds.text); it.hasNext();) {
            const QString name = it.next().captured(1);
            EXPECT_THROW(
                ParseLocalisableInfo(test::ReadBytes(kRegistrations + holds.folder + name), registration.localisableId),
                ResourceFormatError)
                << name.toStdString();
        }
    }
    // At least 100 captions must have been checked, so a caption pattern that silently stops
    // matching cannot let the test pass.
    EXPECT_GE(captions, 100);
}

// Three UIDs and their checksum, as a resource file starts.
QByteArray UidHeader(quint32 uid1, quint32 uid2, quint32 uid3) {
    // Sixteen bytes: three little-endian UIDs at offsets 0, 4 and 8, then a 32-bit checksum at 12.
    QByteArray header(16, '\0');
    qToLittleEndian(uid1, header.data());
    qToLittleEndian(uid2, header.data() + 4);
    qToLittleEndian(uid3, header.data() + 8);
    // A CRC-16 with polynomial 0x1021, starting at zero and shifting most significant bit first,
    // over every other byte of the twelve UID bytes: first 0 takes bytes 0, 2, …, 10 and first 1
    // takes bytes 1, 3, …, 11.
    const auto crc = [&header](int first) {
        quint16 value = 0;
        for (int i = first; i < 12; i += 2) {
            value = static_cast<quint16>(value ^ (static_cast<quint8>(header[i]) << 8));
            for (int bit = 0; bit < 8; ++bit)
                value = static_cast<quint16>((value & 0x8000) != 0 ? (value << 1) ^ 0x1021 : value << 1);
        }
        return quint32{value};
    };
    // The odd-byte CRC goes in the high 16 bits and the even-byte CRC in the low 16.
    qToLittleEndian((crc(1) << 16) | crc(0), header.data() + 12);
    return header;
}

TEST(RegistrationTest, MalformedFilesNameTheFieldAndTheFault) {
    // hello is a valid registration used as a base for corruption; localisable is a localisable
    // file, whose UID2 the expected error gives as zero.
    const QByteArray hello = test::ReadBytes(kRegistrations + QStringLiteral("HelloWorld_reg.rsc"));
    const QByteArray localisable = test::ReadBytes(kRegistrations + QStringLiteral("alarmeditorapp_loc.rsc"));
    QByteArray indexOutside = hello;
    // Only the final byte changes, yet the expected error concerns where the index starts.
    indexOutside[indexOutside.size() - 1] = '\x7f';
    // A registration whose one resource declares a larger resource than
    // its header allows: 4 bytes of compressed Unicode where 2 may come.
    const QByteArray tooLarge = UidHeader(0x101F4A6B, 0x101F8021, 0x1234) + QByteArray::fromHex("000200") +
                                QByteArray::fromHex("01") + QByteArray::fromHex("02 4142") +
                                QByteArray::fromHex("1400 1700");

    // Each case gives the bytes, whether to parse them as a registration or else as localisable
    // info with id 5, and the prefix the error text must start with. The oversized case is one
    // byte over kMaxResourceBytes, so the message shows 1048577 and the limit 1048576. In the
    // dictionary-compressed case, UID1 makes the header claim dictionary compression, which the
    // parser refuses to read.
    const struct {
        const char* name;
        QByteArray bytes;
        bool registration;
        QString error;
    } cases[] = {
        {"empty", QByteArray(), true, QStringLiteral("0 bytes, too short for a resource file")},
        {"over 1 MiB", QByteArray(kMaxResourceBytes + 1, 'x'), true,
         QStringLiteral("1048577 bytes, more than a resource file may take (1048576)")},
        {"dictionary-compressed", UidHeader(0x101F5010, 0x101F8021, 0x1234) + QByteArray(8, '\0'), true,
         QStringLiteral("header: a dictionary-compressed resource file, not read")},
        {"not a registration", localisable, true,
         QStringLiteral("header: UID2 0x00000000 is not a registration's (0x101f8021)")},
        {"index outside the file", indexOutside, true, QStringLiteral("index: starts at ")},
        {"expands beyond the header's size", tooLarge, true,
         QStringLiteral("resource 1: expands beyond the 2 bytes the header allows a resource")},
        {"no such resource", localisable, false, QStringLiteral("resource 5: missing: the file holds ")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            if (c.registration)
                ParseRegistration(c.bytes);
            else
                ParseLocalisableInfo(c.bytes, 5);
            // Reaching this line means no exception at all, which is itself a failure.
            ADD_FAILURE() << "read without an error";
        } catch (const ResourceFormatError& error) {
            // Only ResourceFormatError is caught; any other exception escapes and fails the test.
            EXPECT_TRUE(error.Text().startsWith(c.error)) << error.Text().toStdString();
        }
    }
}

// Every prefix and every single-bit change of real files, compressed and
// not, native and not: each is read or refused with a ResourceFormatError,
// never anything else (the sanitizer build watches the reads).
TEST(RegistrationTest, CutOrChangedFilesAreReadOrRefusedCleanly) {
    // Registrations, and localisable files paired with the id to look up in them.
    const struct {
        const char* file;
        bool registration;
        quint32 id;
    } files[] = {
        {"interpretsis_preq1835_01_reg.rsc", true, 0},
        {"interpretsis_preq1835_01.r01", false, 0},
        {"alarmeditorapp_loc.rsc", false, 1},
        {"102081ce_reg.rsc", true, 0},
        {"HelloWorld_reg.rsc", true, 0},
    };
    for (const auto& f : files) {
        SCOPED_TRACE(f.file);
        const QByteArray bytes = test::ReadBytes(kRegistrations + QString::fromLatin1(f.file));
        quint32 id = f.id;
        // A localisable file given id 0 is read with 0x277D1002 instead.
        if (id == 0 && !f.registration) id = 0x277D1002;
        // Either outcome is accepted: a parse that returns, or a ResourceFormatError with text.
        // Another exception type escapes and fails the test.
        const auto read = [&](QByteArrayView input) {
            try {
                if (f.registration)
                    ParseRegistration(input);
                else
                    ParseLocalisableInfo(input, id);
            } catch (const ResourceFormatError& error) {
                EXPECT_FALSE(error.Text().isEmpty());
            }
        };
        // Every strict prefix, from empty up to one byte short of the full file.
        for (qsizetype size = 0; size < bytes.size(); ++size) read(bytes.left(size));
        // For a file of n bytes this runs 8n parses, each on a copy with exactly one bit flipped.
        for (qsizetype at = 0; at < bytes.size(); ++at)
            for (int bit = 0; bit < 8; ++bit) {
                QByteArray changed = bytes;
                changed[at] = static_cast<char>(changed[at] ^ (1 << bit));
                read(changed);
            }
    }
}

}  // namespace
}  // namespace vestrane
