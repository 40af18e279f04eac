// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Error.h"
#include "platform/FileSystem.h"
#include "platform/ListFile.h"
#include "platform/RunFolder.h"
#include "support/TempTree.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <chrono>

namespace vestrane {
namespace {

using namespace std::chrono_literals;
using test::TempTree;

// The first lock waits 0 ms and is held through the block. The second must wait its full 300 ms
// before throwing an Error whose message names the folder.
TEST(ProgramFolderLockTest, ASecondHolderWaitsThenGivesUpWithAClearMessage) {
    TempTree tree;
    const ProgramFolder program(tree.Root());
    {
        const ProgramFolderLock first(program, 0ms);
        const auto start = std::chrono::steady_clock::now();
        try {
            const ProgramFolderLock second(program, 300ms);
            FAIL() << "two holders at once";
        } catch (const Error& error) {
            EXPECT_GE(std::chrono::steady_clock::now() - start, 300ms);
            EXPECT_TRUE(error.Message().contains(QStringLiteral("Another command is working in the program folder")))
                << error.Message().toStdString();
            EXPECT_TRUE(error.Message().contains(tree.Root()));
        }
    }
    // The first lock's destructor at the end of the block releases it, so a new lock succeeds at
    // once. A program folder that does not exist cannot be locked at all.
    EXPECT_NO_THROW(ProgramFolderLock(program, 0ms));  // released with its holder
    EXPECT_THROW(ProgramFolderLock(ProgramFolder(tree.Path(QStringLiteral("missing"))), 0ms), Error);
}

// Leftovers are known by name and place: vestrane-run-* folders directly in temp, and
// .vestrane-rar-* and *.tmp-* files in back. Ordinary files in temp, a finished .rsis, and a
// vestrane-run-* folder elsewhere all stay.
TEST(ProgramFolderLockTest, TakingItRemovesWhatAKilledRunLeftAndNothingElse) {
    TempTree tree;
    const QStringList leftovers = {
        QStringLiteral("temp/vestrane-run-a1B2c3/Calc/sys/bin/calc.exe"),
        QStringLiteral("back/.vestrane-rar-Zq81xY"),
        QStringLiteral("back/Calc.rsis.tmp-Zq81xY"),
    };
    const QStringList kept = {
        QStringLiteral("temp/my notes.txt"),
        QStringLiteral("temp/Calc/sys/bin/calc.exe"),
        QStringLiteral("back/Calc.rsis"),
        QStringLiteral("elsewhere/vestrane-run-zzzzzz/precious"),
    };
    for (const QString& file : leftovers + kept) tree.Write(file);
    // A link in "temp" that looks like a run folder goes; what it points to stays.
    ASSERT_TRUE(QFile::link(tree.Path(QStringLiteral("elsewhere/vestrane-run-zzzzzz")),
                            tree.Path(QStringLiteral("temp/vestrane-run-linked"))));

    const ProgramFolderLock lock(ProgramFolder(tree.Root()), 0ms);
    // Only the kept files remain, listed in path order. The "precious" file behind the removed
    // link is among them.
    EXPECT_EQ(tree.Files(), (QStringList{kept[2], kept[3], kept[1], kept[0]}));
}

// Two RunFolders alive at once get distinct folders directly under prog/temp, with names of the
// same length.
TEST(RunFolderTest, EachRunHasAShortFreshFolderAndRemovesOnlyIt) {
    TempTree tree;
    tree.Write(QStringLiteral("prog/temp/user file.txt"), "mine");
    const ProgramFolder program(tree.Path(QStringLiteral("prog")));
    QString first;
    {
        const RunFolder one(program);
        const RunFolder two(program);
        first = one.Path();
        EXPECT_NE(one.Path(), two.Path());
        EXPECT_TRUE(QFileInfo(one.Path()).isDir());
        // The equal name lengths are checked across two separate runs.
        EXPECT_EQ(QFileInfo(one.Path()).fileName().size(), QFileInfo(two.Path()).fileName().size());
        EXPECT_EQ(QFileInfo(one.Path()).path(), tree.Path(QStringLiteral("prog/temp")));
        // A nested file written into the run folder must not stop its removal.
        tree.Write(QStringLiteral("prog/temp/") + QFileInfo(one.Path()).fileName() + QStringLiteral("/a/b"));
    }
    // Destroying the run removes its whole folder, nested files included, but not the user's file
    // beside it.
    EXPECT_FALSE(QFileInfo::exists(first));
    EXPECT_EQ(tree.Files(), QStringList{QStringLiteral("prog/temp/user file.txt")});
}

// When prog/temp is a link to an outside folder, RunFolder puts a real folder in its place instead
// of creating the run inside the link's target.
TEST(RunFolderTest, ALinkInPlaceOfTempIsReplacedNeverFollowed) {
    TempTree tree;
    tree.Write(QStringLiteral("outside/doc.txt"), "precious");
    tree.MakeDir(QStringLiteral("prog"));
    ASSERT_TRUE(QFile::link(tree.Path(QStringLiteral("outside")), tree.Path(QStringLiteral("prog/temp"))));
    {
        const RunFolder run(ProgramFolder(tree.Path(QStringLiteral("prog"))));
        EXPECT_TRUE(run.Path().startsWith(tree.Path(QStringLiteral("prog/temp/"))));
        EXPECT_FALSE(QFileInfo(tree.Path(QStringLiteral("prog/temp"))).isSymLink());
    }
    // Removing temp afterwards deletes only what lies in the program folder, and the outside file
    // keeps its content.
    RemoveTempFolder(ProgramFolder(tree.Path(QStringLiteral("prog"))));
    EXPECT_EQ(tree.Files(), QStringList{QStringLiteral("outside/doc.txt")});
    EXPECT_EQ(tree.Read(QStringLiteral("outside/doc.txt")), QByteArray("precious"));

    // A link handed straight to RemoveTempFolder is removed as a link, and its target is left as
    // it was.
    ASSERT_TRUE(QFile::link(tree.Path(QStringLiteral("outside")), tree.Path(QStringLiteral("prog/temp"))));
    RemoveTempFolder(ProgramFolder(tree.Path(QStringLiteral("prog"))));
    EXPECT_EQ(tree.Read(QStringLiteral("outside/doc.txt")), QByteArray("precious"));
    EXPECT_FALSE(QFileInfo::exists(tree.Path(QStringLiteral("prog/temp"))));
}

// Firmware folders inside prog/temp or prog/back are refused, even when the path is reached
// through "..", through a link, or does not exist yet. prog/backup is accepted, because the test
// is by folder and not by text prefix. A name holding the replacement character is refused as
// well.
TEST(RequireUsableFirmwareTest, RefusesFoldersInsideTempOrBackAndNamesNotValidInTheLocale) {
    TempTree tree;
    tree.MakeDir(QStringLiteral("prog/back"));
    tree.MakeDir(QStringLiteral("fw"));
    tree.MakeDir(QStringLiteral("prog/temp/fw"));
    ASSERT_TRUE(QFile::link(tree.Path(QStringLiteral("prog/temp/fw")), tree.Path(QStringLiteral("fw-link"))));
    const ProgramFolder program(tree.Path(QStringLiteral("prog")));
    const struct {
        QString firmware;
        bool refused;
    } cases[] = {
        {tree.Path(QStringLiteral("fw")), false},
        {tree.Path(QStringLiteral("prog")), false},
        {tree.Path(QStringLiteral("prog/backup")), false},
        {tree.Path(QStringLiteral("prog/temp/fw")), true},
        {tree.Path(QStringLiteral("prog/temp")), true},
        {tree.Path(QStringLiteral("prog/back/not-yet")), true},
        {tree.Path(QStringLiteral("prog/x/../temp/fw")), true},
        {tree.Path(QStringLiteral("fw-link")), true},
        {tree.Path(QStringLiteral("fw")) + QChar(QChar::ReplacementCharacter), true},
    };
    // Each case is run on its own, and the streamed path shows which one failed.
    for (const auto& c : cases) {
        if (c.refused)
            EXPECT_THROW(RequireUsableFirmware(program, c.firmware), Error) << c.firmware.toStdString();
        else
            EXPECT_NO_THROW(RequireUsableFirmware(program, c.firmware)) << c.firmware.toStdString();
    }
}

// Saving a list over a link writes a new regular file in its place and leaves the link's target
// unchanged. Each line gets a CR LF ending.
TEST(WriteWholeFileTest, ALinkIsReplacedNeverWrittenThroughAndLongNamesFit) {
    TempTree tree;
    tree.Write(QStringLiteral("outside.txt"), "precious");
    tree.MakeDir(QStringLiteral("dir"));
    ASSERT_TRUE(QFile::link(tree.Path(QStringLiteral("outside.txt")), tree.Path(QStringLiteral("dir/list.txt"))));
    SaveListFile(tree.Path(QStringLiteral("dir/list.txt")), {QStringLiteral("\\a")});
    EXPECT_EQ(tree.Read(QStringLiteral("outside.txt")), QByteArray("precious"));
    EXPECT_FALSE(QFileInfo(tree.Path(QStringLiteral("dir/list.txt"))).isSymLink());
    EXPECT_EQ(tree.Read(QStringLiteral("dir/list.txt")), QByteArray("\\a\r\n"));
    // The saved file must be readable by other users.
    EXPECT_EQ(QFileInfo(tree.Path(QStringLiteral("dir/list.txt"))).permissions() & QFileDevice::ReadOther,
              QFileDevice::ReadOther);

    // Names up to the system's limit: the temporary name beside them is short.
    const QString longName = QString(251, u'n') + QStringLiteral(".txt");
    // 251 'n' characters plus ".txt" make a name of 255 characters.
    QString reason;
    EXPECT_TRUE(WriteWholeFile(tree.Path(QStringLiteral("dir/")) + longName, "x", reason)) << reason.toStdString();
    RealFileSystem disk;
    std::error_code error;
    // Copying to another 255-character name must succeed through RealFileSystem as well.
    EXPECT_TRUE(disk.CopyFile(tree.Path(QStringLiteral("dir/")) + longName,
                              tree.Path(QStringLiteral("dir/")) + QString(255, u'c'), error))
        << error.message();
    EXPECT_EQ(tree.Read(QStringLiteral("dir/") + QString(255, u'c')), QByteArray("x"));
    // The four files are outside.txt, dir/list.txt and the two long names.
    EXPECT_EQ(tree.Files().size(), 4);  // no temporary file left beside them
}

}  // namespace
}  // namespace vestrane

