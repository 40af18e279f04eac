// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/CliRunner.h"
#include "platform/ListFile.h"
#include "support/TempTree.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtEndian>

#include <gtest/gtest.h>

namespace vestrane {
namespace {

using test::CliRun;
using test::TempTree;

// The source-folder macro is concatenated with the data subfolder at compile time. Both constants
// end in a slash, so a file name is appended directly.
const QString kRegistrations = QStringLiteral(VESTRANE_SOURCE_DIR "/tests/data/registrations/");
const QString kStubs = QStringLiteral(VESTRANE_SOURCE_DIR "/tests/data/sis-stubs/");

// A registration file with one plain resource: APP_REGISTRATION_INFO
// naming `appFile` and no localisable file.
QByteArray Registration(quint32 uid, const QString& appFile) {
    // The header holds three little-endian 32-bit words at offsets 0, 4 and 8, the last being uid.
    // At offset 12 comes a word built from two checksums over those first 12 bytes.
    QByteArray header(16, '\0');
    qToLittleEndian(quint32{0x101F4A6B}, header.data());
    qToLittleEndian(quint32{0x101F8021}, header.data() + 4);
    qToLittleEndian(uid, header.data() + 8);
    // A bitwise CRC-16 with polynomial 0x1021 and start value zero, taken over every second header
    // byte from first. crc(0) covers bytes 0, 2, …, 10 and crc(1) covers bytes 1, 3, …, 11.
    const auto crc = [&header](int first) {
        quint16 value = 0;
        for (int i = first; i < 12; i += 2) {
            value = static_cast<quint16>(value ^ (static_cast<quint8>(header[i]) << 8));
            for (int bit = 0; bit < 8; ++bit)
                value = static_cast<quint16>((value & 0x8000) != 0 ? (value << 1) ^ 0x1021 : value << 1);
        }
        return quint32{value};
    };
    // The odd-byte checksum forms the high 16 bits and the even-byte checksum the low 16 bits.
    qToLittleEndian((crc(1) << 16) | crc(0), header.data() + 12);
    QByteArray resource(8, '\0');
    resource.append(static_cast<char>(appFile.size()));
    // The eight zero bytes plus the length byte make nine, so this padding byte is always added,
    // which puts the UTF-16 text at an even offset.
    if (resource.size() % 2 != 0) resource.append('\xab');
    // Each character goes in as UTF-16LE: its low byte, then zero. This is correct only for
    // Latin-1 characters such as those in "Calcsoft".
    for (const QChar c : appFile) resource.append(static_cast<char>(c.unicode())).append('\0');
    // For "Calcsoft" the resource totals 8 + 1 + 1 + 16 + 4 + 1 + 4 = 35 bytes.
    resource.append(QByteArray(4, '\0')).append('\0').append(QByteArray::fromHex("01000000"));
    QByteArray file = header;
    // After the header come a zero byte, the resource size as two little-endian bytes (35 gives
    // 0x23 then 0x00), and the byte described below.
    file.append('\0').append(static_cast<char>(resource.size() & 0xFF)).append(static_cast<char>(resource.size() >> 8));
    file.append('\0');  // one resource, not compressed
    // The resource starts at offset 20 (the 16-byte header plus four) and the index follows it.
    // For "Calcsoft", index is 55 and the file ends with the two 16-bit offsets 20 and 55, making
    // 59 bytes in all.
    const auto start = static_cast<quint16>(file.size());
    file.append(resource);
    const auto index = static_cast<quint16>(file.size());
    QByteArray entries(4, '\0');
    qToLittleEndian(start, entries.data());
    qToLittleEndian(index, entries.data() + 2);
    return file + entries;
}

// A firmware registering real applications and one made here, with a stub,
// a user list and the catalogue's lists.
class AppsCliTest : public ::testing::Test {
protected:
    // home and firmware are read from tree in the initialiser list. This works only because tree
    // is declared before them and is therefore constructed first; reordering the members would
    // break it.
    AppsCliTest() : home(tree.Path(QStringLiteral("home"))), firmware(tree.Path(QStringLiteral("fw"))) {
        tree.CopyIn(QStringLiteral(VESTRANE_SOURCE_DIR "/data/SISDel"), QStringLiteral("home/SISDel"));
        // Mine names photos.exe, which is how Photos comes to be covered by Mine.
        tree.WriteList(QStringLiteral("home/MyApp/Mine.txt"), {QStringLiteral("\\sys\\bin\\photos.exe")});
        const QString apps = QStringLiteral("fw/private/10003a3f/import/apps/");
        // Two real registrations go into the import folder. Creator gets no executable, so it
        // shows as missing and covered by none.
        for (const char* name : {"photos_reg.rsc", "Creator_reg.rsc"})
            tree.Write(apps + QString::fromLatin1(name), Read(QString::fromLatin1(name)));
        tree.Write(QStringLiteral("fw/resource/apps/photos.rsc"), Read(QStringLiteral("photos.rsc")));
        // A copy with the .r01 suffix makes photos a language file. --files reports it as the base
        // "\resource\apps\photos" with "(language line)".
        tree.Write(QStringLiteral("fw/resource/apps/photos.r01"), Read(QStringLiteral("photos.rsc")));
        tree.Write(QStringLiteral("fw/resource/apps/Creator.rsc"), Read(QStringLiteral("Creator.rsc")));
        // This registration, built above, lies in private\10003a3f\apps rather than import\apps
        // and is still read. Calcsoft appears, covered by the Calc catalogue list, though its
        // executable is absent.
        tree.Write(QStringLiteral("fw/private/10003a3f/apps/CalcSoft_reg.rsc"),
                   Registration(0x10005902, QStringLiteral("Calcsoft")));
        // A localisable file among the registrations is passed over.
        tree.Write(apps + QStringLiteral("stray.rsc"), Read(QStringLiteral("alarmeditorapp_loc.rsc")));
        // Only photos.exe is written, so Photos is the one application shown as present.
        tree.Write(QStringLiteral("fw/sys/bin/photos.exe"), QByteArray(100, 'x'));
        // The stub gives Photos its "package 0x20000A14 photos" coverage.
        tree.Write(QStringLiteral("fw/system/install/photos_stub.sis"),
                   test::ReadBytes(kStubs + QStringLiteral("photos_stub.sis")));
    }

