// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/Packages.h"

#include "engine/UserLists.h"
#include "platform/FileSystem.h"
#include "platform/FirmwareLookup.h"
#include "platform/ListFile.h"
#include "platform/ProgramFolder.h"
#include "support/SisBuilder.h"
#include "support/TempTree.h"

#include <QFile>

#include <gtest/gtest.h>

namespace vestrane {
namespace {

using test::TempTree;

// Tests how package stubs are read from a firmware's system/install folder, and what is built on
// them. ReadFirmwarePackages finds stubs in any case spelling, parses them, measures the files
// they name and collects problems. FindPackages looks a package up by uid or English name, and
// ListLinesOf turns a package into plain lines, language lines and patterns. ComparePackages sets
// each package against catalogue and user lists, and SaveUserList writes a package's lines as a
// user list. The fixture holds one file system and one lookup; tests that change files after a
// read build a fresh lookup.
const QString kStubs = QStringLiteral(VESTRANE_SOURCE_DIR "/tests/data/sis-stubs/");

// Reads the bytes of a stub kept under kStubs.
QByteArray Stub(const QString& name) { return test::ReadBytes(kStubs + name); }

class PackagesTest : public ::testing::Test {
protected:
    // Member order puts tree before firmware and fs before lookup, which this list relies on.
    PackagesTest() : firmware(tree.Path(QStringLiteral("fw"))), lookup(fs) {}

    FirmwarePackages Read() { return ReadFirmwarePackages(lookup, firmware); }

