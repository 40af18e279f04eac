// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/FileSystem.h"
#include "platform/FirmwareLookup.h"
#include "support/FaultyFileSystem.h"
#include "support/TempTree.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace vestrane {
namespace {

using test::FaultyFileSystem;
using test::FsCall;
using test::TempTree;

class FirmwareLookupTest : public ::testing::Test {
protected:
    FirmwareLookupTest() {
        tree.Write(QStringLiteral("fw/Resource/xhtml/index.htm"));
        tree.Write(QStringLiteral("fw/resource/avkon.r01"));
        tree.Write(QStringLiteral("fw/SYS/bin/calc.exe"));
        tree.MakeDir(QStringLiteral("fw/private/10003a3f/apps"));
        tree.Write(QStringLiteral("outside/secret.txt"));
        firmware = tree.Path(QStringLiteral("fw"));
    }

    TempTree tree;
    RealFileSystem disk;
    QString firmware;
};

TEST_F(FirmwareLookupTest, MatchesEveryComponentWithoutRegardToCase) {
    FirmwareLookup lookup(disk);
    struct Case {
        const char16_t* line;
        EntryType type;
        const char16_t* onDisk;  // relative to fw
    };
    const Case cases[] = {
        {u"\\sys\\bin\\calc.exe", EntryType::File, u"SYS/bin/calc.exe"},
        {u"\\SYS\\BIN\\CALC.EXE", EntryType::File, u"SYS/bin/calc.exe"},
        // Two spellings of one folder, as an image from a case-blind file
        // system leaves them: each path is found in the folder that holds it.
        {u"\\resource\\avkon.r01", EntryType::File, u"resource/avkon.r01"},
        {u"\\RESOURCE\\avkon.r01", EntryType::File, u"resource/avkon.r01"},
        {u"\\resource\\xhtml\\index.htm", EntryType::File, u"Resource/xhtml/index.htm"},
        {u"\\Private\\10003A3F\\apps", EntryType::Directory, u"private/10003a3f/apps"},
        {u"\\sys\\bin\\missing.exe", EntryType::Missing, u"SYS/bin/missing.exe"},
        {u"\\sys\\bin\\calc.exe\\below", EntryType::Missing, u"SYS/bin/calc.exe/below"},
        {u"", EntryType::Directory, u""},
        {u"\\sys\\.\\bin\\..\\bin\\calc.exe", EntryType::File, u"SYS/bin/calc.exe"},
    };
    for (const Case& c : cases) {
        const QString line = QString::fromUtf16(c.line);
        const auto resolved = lookup.Resolve(firmware, line);
        ASSERT_TRUE(resolved.has_value()) << line.toStdString();
        EXPECT_EQ(resolved->type, c.type) << line.toStdString();
        const QString expected = QString::fromUtf16(c.onDisk);
        EXPECT_EQ(resolved->path, expected.isEmpty() ? firmware : firmware + u'/' + expected) << line.toStdString();
    }
}

TEST_F(FirmwareLookupTest, ExactSpellingWinsWhenBothExist) {
    tree.Write(QStringLiteral("fw/data/Notes.txt"), "upper");
    tree.Write(QStringLiteral("fw/data/notes.txt"), "lower");
    FirmwareLookup lookup(disk);
    EXPECT_EQ(lookup.Resolve(firmware, QStringLiteral("\\data\\notes.txt"))->path,
              firmware + QStringLiteral("/data/notes.txt"));
    EXPECT_EQ(lookup.Resolve(firmware, QStringLiteral("\\data\\Notes.txt"))->path,
              firmware + QStringLiteral("/data/Notes.txt"));
}

TEST_F(FirmwareLookupTest, NamesMatchAsTheFirmwareFileSystemsCompareThem) {
    tree.Write(QStringLiteral("fw/SYS/bin/keep.exe"));
    tree.Write(QStringLiteral("fw/SYS/bin/dot.exe."));
    tree.Write(QStringLiteral("fw/SYS/bin/dot.exe"));
    tree.Write(QStringLiteral("fw/Ресурсы/Ёлка.txt"));
    tree.Write(QStringLiteral("fw/data/straße"));
    FirmwareLookup lookup(disk);
    struct Case {
        const char16_t* line;
        const char16_t* found;  // relative to fw; null when nothing is found
    };
    const Case cases[] = {
        // Trailing dots and blanks of any component are not part of the name.
        {u"\\sys\\bin\\keep.exe.", u"SYS/bin/keep.exe"},
        {u"\\sys\\bin\\keep.exe . .", u"SYS/bin/keep.exe"},
        {u"\\sys.\\bin \\KEEP.EXE", u"SYS/bin/keep.exe"},
        // ...but a name spelt exactly as on disk wins.
        {u"\\SYS\\bin\\dot.exe.", u"SYS/bin/dot.exe."},
        {u"\\SYS\\bin\\dot.exe", u"SYS/bin/dot.exe"},
        // Letters outside ASCII upper-case one code unit at a time.
        {u"\\РЕСУРСЫ\\ёлка.TXT", u"Ресурсы/Ёлка.txt"},
        // No full case folding: the long s is no "s", sharp s is no "SS",
        // the dotless i no "I".
        {u"\\ſys\\bin\\Keep.exe", nullptr},
        {u"\\data\\STRASSE", nullptr},
        {u"\\data\\STRAßE", u"data/straße"},
        {u"\\sys\\bın\\keep.exe", nullptr},
    };
    for (const Case& c : cases) {
        const QString line = QString::fromUtf16(c.line);
        const auto resolved = lookup.Resolve(firmware, line);
        ASSERT_TRUE(resolved.has_value()) << line.toStdString();
        if (c.found == nullptr) {
            EXPECT_EQ(resolved->type, EntryType::Missing) << line.toStdString();
        } else {
            EXPECT_EQ(resolved->type, EntryType::File) << line.toStdString();
            EXPECT_EQ(resolved->path, firmware + u'/' + QString::fromUtf16(c.found)) << line.toStdString();
        }
    }
}

TEST_F(FirmwareLookupTest, JoinsLinesAsTextAndTakesATrailingSeparatorForAFolder) {
    tree.Write(QStringLiteral("fwsys/bin/calc.exe"));  // beside the firmware folder
    tree.Write(QStringLiteral("fw/.r01"));
    FirmwareLookup lookup(disk);
    // No leading backslash: "fw" + "sys\bin\calc.exe" lies beside the
    // firmware folder, so it leads out, as does the empty language line.
    for (const char16_t* line : {u"sys\\bin\\calc.exe", u".r01", u"SYS/bin/calc.exe"})
        EXPECT_FALSE(lookup.Resolve(firmware, QString::fromUtf16(line)).has_value())
            << QString::fromUtf16(line).toStdString();
    // A firmware folder given with its separator joins such a line inside.
    EXPECT_TRUE(lookup.IsPresent(firmware + u'/', QStringLiteral("sys\\bin\\calc.exe")));

    // A separator after a file name names no file; after a folder, the folder.
    EXPECT_FALSE(lookup.IsPresent(firmware, QStringLiteral("\\sys\\bin\\calc.exe\\")));
    EXPECT_EQ(lookup.Resolve(firmware, QStringLiteral("\\sys\\bin\\calc.exe\\"))->type, EntryType::Missing);
    EXPECT_EQ(lookup.Resolve(firmware, QStringLiteral("\\sys\\bin\\"))->type, EntryType::Directory);
    EXPECT_EQ(lookup.Resolve(firmware, QStringLiteral("\\"))->type, EntryType::Directory);
}

TEST_F(FirmwareLookupTest, PresentMeansAnExistingRegularFile) {
    FirmwareLookup lookup(disk);
    EXPECT_TRUE(lookup.IsPresent(firmware, QStringLiteral("\\sys\\bin\\calc.exe")));
    EXPECT_FALSE(lookup.IsPresent(firmware, QStringLiteral("\\sys\\bin")));  // a folder
    EXPECT_FALSE(lookup.IsPresent(firmware, QStringLiteral("")));            // the firmware folder itself
    EXPECT_FALSE(lookup.IsPresent(firmware, QStringLiteral("\\nothing")));
    EXPECT_FALSE(lookup.IsPresent(QString(), QStringLiteral("\\sys\\bin\\calc.exe")));  // no firmware folder
}

TEST_F(FirmwareLookupTest, NeverLeavesTheFirmwareFolder) {
    ASSERT_TRUE(QFile::link(tree.Path(QStringLiteral("outside")), tree.Path(QStringLiteral("fw/escape"))));
    ASSERT_TRUE(
        QFile::link(tree.Path(QStringLiteral("outside/secret.txt")), tree.Path(QStringLiteral("fw/secret-link"))));
    ASSERT_TRUE(QFile::link(tree.Path(QStringLiteral("fw/SYS")), tree.Path(QStringLiteral("fw/inner"))));
    FirmwareLookup lookup(disk);
    for (const char16_t* line : {u"\\..\\outside\\secret.txt", u"\\sys\\..\\..\\outside\\secret.txt",
                                 u"\\escape\\secret.txt", u"\\ESCAPE\\secret.txt", u"\\secret-link"}) {
        EXPECT_FALSE(lookup.Resolve(firmware, QString::fromUtf16(line)).has_value())
            << QString::fromUtf16(line).toStdString();
    }
    // A link that stays inside the firmware is followed.
    EXPECT_TRUE(lookup.IsPresent(firmware, QStringLiteral("\\inner\\bin\\calc.exe")));
}

TEST_F(FirmwareLookupTest, WhatIsSafeForOneFirmwareFolderIsNotTakenForAnother) {
    // A firmware folder given as a link is the user's choice; below another
    // firmware folder the same link leads out.
    tree.Write(QStringLiteral("outside/sub/file"));
    ASSERT_TRUE(QFile::link(tree.Path(QStringLiteral("outside")), tree.Path(QStringLiteral("fw/l"))));
    FirmwareLookup lookup(disk);
    EXPECT_TRUE(lookup.IsPresent(tree.Path(QStringLiteral("fw/l")), QStringLiteral("\\sub\\file")));
    EXPECT_FALSE(lookup.Resolve(firmware, QStringLiteral("\\l\\sub\\file")).has_value());
    // A link to nothing could be written through to anywhere.
    ASSERT_TRUE(QFile::link(tree.Path(QStringLiteral("nowhere/x")), tree.Path(QStringLiteral("fw/dangling"))));
    FirmwareLookup fresh(disk);
    EXPECT_FALSE(fresh.Resolve(firmware, QStringLiteral("\\dangling")).has_value());
}

TEST_F(FirmwareLookupTest, ListsEachFolderOnceAndStaysTrueAfterChanges) {
    FaultyFileSystem counting(disk);
    FirmwareLookup lookup(counting);
    for (int i = 0; i < 50; ++i) {
        EXPECT_TRUE(lookup.IsPresent(firmware, QStringLiteral("\\SYS\\bin\\calc.exe")));
        EXPECT_FALSE(lookup.IsPresent(firmware, QStringLiteral("\\sys\\bin\\calc.r%1").arg(i)));
    }
    EXPECT_EQ(counting.Calls(FsCall::List), 3);    // fw, fw/SYS, fw/SYS/bin
    EXPECT_LE(counting.Calls(FsCall::Stat), 100);  // at most the one try of the exact spelling per probe

    const QString path = lookup.Resolve(firmware, QStringLiteral("\\sys\\bin\\calc.exe"))->path;
    std::error_code error;
    ASSERT_TRUE(disk.RemoveFile(path, error));
    lookup.NoteRemoved(path);
    EXPECT_FALSE(lookup.IsPresent(firmware, QStringLiteral("\\sys\\bin\\calc.exe")));

    tree.Write(QStringLiteral("fw/SYS/bin/calc.exe"));
    lookup.NoteCreated(path, EntryType::File);
    EXPECT_TRUE(lookup.IsPresent(firmware, QStringLiteral("\\sys\\bin\\calc.exe")));

    tree.Write(QStringLiteral("fw/SYS/bin/new.exe"));
    lookup.NoteCreated(firmware + QStringLiteral("/SYS/bin/new.exe"), EntryType::File);
    EXPECT_TRUE(lookup.IsPresent(firmware, QStringLiteral("\\sys\\bin\\NEW.exe")));

    // Created names join the listing, which is never read again, and are
    // found in any case however many come (the index grows with them).
    const int listed = counting.Calls(FsCall::List);
    for (int i = 0; i < 200; ++i) {
        tree.Write(QStringLiteral("fw/SYS/bin/Added%1.dat").arg(i));
        lookup.NoteCreated(firmware + QStringLiteral("/SYS/bin/Added%1.dat").arg(i), EntryType::File);
    }
    for (int i = 0; i < 200; ++i)
        EXPECT_TRUE(lookup.IsPresent(firmware, QStringLiteral("\\sys\\bin\\aDDed%1.DAT").arg(i))) << i;
    EXPECT_FALSE(lookup.IsPresent(firmware, QStringLiteral("\\sys\\bin\\added200.dat")));
    EXPECT_EQ(counting.Calls(FsCall::List), listed);
}

TEST_F(FirmwareLookupTest, AFolderThatCannotBeReadIsNeverTakenForMissing) {
    const QString bin = firmware + QStringLiteral("/SYS/bin");
    const QString denied =
        QStringLiteral(": ") + QString::fromLocal8Bit(std::make_error_code(std::errc::permission_denied).message());
    struct Case {
        const char16_t* line;
        bool failed;
        EntryType type;
    };
    // Listing refused, entries still reachable by their exact name (a folder
    // of mode 311 for an ordinary user).
    FaultyFileSystem listless(disk);
    listless.Fail(FsCall::List, bin, std::errc::permission_denied);
    FirmwareLookup lookup(listless);
    for (const Case& c : {Case{u"\\SYS\\bin\\calc.exe", false, EntryType::File},
                          Case{u"\\sys\\bin\\CALC.exe", true, EntryType::Missing},
                          Case{u"\\SYS\\bin\\other.exe", true, EntryType::Missing},
                          Case{u"\\SYS\\lib\\other.exe", false, EntryType::Missing},
                          Case{u"\\resource\\avkon.r01", false, EntryType::File}}) {
        const auto resolved = lookup.Resolve(firmware, QString::fromUtf16(c.line));
        ASSERT_TRUE(resolved.has_value());
        EXPECT_EQ(resolved->Failed(), c.failed) << QString::fromUtf16(c.line).toStdString();
        if (c.failed)
            EXPECT_EQ(resolved->FailureText(), bin + denied);
        else
            EXPECT_EQ(resolved->type, c.type) << QString::fromUtf16(c.line).toStdString();
    }
    EXPECT_FALSE(lookup.IsPresent(firmware, QStringLiteral("\\sys\\bin\\calc.exe")));
    EXPECT_EQ(lookup.Unreadable(), QStringList{bin + denied});  // once, however often met
    EXPECT_EQ(listless.Calls(FsCall::List), 3);                 // fw, fw/SYS, and fw/SYS/bin tried once

    // A listing cut short by an I/O error is no complete listing.
    FaultyFileSystem cut(disk);
    cut.CutListing(firmware, 1);
    FirmwareLookup cutLookup(cut);
    const auto resolved = cutLookup.Resolve(firmware, QStringLiteral("\\sys\\bin\\calc.exe"));
    ASSERT_TRUE(resolved.has_value());
    EXPECT_TRUE(resolved->Failed());
    EXPECT_EQ(resolved->error, std::errc::io_error);

    // A firmware folder that cannot be entered at all.
    FaultyFileSystem sealed(disk);
    sealed.Lock(firmware);
    FirmwareLookup sealedLookup(sealed);
    EXPECT_TRUE(sealedLookup.Resolve(firmware, QStringLiteral("\\SYS\\bin\\calc.exe"))->Failed());
    EXPECT_EQ(sealedLookup.Unreadable(), QStringList{firmware + denied});
}

}  // namespace
}  // namespace vestrane

namespace vestrane {
namespace {

TEST(FirmwareRootTest, ABackslashInTheFirmwareFolderIsPartOfItsName) {
    // Only list lines use backslashes as separators; the folder is the
    // native path the user gave.
    test::TempTree tree;
    tree.Write(QStringLiteral("W/fw/x/sys/a.exe"), "another folder");
    const QString firmware = tree.Path(QStringLiteral("W/")) + QStringLiteral("fw\\x");
    ASSERT_TRUE(QDir().mkpath(firmware + QStringLiteral("/sys")));
    test::WriteBytes(firmware + QStringLiteral("/sys/a.exe"), "inside");
    EXPECT_EQ(FirmwareLookup::RootPath(firmware), firmware);
    RealFileSystem disk;
    FirmwareLookup lookup(disk);
    const auto resolved = lookup.Resolve(firmware, QStringLiteral("\\SYS\\a.exe"));
    ASSERT_TRUE(resolved.has_value());
    EXPECT_EQ(resolved->path, firmware + QStringLiteral("/sys/a.exe"));
}

}  // namespace
}  // namespace vestrane