    static QByteArray Read(const QString& name) { return test::ReadBytes(kRegistrations + name); }

    // Each run becomes "--home <home> apps <firmware>", followed by the test's own arguments.
    CliRun Run(QStringList arguments) {
        arguments.prepend(firmware);
        arguments.prepend(QStringLiteral("apps"));
        return test::RunCommandAt(home, arguments);
    }

    TempTree tree;
    QString home;
    QString firmware;
};

TEST_F(AppsCliTest, EachRegisteredApplicationWithWhatCoversIt) {
    // The expected lines fix the order: Creator, Photos, then Calcsoft. Each line gives the uid,
    // caption, executable, presence and what covers it.
    CliRun run = Run({});
    EXPECT_EQ(run.status, kExitOk) << run.err.toStdString();
    EXPECT_EQ(run.Lines(),
              (QStringList{
                  QStringLiteral("0x20011383  Creator  \\sys\\bin\\Creator.exe  missing  covered by: none"),
                  QStringLiteral("0x20000A14  Photos  \\sys\\bin\\photos.exe  present  covered by: Mine, package "
                                 "0x20000A14 photos"),
                  QStringLiteral("0x10005902  Calcsoft  \\sys\\bin\\Calcsoft.exe  missing  covered by: Calc"),
              }));
    EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();

    run = Run({QStringLiteral("--json")});
    ASSERT_EQ(run.status, kExitOk) << run.err.toStdString();
    // The JSON holds the same three applications in the same order, so index 1 is Photos. Lists
    // and packages come as separate arrays, and the registration's firmware path is added.
    const QJsonArray apps =
        QJsonDocument::fromJson(run.out.toUtf8()).object().value(QStringLiteral("applications")).toArray();
    ASSERT_EQ(apps.size(), 3);
    EXPECT_EQ(apps.at(1).toObject(),
              (QJsonObject{
                  {QStringLiteral("uid"), QStringLiteral("0x20000A14")},
                  {QStringLiteral("caption"), QStringLiteral("Photos")},
                  {QStringLiteral("executable"), QStringLiteral("\\sys\\bin\\photos.exe")},
                  {QStringLiteral("registration"), QStringLiteral("\\private\\10003a3f\\import\\apps\\photos_reg.rsc")},
                  {QStringLiteral("present"), true},
                  {QStringLiteral("lists"), QJsonArray{QStringLiteral("Mine")}},
                  {QStringLiteral("packages"), QJsonArray{QStringLiteral("0x20000A14 photos")}}}));

    // A damaged registration is named on stderr; the others are listed.
    tree.Write(QStringLiteral("fw/private/10003a3f/import/apps/broken_reg.rsc"),
               Read(QStringLiteral("photos_reg.rsc")).left(60));
    run = Run({});
    EXPECT_EQ(run.status, kExitFailure);
    EXPECT_EQ(run.Lines().size(), 3);
    EXPECT_TRUE(run.err.startsWith(QStringLiteral("vestrane-cli: ") + firmware +
                                   QStringLiteral("/private/10003a3f/import/apps/broken_reg.rsc: ")))
        << run.err.toStdString();
}

TEST_F(AppsCliTest, FilesAndAsListGiveTheApplicationsFilesAsListLines) {
    // Two more files count as the application's own: one in the private folder named by the uid in
    // lower-case hex, and one in an xhtml folder named by the uid in upper case.
    tree.Write(QStringLiteral("fw/private/20000a14/data/album.db"), QByteArray(10, 'x'));
    tree.Write(QStringLiteral("fw/resource/xhtml/01/0x20000A14/index.xml"), QByteArray(10, 'x'));
    // The uid is given in lower case here and still matches 0x20000A14.
    CliRun run = Run({QStringLiteral("--files"), QStringLiteral("0x20000a14")});
    EXPECT_EQ(run.status, kExitOk) << run.err.toStdString();
    const QStringList expected{
        QStringLiteral("\\sys\\bin\\photos.exe"), QStringLiteral("\\private\\10003a3f\\import\\apps\\photos_reg.rsc"),
        QStringLiteral("\\resource\\apps\\photos.rsc"), QStringLiteral("\\private\\20000a14\\data\\album.db"),
        QStringLiteral("\\resource\\xhtml\\01\\0x20000A14\\index.xml")};
    // The plain paths come first, then each language base with its marker.
    EXPECT_EQ(run.out, expected.join(u'\n') + QStringLiteral("\n\\resource\\apps\\photos  (language line)\n"));

    // --as-list writes the plain files to MyApp/<name>.txt and the language bases to
    // MyApp/lang/<name>.txt under home. "photos" selects the application whose caption is Photos.
    run = Run({QStringLiteral("--as-list"), QStringLiteral("Photos app"), QStringLiteral("photos")});
    EXPECT_EQ(run.status, kExitOk) << run.err.toStdString();
    EXPECT_EQ(LoadListFile(home + QStringLiteral("/MyApp/Photos app.txt")), expected);
    EXPECT_EQ(LoadListFile(home + QStringLiteral("/MyApp/lang/Photos app.txt")),
              QStringList{QStringLiteral("\\resource\\apps\\photos")});

    // An argument that matches no application fails, with the quoted name on stderr.
    run = Run({QStringLiteral("--files"), QStringLiteral("nothing")});
    EXPECT_EQ(run.status, kExitFailure);
    EXPECT_TRUE(run.err.contains(QStringLiteral("no registered application \"nothing\""))) << run.err.toStdString();
}

// The sample firmware's registrations are real files: every one is read,
// with its caption, and the catalogue list that names it covers it; the
// registration the sample keeps without its executable is covered by none.
TEST(AppsSampleTest, EverySampleApplicationIsReadAndCoveredByItsList) {
    TempTree tree;
    tree.CopyIn(QStringLiteral(VESTRANE_SOURCE_DIR "/data/SISDel"), QStringLiteral("home/SISDel"));
    // Runs against the sample firmware with only the catalogue lists in home.
    const CliRun run = test::RunCommandAt(
        tree.Path(QStringLiteral("home")),
        {QStringLiteral("apps"), QStringLiteral(VESTRANE_SOURCE_DIR "/examples/firmware"), QStringLiteral("--json")});
    ASSERT_EQ(run.status, kExitOk) << run.err.toStdString();
    EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();
    QStringList read;
    for (const QJsonValue& value :
         QJsonDocument::fromJson(run.out.toUtf8()).object().value(QStringLiteral("applications")).toArray()) {
        const QJsonObject app = value.toObject();
        QStringList lists;
        for (const QJsonValue& list : app.value(QStringLiteral("lists")).toArray()) lists.append(list.toString());
        // Each application is reduced to one "uid | caption | presence | lists" line, with "none"
        // when no list covers it, so the whole result is checked in one comparison.
        read.append(QStringList{
            app.value(QStringLiteral("uid")).toString(), app.value(QStringLiteral("caption")).toString(),
            app.value(QStringLiteral("present")).toBool() ? QStringLiteral("present") : QStringLiteral("missing"),
            lists.isEmpty() ? QStringLiteral("none") : lists.join(u',')}
                        .join(QStringLiteral(" | ")));
    }
    EXPECT_EQ(read, (QStringList{
                        QStringLiteral("0x20001BB9 | Adobe Reader | present | adobereader"),
                        QStringLiteral("0x102828D6 | FileBrowser | present | filebrowser"),
                        QStringLiteral("0x10207A89 | Radio | present | Radio"),
                        QStringLiteral("0x200002C0 | Quickoffice | present | quickoffice"),
                        QStringLiteral("0x200002C3 | Quickpoint | present | quickoffice"),
                        QStringLiteral("0x200002C2 | Quicksheet | present | quickoffice"),
                        QStringLiteral("0x200002C1 | Quickword | present | quickoffice"),
                        QStringLiteral("0x2000023D | Zip manager | present | zip_manager"),
                        QStringLiteral("0x10005A22 | About | present | about"),
                        QStringLiteral("0x10005902 | Calculator | present | Calc"),
                        QStringLiteral("0x101F4668 | Converter | present | Converter"),
                        QStringLiteral("0x10005234 | Help | present | help"),
                        QStringLiteral("0x10005907 | Notes | present | Notes"),
                        QStringLiteral("0x1000599D | Notes viewer | present | Notes"),
                        QStringLiteral("0x101F4CCE | Phonebook2 | missing | none"),
                        QStringLiteral("0x10282411 | Search | present | search"),
                    }))
        << run.out.toStdString();
}

}  // namespace
}  // namespace vestrane