#include "platform/IniFile.h"

namespace vestrane {
namespace {

// IniFile's writes treat a link the same way. The outside file keeps its section, and a fresh
// IniFile reads the new value back from the real file.
TEST(WriteWholeFileTest, TheSettingsFileReplacesALinkToo) {
    test::TempTree tree;
    tree.Write(QStringLiteral("outside.ini"), "[Other]\r\nKey=1\r\n");
    tree.MakeDir(QStringLiteral("prog"));
    ASSERT_TRUE(QFile::link(tree.Path(QStringLiteral("outside.ini")), tree.Path(QStringLiteral("prog/config.ini"))));
    IniFile settings(tree.Path(QStringLiteral("prog/config.ini")));
    settings.WriteString(QStringLiteral("Main"), QStringLiteral("Path"), QStringLiteral("C:\\fw"));
    EXPECT_EQ(tree.Read(QStringLiteral("outside.ini")), QByteArray("[Other]\r\nKey=1\r\n"));
    EXPECT_FALSE(QFileInfo(tree.Path(QStringLiteral("prog/config.ini"))).isSymLink());
    EXPECT_EQ(IniFile(tree.Path(QStringLiteral("prog/config.ini")))
                  .ReadString(QStringLiteral("Main"), QStringLiteral("Path"), {}),
              QStringLiteral("C:\\fw"));
}

}  // namespace
}  // namespace vestrane