    TempTree tree;
    QString firmware;
    RealFileSystem fs;
    FirmwareLookup lookup;
};

TEST_F(PackagesTest, StubsAreFoundInAnyCaseReadAndMeasuredWhileBadOnesAreNamed) {
    // The folder spelt as an unpacker left it; the files of the package in
    // other cases than its stub names them.
    tree.Write(QStringLiteral("fw/System/Install/photos_stub.sis"), Stub(QStringLiteral("photos_stub.sis")));
    tree.Write(QStringLiteral("fw/System/Install/contacts_stub.SISX"), Stub(QStringLiteral("contacts_stub.sis")));
    // The first 40 bytes of a valid stub: cut short, so parsing fails.
    tree.Write(QStringLiteral("fw/System/Install/broken.sis"), Stub(QStringLiteral("calendar_stub.sis")).left(40));
    // Three 32-bit words and padding make a stub in the old format, which is reported but does not
    // count as a failure.
    tree.Write(QStringLiteral("fw/System/Install/old.SIS"), test::sis::U32(0x10001234) + test::sis::U32(0x1000006D) +
                                                                test::sis::U32(0x10000419) + QByteArray(20, 'x'));
    // Not a stub by extension: ignored, and not a problem either.
    tree.Write(QStringLiteral("fw/System/Install/readme.txt"), "not a stub");
    // A folder with a stub's name is passed over.
    tree.MakeDir(QStringLiteral("fw/System/Install/folder.sis"));
    // Files of the Photos package, in other letter case, of 1000, 500 and 24 bytes.
    tree.Write(QStringLiteral("fw/SYS/BIN/photos.exe"), QByteArray(1000, 'p'));
    tree.Write(QStringLiteral("fw/SYS/BIN/GLXCOMMON.dll"), QByteArray(500, 'g'));
    tree.Write(QStringLiteral("fw/SYS/BIN/glxlistmodel.dll"), QByteArray(24, 'l'));

    const FirmwarePackages read = Read();
    EXPECT_TRUE(read.end.Completed()) << read.end.error.toStdString();
    EXPECT_EQ(read.folder, tree.Path(QStringLiteral("fw/System/Install")));
    ASSERT_EQ(read.packages.size(), 2u);
    // Listing order: by upper-cased name.
    EXPECT_EQ(read.packages[0].package.EnglishName(), QStringLiteral("Contacts"));
    const FirmwarePackage& photos = read.packages[1];
    EXPECT_EQ(photos.stub, tree.Path(QStringLiteral("fw/System/Install/photos_stub.sis")));
    EXPECT_EQ(photos.package.lines.size(), 57);
    // 57 lines but 56 distinct files, because one file is named twice.
    EXPECT_EQ(photos.files, 56);  // glxlistmodel.dll is named twice: measured once
    EXPECT_EQ(photos.present, 3);
    // 1000 + 500 + 24 = 1524, with glxlistmodel.dll counted once.
    EXPECT_EQ(photos.bytes, 1524);

    ASSERT_EQ(read.problems.size(), 2u);
    EXPECT_EQ(read.problems[0].Text(),
              tree.Path(QStringLiteral("fw/System/Install/broken.sis")) +
                  QStringLiteral(": SISController: length 312 runs past the end of its field (32 bytes left)"));
    EXPECT_FALSE(read.problems[0].oldFormat);
    EXPECT_EQ(read.problems[1].stub, tree.Path(QStringLiteral("fw/System/Install/old.SIS")));
    EXPECT_TRUE(read.problems[1].oldFormat);
    // Complete is false while the parse failure remains.
    EXPECT_FALSE(read.Complete());

    QFile::remove(tree.Path(QStringLiteral("fw/System/Install/broken.sis")));
    FirmwareLookup fresh(fs);
    // After the cut-short stub is deleted, only the old-format one is left, and Complete holds.
    EXPECT_TRUE(ReadFirmwarePackages(fresh, firmware).Complete());  // an old-format stub is no failure
}

TEST_F(PackagesTest, AFirmwareWithoutTheFolderHasNoPackagesAndNoError) {
    tree.Write(QStringLiteral("fw/sys/bin/a.exe"));
    const FirmwarePackages read = Read();
    EXPECT_TRUE(read.Complete());
    // No install folder gives an empty folder path.
    EXPECT_TRUE(read.folder.isEmpty());
    EXPECT_TRUE(read.packages.empty());
}

// What this process has read through read() so far.
qint64 BytesReadSoFar() {
    // rchar in /proc/self/io counts bytes returned by read calls, including those served from
    // cache; -1 where the file cannot be read.
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : io.readAll().split('\n'))
        if (line.startsWith("rchar: ")) return line.mid(7).toLongLong();
    return -1;
}

TEST_F(PackagesTest, AnOversizedStubIsRefusedUnreadWhateverLinkLeadsToIt) {
    // Sparse files: nothing is written, and reading them would cost only time.
    const auto sparse = [this](const QString& relative) {
        tree.Write(relative, QByteArray());
        QFile file(tree.Path(relative));
        return file.resize(4 * kMaxSisBytes);
    };
    ASSERT_TRUE(sparse(QStringLiteral("fw/data/huge.bin")));
    tree.MakeDir(QStringLiteral("fw/system/install"));
    // First a stub that is itself oversized, then a link to an oversized file elsewhere in the
    // firmware.
    for (const QString& stub : {QStringLiteral("huge.sis"), QStringLiteral("link.sis")}) {
        SCOPED_TRACE(stub.toStdString());
        const QString path = tree.Path(QStringLiteral("fw/system/install/") + stub);
        if (stub == QStringLiteral("huge.sis"))
            ASSERT_TRUE(sparse(QStringLiteral("fw/system/install/") + stub));
        else
            ASSERT_TRUE(QFile::link(QStringLiteral("../../data/huge.bin"), path));
        // Measures this process's reads around one read of the packages.
        const qint64 before = BytesReadSoFar();
        FirmwareLookup fresh(fs);
        const FirmwarePackages read = ReadFirmwarePackages(fresh, firmware);
        const qint64 bytesRead = BytesReadSoFar() - before;
        ASSERT_EQ(read.problems.size(), 1u);
        EXPECT_EQ(read.problems[0].Text(),
                  path + QStringLiteral(": more than the 16777216 bytes a package stub may take"));
        // Under 1 MiB read for the whole call shows the stub's contents were never read.
        EXPECT_LT(bytesRead, 1024 * 1024) << "the stub was read";
        // Removed so the next pass finds only its own stub.
        QFile::remove(path);
    }
}

TEST_F(PackagesTest, AStubFolderLeadingOutIsAnErrorAndABackslashInAStubNameIsNamedAsSuch) {
    tree.Write(QStringLiteral("outside/install/photos_stub.sis"), Stub(QStringLiteral("photos_stub.sis")));
    tree.MakeDir(QStringLiteral("fw/System"));
    // system/Install becomes a link to a folder outside fw.
    ASSERT_TRUE(
        QFile::link(tree.Path(QStringLiteral("outside/install")), tree.Path(QStringLiteral("fw/System/Install"))));
    FirmwarePackages read = Read();
    EXPECT_TRUE(read.packages.empty());
    // The whole read fails with this error, instead of one problem for that stub.
    EXPECT_EQ(read.end.error, QStringLiteral("Cannot read the package stubs: ") +
                                  tree.Path(QStringLiteral("fw/System/Install")) +
                                  QStringLiteral(" is a link that leads out of the firmware folder"));

    // A plain file, whose name would climb out if it were a firmware path.
    QFile::remove(tree.Path(QStringLiteral("fw/System/Install")));
    tree.MakeDir(QStringLiteral("fw/System/Install"));
    // The stub's name holds backslashes and .. parts, yet on this file system it is a single name
    // in the folder.
    test::WriteBytes(tree.Path(QStringLiteral("fw/System/Install")) + QStringLiteral("/..\\..\\..\\outside\\evil.sis"),
                     Stub(QStringLiteral("photos_stub.sis")));
    FirmwareLookup fresh(fs);
    read = ReadFirmwarePackages(fresh, firmware);
    // The run completes, and only this stub is reported.
    EXPECT_TRUE(read.end.Completed()) << read.end.error.toStdString();
    ASSERT_EQ(read.problems.size(), 1u);
    EXPECT_EQ(read.problems[0].reason,
              QStringLiteral("its name holds a backslash, which no file name of the firmware can: not read"));
}

TEST_F(PackagesTest, APackageIsFoundByUidOrEnglishNameInAnyCase) {
    tree.Write(QStringLiteral("fw/system/install/photos_stub.sis"), Stub(QStringLiteral("photos_stub.sis")));
    // Two packages, so each lookup must pick the right one.
    tree.Write(QStringLiteral("fw/system/install/satserver_stub.sis"), Stub(QStringLiteral("satserver_stub.sis")));
    const FirmwarePackages read = Read();
    ASSERT_EQ(read.packages.size(), 2u);
    const struct {
        const char* key;
        qsizetype found;
    } cases[] = {
        {"0x20000A14", 1}, {"0x20000a14", 1}, {"0X20000A14", 1}, {"PHOTOS", 1}, {"photo", 0}, {"20000A14", 0}, {"", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        const auto found = FindPackages(read.packages, QString::fromLatin1(c.key));
        ASSERT_EQ(static_cast<qsizetype>(found.size()), c.found);
        if (c.found == 1) {
            EXPECT_EQ(found.front()->package.uid, 0x20000A14u);
        }
    }
}

TEST_F(PackagesTest, CompareNamesTheListsThatShareFilesWithWhatEachLacksAndAdds) {
    // The catalogue lists are copied under home/SISDel so ComparePackages sees them.
    tree.CopyIn(QStringLiteral(VESTRANE_SOURCE_DIR "/data/SISDel"), QStringLiteral("home/SISDel"));
    // The user list names photos.exe twice in different case, plus other.dll, which is not in the
    // package.
    tree.WriteList(QStringLiteral("home/MyApp/mine.txt"),
                   {QStringLiteral("\\SYS\\BIN\\PHOTOS.EXE"), QStringLiteral("\\sys\\bin\\other.dll"),
                    QStringLiteral("\\sys\\bin\\photos.exe")});
    tree.WriteList(QStringLiteral("home/MyApp/lang/mine.txt"), {QStringLiteral("\\resource\\apps\\photos")});
    // This list shares nothing with the package, so it must not be compared.
    tree.WriteList(QStringLiteral("home/MyApp/unrelated.txt"), {QStringLiteral("\\sys\\bin\\nothing.exe")});
    // avkon.r01 makes language 01 present, so the language line stands for photos.r01.
    tree.Write(QStringLiteral("fw/resource/avkon.r01"));
    test::sis::Package built;
    built.names = {QStringLiteral("Small")};
    // The built package targets three files on the z: drive.
    built.files.targets = {QStringLiteral("z:\\sys\\bin\\photos.exe"), QStringLiteral("z:\\resource\\apps\\photos.r01"),
                           QStringLiteral("z:\\sys\\bin\\glxcommon.dll")};
    tree.Write(QStringLiteral("fw/system/install/small.sis"), test::sis::Controller(built));
    const FirmwarePackages read = Read();
    ASSERT_EQ(read.packages.size(), 1u);

    const ProgramFolder program(tree.Path(QStringLiteral("home")));
    // Only lists that share a file with the package appear; unrelated is dropped.
    const std::vector<PackageComparison> comparisons = ComparePackages(
        program, lookup, firmware, read.packages, {QStringLiteral("mine"), QStringLiteral("unrelated")});
    ASSERT_EQ(comparisons.size(), 1u);
    ASSERT_EQ(comparisons[0].lists.size(), 2u);
    // The catalogue's Gallery list names glxcommon.dll; many lines of its own.
    const ListOverlap& gallery = comparisons[0].lists[0];
    EXPECT_EQ(gallery.list, QStringLiteral("Gallery"));
    EXPECT_FALSE(gallery.userList);
    EXPECT_EQ(gallery.covered, 1);
    // Gallery lacks the two package files it does not name.
    EXPECT_EQ(gallery.lacking,
              (QStringList{QStringLiteral("\\sys\\bin\\photos.exe"), QStringLiteral("\\resource\\apps\\photos.r01")}));
    // extra holds the Gallery lines the package does not have.
    EXPECT_FALSE(gallery.extra.contains(QStringLiteral("\\sys\\bin\\glxcommon.dll")));
    EXPECT_TRUE(gallery.extra.contains(QStringLiteral("\\sys\\bin\\glx.exe")));
    // The user list: its language variant for the firmware's language
    // counts; a repeated line is named once.
    const ListOverlap& mine = comparisons[0].lists[1];
    EXPECT_EQ(mine.list, QStringLiteral("mine"));
    EXPECT_TRUE(mine.userList);
    // covered is 2: photos.exe, named twice but counted once, and photos.r01 through the language
    // line.
    EXPECT_EQ(mine.packageFiles, 3);
    EXPECT_EQ(mine.covered, 2);
    EXPECT_EQ(mine.lacking, QStringList{QStringLiteral("\\sys\\bin\\glxcommon.dll")});
    EXPECT_EQ(mine.extra, QStringList{QStringLiteral("\\sys\\bin\\other.dll")});
}

TEST_F(PackagesTest, PatternTargetsNameTheFirmwareFilesTheyMatch) {
    // The contacts stub names "\resource\apps\phonebook.r*" (every language)
    // and "\resource\qt\translations\contacts*.qm".
    tree.Write(QStringLiteral("fw/system/install/contacts_stub.sis"), Stub(QStringLiteral("contacts_stub.sis")));
    tree.Write(QStringLiteral("fw/Resource/Apps/PHONEBOOK.R01"), QByteArray(100, 'a'));
    tree.Write(QStringLiteral("fw/Resource/Apps/phonebook.r159"), QByteArray(10, 'a'));
    tree.Write(QStringLiteral("fw/Resource/Apps/phonebook.rsc"), QByteArray(1, 'a'));   // the resource itself
    tree.Write(QStringLiteral("fw/Resource/Apps/phonebook.r01x"), QByteArray(1, 'a'));  // a name that starts so
    tree.Write(QStringLiteral("fw/Resource/Apps/phonebook.mif"), QByteArray(1, 'a'));   // not this
    tree.Write(QStringLiteral("fw/resource/qt/translations/contacts_en.qm"), QByteArray(1000, 'q'));
    tree.Write(QStringLiteral("fw/resource/qt/translations/Contacts.QM"), QByteArray(2000, 'q'));
    tree.Write(QStringLiteral("fw/resource/qt/translations/contactsx.qmz"), QByteArray(1, 'q'));
    tree.Write(QStringLiteral("fw/resource/qt/translations/sub/contacts.qm/x"), QByteArray(1, 'q'));

    const FirmwarePackages read = Read();
    ASSERT_EQ(read.packages.size(), 1u);
    // files counts every file the stub names; 6 of them are present.
    EXPECT_EQ(read.packages[0].files, 17);
    EXPECT_EQ(read.packages[0].present, 6);
    // 3112 = 100 + 10 + 1 + 1 + 1000 + 2000 from phonebook.R01, .r159, .rsc and .r01x plus both
    // translations. The .mif, contactsx.qmz and the file inside the contacts.qm folder do not
    // match.
    EXPECT_EQ(read.packages[0].bytes, 3112);

    const PackageListLines lines = ListLinesOf(lookup, firmware, read.packages[0].package);
    // Each .r* target becomes a language line: the base without its extension.
    EXPECT_EQ(lines.languageLines, (QStringList{QStringLiteral("\\resource\\apps\\phonebookservices"),
                                                QStringLiteral("\\resource\\apps\\phonebook")}));
    // The translation pattern is not a .r* resource, so it stays a pattern.
    EXPECT_EQ(lines.patterns, QStringList{QStringLiteral("\\resource\\qt\\translations\\contacts*.qm")});
    // The pattern also expands to the matching firmware files, spelt as they are on disk.
    EXPECT_EQ(lines.lines.filter(QStringLiteral("translations")),
              (QStringList{QStringLiteral("\\resource\\qt\\translations\\Contacts.QM"),
                           QStringLiteral("\\resource\\qt\\translations\\contacts_en.qm")}));
    // Each ".r*" is also the resource itself, a plain line.
    EXPECT_TRUE(lines.lines.contains(QStringLiteral("\\resource\\apps\\phonebookservices.rsc")));
    EXPECT_TRUE(lines.lines.contains(QStringLiteral("\\resource\\apps\\phonebook.rsc")));
    // The two added pairs are the two matching translations and the two .rsc lines from the .r*
    // targets.
    EXPECT_EQ(lines.lines.size(), 14 + 2 + 2);

    // A list that names the language variants and one translation covers
    // both resource patterns and the translation pattern; the resource
    // itself is the package's too.
    tree.CopyIn(QStringLiteral(VESTRANE_SOURCE_DIR "/data/SISDel"), QStringLiteral("home/SISDel"));
    tree.WriteList(
        QStringLiteral("home/MyApp/book.txt"),
        {QStringLiteral("\\resource\\apps\\phonebook.r01"), QStringLiteral("\\resource\\apps\\phonebookservices.r16"),
         QStringLiteral("\\resource\\qt\\translations\\contacts_fi.qm"),
         QStringLiteral("\\resource\\apps\\phonebook.rsc")});
    const auto comparisons = ComparePackages(ProgramFolder(tree.Path(QStringLiteral("home"))), lookup, firmware,
                                             read.packages, {QStringLiteral("book")});
    ASSERT_EQ(comparisons.size(), 1u);
    const ListOverlap& book = comparisons[0].lists.back();
    EXPECT_EQ(book.list, QStringLiteral("book"));
    // covered is 3: both resource patterns and the translation pattern; the .rsc line counts as
    // the package's, so extra stays empty.
    EXPECT_EQ(book.covered, 3);
    EXPECT_TRUE(book.extra.isEmpty()) << book.extra.join(u' ').toStdString();
}

TEST_F(PackagesTest, AResourcePatternNamesTheResourceAndItsLanguagesAndARegistrationIsNeverLocalised) {
    // The real FM radio stub names "fmradio_reg.r*", "fmradio.r*" and
    // others; the firmware holds the program and its registration.
    tree.Write(QStringLiteral("fw/system/install/fmradio_stub.sis"), Stub(QStringLiteral("more/fmradio_stub.sis")));
    tree.Write(QStringLiteral("fw/sys/bin/fmradio.exe"), QByteArray(100, 'x'));
    tree.Write(QStringLiteral("fw/private/10003a3f/import/apps/fmradio_reg.rsc"), QByteArray(10, 'r'));
    const FirmwarePackages read = Read();
    ASSERT_EQ(read.packages.size(), 1u);
    EXPECT_EQ(read.packages[0].files, 13);
    EXPECT_EQ(read.packages[0].present, 2);
    // 100 + 10 bytes from the program and its registration.
    EXPECT_EQ(read.packages[0].bytes, 110);

    const PackageListLines lines = ListLinesOf(lookup, firmware, read.packages[0].package);
    // The registration is a plain .rsc line and never a language line.
    EXPECT_TRUE(lines.lines.contains(QStringLiteral("\\private\\10003a3f\\import\\apps\\fmradio_reg.rsc")));
    // fmradio.r* gives fmradio.rsc as a plain line and fmradio as a language line.
    EXPECT_TRUE(lines.lines.contains(QStringLiteral("\\resource\\apps\\fmradio.rsc")));
    EXPECT_EQ(lines.languageLines,
              (QStringList{QStringLiteral("\\resource\\apps\\fmradio"), QStringLiteral("\\resource\\fmradioengine"),
                           QStringLiteral("\\resource\\fmradiomcpplugin")}));
    // No pattern is left, because every wildcard target here is a .r* resource.
    EXPECT_TRUE(lines.patterns.isEmpty());

    // The catalogue's Radio list names the registration: covered, and the
    // package's own.
    tree.CopyIn(QStringLiteral(VESTRANE_SOURCE_DIR "/data/SISDel"), QStringLiteral("home/SISDel"));
    const auto comparisons =
        ComparePackages(ProgramFolder(tree.Path(QStringLiteral("home"))), lookup, firmware, read.packages, {});
    ASSERT_EQ(comparisons.size(), 1u);
    // The catalogue's Radio list comes first among the overlaps.
    const ListOverlap& radio = comparisons[0].lists.front();
    ASSERT_EQ(radio.list, QStringLiteral("Radio"));
    EXPECT_FALSE(radio.lacking.contains(QStringLiteral("\\private\\10003a3f\\import\\apps\\fmradio_reg.r*")));
    EXPECT_FALSE(radio.extra.contains(QStringLiteral("\\private\\10003a3f\\apps\\fmradio_reg.rsc")));
    EXPECT_FALSE(radio.extra.contains(QStringLiteral("\\private\\10003a3f\\import\\apps\\fmradio_reg.rsc")));
}

TEST_F(PackagesTest, ADoubledBackslashInATargetIsOne) {
    tree.Write(QStringLiteral("fw/system/install/syncmlfw_stub.sis"), Stub(QStringLiteral("more/syncmlfw_stub.sis")));
    // The file named by the target that has a doubled backslash.
    tree.Write(QStringLiteral("fw/resource/nsmlemaildatastoreformat.rsc"), QByteArray(7, 'e'));
    const FirmwarePackages read = Read();
    ASSERT_EQ(read.packages.size(), 1u);
    const QStringList& lines = read.packages[0].package.lines;
    EXPECT_TRUE(lines.contains(QStringLiteral("\\resource\\nsmlemaildatastoreformat.r*")));
    // No line keeps a doubled separator.
    EXPECT_TRUE(lines.filter(QStringLiteral("\\\\")).isEmpty())
        << lines.filter(QStringLiteral("\\\\")).join(u' ').toStdString();
    // present is 1, which shows the target was matched to the firmware file.
    EXPECT_EQ(read.packages[0].present, 1);
}

TEST_F(PackagesTest, PatternsMatchNamesAsTheFirmwareComparesThemAndNeverAcrossAFolder) {
    // Letters compare one code unit at a time, upper-cased on its own, as
    // every lookup of a firmware file does: the long "ſ" and the Kelvin sign
    // are not "s" and "k" there, so a pattern of them names neither.
    const struct {
        const char16_t* pattern;
        const char16_t* line;
        bool owned;
    } cases[] = {
        {u"\\sys\\bin\\spy*.dll", u"\\sys\\bin\\SPY1.DLL", true},
        {u"\\sys\\bin\\\u017Fpy*.dll", u"\\sys\\bin\\spy1.dll", false},
        {u"\\sys\\bin\\\u212A*.dll", u"\\sys\\bin\\k1.dll", false},
        {u"\\sys\\bin\\a?c.dll", u"\\sys\\bin\\abc.dll", true},
        {u"\\sys\\bin\\a?c.dll", u"\\sys\\bin\\ac.dll", false},
        {u"\\sys\\bin\\*.dll", u"\\sys\\bin\\sub\\x.dll", false},
        {u"\\sys\\*\\x.dll", u"\\sys\\bin\\x.dll", true},
        {u"\\sys\\*\\x.dll", u"\\sys\\bin\\sub\\x.dll", false},
        {u"\\sys\\bin\\*a*b*", u"\\sys\\bin\\xaybz", true},
        {u"\\sys\\bin\\*a*b", u"\\sys\\bin\\abab", true},
        {u"\\sys\\bin\\*a*b", u"\\sys\\bin\\abba", false},
    };
    tree.CopyIn(QStringLiteral(VESTRANE_SOURCE_DIR "/data/SISDel"), QStringLiteral("home/SISDel"));
    const ProgramFolder program(tree.Path(QStringLiteral("home")));
    for (const auto& c : cases) {
        const QString pattern = QString::fromUtf16(c.pattern);
        const QString line = QString::fromUtf16(c.line);
        SCOPED_TRACE((pattern + QStringLiteral(" ") + line).toStdString());
        test::sis::Package built;
        // anchor.exe gives the package a file the probe list surely shares, so the list is always
        // compared; covered is then 2 with a match and 1 without.
        built.files.targets = {QStringLiteral("z:") + pattern, QStringLiteral("z:\\sys\\bin\\anchor.exe")};
        tree.Write(QStringLiteral("fw/system/install/one.sis"), test::sis::Controller(built));
        tree.WriteList(QStringLiteral("home/MyApp/probe.txt"), {QStringLiteral("\\sys\\bin\\anchor.exe"), line});
        // A fresh lookup, since the stub was rewritten.
        FirmwareLookup fresh(fs);
        const FirmwarePackages read = ReadFirmwarePackages(fresh, firmware);
        ASSERT_EQ(read.packages.size(), 1u);
        const auto comparisons = ComparePackages(program, fresh, firmware, read.packages, {QStringLiteral("probe")});
        ASSERT_EQ(comparisons.size(), 1u);
        const ListOverlap& probe = comparisons[0].lists.back();
        ASSERT_EQ(probe.list, QStringLiteral("probe"));
        EXPECT_EQ(probe.covered, c.owned ? 2 : 1);
        EXPECT_EQ(probe.extra, c.owned ? QStringList{} : QStringList{line});

        // The same name in the firmware: present when the pattern names it
        // (a pattern's folder never varies there).
        const QString file = QStringLiteral("fw") + QString(line).replace(u'\\', u'/');
        tree.Write(file);
        FirmwareLookup again(fs);
        const FirmwarePackages withFile = ReadFirmwarePackages(again, firmware);
        ASSERT_EQ(withFile.packages.size(), 1u);
        // anchor.exe is never written to the firmware, so present counts only the probe file.
        EXPECT_EQ(withFile.packages[0].present, c.owned && !pattern.contains(QStringLiteral("\\*\\")) ? 1 : 0);
        // Removed so the next case starts without it.
        QFile::remove(tree.Path(file));
    }
}

TEST(SaveUserListTest, APackageBecomesAListAndALanguageListWithoutRepeats) {
    TempTree tree;
    const ProgramFolder program(tree.Root());
    RealFileSystem fs;
    // The executable appears twice in different case, with two language variants and the .rsc.
    const QStringList lines{QStringLiteral("\\sys\\bin\\a.exe"), QStringLiteral("\\resource\\apps\\a.r01"),
                            QStringLiteral("\\SYS\\BIN\\A.EXE"), QStringLiteral("\\resource\\apps\\a.r02"),
                            QStringLiteral("\\resource\\apps\\a.rsc")};
    const CreatedList created = SaveUserList(fs, program, QStringLiteral("Pack"), lines);
    ASSERT_TRUE(created.end.Completed()) << created.end.error.toStdString();
    // The repeat is dropped regardless of case, .r01 and .r02 collapse into one language line, and
    // .rsc stays a plain line.
    EXPECT_EQ(LoadListFile(program.UserList(QStringLiteral("Pack"))),
              (QStringList{QStringLiteral("\\sys\\bin\\a.exe"), QStringLiteral("\\resource\\apps\\a.rsc")}));
    EXPECT_EQ(LoadListFile(program.UserLanguageList(QStringLiteral("Pack"))),
              QStringList{QStringLiteral("\\resource\\apps\\a")});

    // An empty name, one with a slash, and .. are each refused, with no path returned.
    for (const QString& bad : {QString(), QStringLiteral("a/b"), QStringLiteral("..")}) {
        const CreatedList refused = SaveUserList(fs, program, bad, lines);
        EXPECT_NE(refused.problem, CreateListProblem::None);
        EXPECT_TRUE(refused.listPath.isEmpty());
    }
    // Only Pack is found, because the refused names created no list.
    EXPECT_EQ(FindUserLists(fs, program), QStringList{QStringLiteral("Pack")});
}

}  // namespace
}  // namespace vestrane
