// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/CliRunner.h"
#include "platform/RunFolder.h"
#include "support/TempTree.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <chrono>
#include <climits>

namespace vestrane {
namespace {

using test::CliRun;
using test::TempTree;

/// A program folder with the catalogue lists and a copy of the sample firmware.
class SafetyCliTest : public ::testing::Test {
protected:
    // The sample firmware is copied to "fw" and the catalogue lists to "home/SISDel", so each test
    // has a writable firmware and a program folder of its own inside the temporary tree.
    SafetyCliTest() {
        tree.CopyIn(QStringLiteral(VESTRANE_SOURCE_DIR "/examples/firmware"), QStringLiteral("fw"));
        tree.CopyIn(QStringLiteral(VESTRANE_SOURCE_DIR "/data/SISDel"), QStringLiteral("home/SISDel"));
        firmware = tree.Path(QStringLiteral("fw"));
        home = tree.Path(QStringLiteral("home"));
    }

    // Every command in this fixture runs with "home" as the program folder, so any lists or backup
    // and temp folders the program makes land inside the tree, where the tests can see them.
    CliRun Home(const QStringList& arguments) { return test::RunCommandAt(home, arguments); }

    TempTree tree;
    QString firmware;
    QString home;
};

// A folder that does not exist must be reported on stderr, give kExitFailure and print nothing on
// stdout. The last case names a list file rather than a folder, which is why "not a folder" is
// also accepted.
TEST_F(SafetyCliTest, AMissingFirmwareFolderIsSaidAndFails) {
    const QString missing = tree.Path(QStringLiteral("no-fw"));
    const QStringList commands[] = {
        {QStringLiteral("detect"), missing},
        {QStringLiteral("sizes"), missing},
        {QStringLiteral("list"), missing, QStringLiteral("--apps"), QStringLiteral("all")},
        {QStringLiteral("calc"), missing, QStringLiteral("--apps"), QStringLiteral("all")},
        {QStringLiteral("delete"), missing, QStringLiteral("--apps"), QStringLiteral("all")},
        {QStringLiteral("backup"), missing, QStringLiteral("--apps"), QStringLiteral("all")},
        {QStringLiteral("calc"), tree.Path(QStringLiteral("home/SISDel/Calc.txt")), QStringLiteral("--apps"),
         QStringLiteral("all")},
    };
    for (const QStringList& arguments : commands) {
        const CliRun run = Home(arguments);
        EXPECT_EQ(run.status, kExitFailure) << arguments.join(u' ').toStdString();
        EXPECT_TRUE(run.err.contains(QStringLiteral(": no such folder")) ||
                    run.err.contains(QStringLiteral(": not a folder")))
            << run.err.toStdString();
        EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
    }
    // None of the commands, not even backup or delete, may create the folder they were given.
    EXPECT_FALSE(tree.Exists(QStringLiteral("no-fw")));
}

TEST_F(SafetyCliTest, RestoreBringsBackARemovedFirmwareFolderAndSaysSo) {
    // Backing up calc first gives restore something to bring back once the whole firmware folder
    // has been removed.
    ASSERT_EQ(Home({QStringLiteral("backup"), firmware, QStringLiteral("--apps"), QStringLiteral("calc")}).status, 0);
    ASSERT_TRUE(QDir(firmware).removeRecursively());
    const CliRun restore =
        Home({QStringLiteral("restore"), firmware, QStringLiteral("--apps"), QStringLiteral("calc")});
    EXPECT_EQ(restore.status, 0) << restore.err.toStdString();
    EXPECT_TRUE(restore.out.contains(QStringLiteral("created the missing firmware folder ") + firmware))
        << restore.out.toStdString();
    // Filtering on "fw/" only checks that at least one file exists under the recreated folder
    // again.
    EXPECT_FALSE(tree.Files().filter(QStringLiteral("fw/")).isEmpty());
}

TEST_F(SafetyCliTest, FoldersTheProgramEmptiesOrCannotNameAreRefused) {
    // The copy under home/temp and the name home/back/fw point inside folders the program itself
    // uses. The two names ending in U+FFFD are the ones the test name calls names the program
    // cannot name.
    tree.CopyIn(firmware, QStringLiteral("home/temp/fw"));
    // The file count taken before the commands run lets the last check prove that nothing was
    // created or removed.
    const qsizetype before = tree.Files().size();
    const QStringList commands[] = {
        {QStringLiteral("backup"), tree.Path(QStringLiteral("home/temp/fw")), QStringLiteral("--apps"),
         QStringLiteral("all")},
        {QStringLiteral("restore"), tree.Path(QStringLiteral("home/temp/fw")), QStringLiteral("--apps"),
         QStringLiteral("all")},
        {QStringLiteral("delete"), tree.Path(QStringLiteral("home/temp/fw")), QStringLiteral("--apps"),
         QStringLiteral("all")},
        {QStringLiteral("restore"), tree.Path(QStringLiteral("home/back/fw")), QStringLiteral("--apps"),
         QStringLiteral("all")},
        {QStringLiteral("delete"), firmware + QChar(QChar::ReplacementCharacter), QStringLiteral("--apps"),
         QStringLiteral("all")},
        {QStringLiteral("sizes"), firmware + QChar(QChar::ReplacementCharacter)},
    };
    for (const QStringList& arguments : commands) {
        const CliRun run = Home(arguments);
        EXPECT_EQ(run.status, kExitFailure) << arguments.join(u' ').toStdString();
        // Exactly one stderr line means a single refusal message and no partial progress output.
        EXPECT_EQ(run.err.count(u'\n'), 1) << run.err.toStdString();
    }
    EXPECT_EQ(tree.Files().size(), before);
}

TEST_F(SafetyCliTest, TheUsersFilesInTempStay) {
    // The user's own files sit in home/temp, and one of them has a path shaped like a firmware
    // file of calc.
    tree.Write(QStringLiteral("home/temp/diary.txt"), "mine");
    tree.Write(QStringLiteral("home/temp/Calc/sys/bin/calc.exe"), "mine");
    const CliRun backup = Home({QStringLiteral("backup"), firmware, QStringLiteral("--apps"), QStringLiteral("calc")});
    ASSERT_EQ(backup.status, 0) << backup.err.toStdString();
    ASSERT_EQ(Home({QStringLiteral("restore"), firmware, QStringLiteral("--apps"), QStringLiteral("calc")}).status, 0);
    // Comparing against exactly these two paths fails both if a user file is gone and if backup or
    // restore leaves anything else in temp.
    EXPECT_EQ(tree.Files().filter(QStringLiteral("home/temp/")),
              (QStringList{QStringLiteral("home/temp/Calc/sys/bin/calc.exe"), QStringLiteral("home/temp/diary.txt")}));
}

TEST_F(SafetyCliTest, ASecondCommandWaitsForTheFirstThenStops) {
    // Holding the program-folder lock with a zero wait stands in for a running command. The lock
    // lasts until the test ends, so both commands find it taken.
    const ProgramFolderLock first{ProgramFolder(home), std::chrono::milliseconds(0)};
    for (const QStringList& arguments :
         {QStringList{QStringLiteral("backup"), firmware, QStringLiteral("--apps"), QStringLiteral("calc")},
          QStringList{QStringLiteral("create-list"), QStringLiteral("Mine"), firmware}}) {
        const auto start = std::chrono::steady_clock::now();
        const CliRun run = Home(arguments);
        // An elapsed time of at least kLockWait shows that the command waited for the lock before
        // giving up, rather than failing at once.
        EXPECT_GE(std::chrono::steady_clock::now() - start, kLockWait);
        EXPECT_EQ(run.status, kExitFailure);
        EXPECT_TRUE(run.err.contains(QStringLiteral("Another command is working in the program folder")))
            << run.err.toStdString();
    }
    // Neither a backup folder nor a MyApp list folder appears, so the refused commands wrote
    // nothing.
    EXPECT_FALSE(tree.Exists(QStringLiteral("home/back")));
    EXPECT_FALSE(tree.Exists(QStringLiteral("home/MyApp")));
}

TEST_F(SafetyCliTest, CreateListNamesWhatItLeftOut) {
    tree.Write(QStringLiteral("app/sys/bin/ok.exe"));
    // This file name holds a real line feed and backslashes, so it cannot be written as a single
    // list line.
    test::WriteBytes(tree.Root() + QStringLiteral("/app/app2\n\\sys\\bin\\Calcsoft.exe"), "x");
    const CliRun run = Home({QStringLiteral("create-list"), QStringLiteral("Mine"), tree.Path(QStringLiteral("app"))});
    EXPECT_EQ(run.status, 0);
    // The line feed is printed escaped as "\n", which keeps the message on one stderr line. ok.exe
    // is still listed, as a backslash path ending in CRLF.
    EXPECT_EQ(
        run.err,
        QStringLiteral("vestrane-cli: left out ") + tree.Path(QStringLiteral("app/")) +
            QStringLiteral(
                "app2\\n\\sys\\bin\\Calcsoft.exe: a name with a line break or a backslash cannot be a list line\n"));
    EXPECT_EQ(tree.Read(QStringLiteral("home/MyApp/Mine.txt")), QByteArray("\\sys\\bin\\ok.exe\r\n"));
}

TEST_F(SafetyCliTest, ANameOverTheSystemsLimitIsSaidToBeTooLong) {
    // A single name of PATH_MAX + 10 characters is over the system limit. It must be reported as
    // too long in one line, not mistaken for a missing folder.
    const QString tooLong = tree.Path(QString(PATH_MAX + 10, u'f'));
    const QStringList commands[] = {
        {QStringLiteral("detect"), tooLong},
        {QStringLiteral("sizes"), tooLong},
        {QStringLiteral("delete"), tooLong, QStringLiteral("--apps"), QStringLiteral("calc")},
    };
    for (const QStringList& arguments : commands) {
        const CliRun run = Home(arguments);
        EXPECT_EQ(run.status, kExitFailure) << arguments.first().toStdString();
        EXPECT_TRUE(run.err.contains(QStringLiteral("name too long"))) << run.err.toStdString();
        EXPECT_FALSE(run.err.contains(QStringLiteral("no such folder"))) << run.err.toStdString();
        EXPECT_EQ(run.err.count(u'\n'), 1);
    }
}

// "--" ends the options: a folder may be named like one.
TEST_F(SafetyCliTest, ADoubleDashLetsAFolderBeginWithADash) {
    // The copies are named like options. The working directory is moved to the tree root so the
    // bare names "--json" and "-fw" refer to these copies.
    tree.CopyIn(firmware, QStringLiteral("--json"));
    tree.CopyIn(firmware, QStringLiteral("-fw"));
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(tree.Root()));
    const CliRun plain = Home({QStringLiteral("detect"), firmware});
    const CliRun named = Home({QStringLiteral("detect"), QStringLiteral("--"), QStringLiteral("--json")});
    // "-fw" without "--" is still taken as a folder, since its output must equal the plain run.
    const CliRun dashed = Home({QStringLiteral("detect"), QStringLiteral("-fw")});
    const CliRun dashedAfter = Home({QStringLiteral("detect"), QStringLiteral("--"), QStringLiteral("-fw")});
    // The first "--json" is the option and the one after "--" is the folder, so the output is JSON
    // and starts with '{'.
    const CliRun json =
        Home({QStringLiteral("detect"), QStringLiteral("--json"), QStringLiteral("--"), QStringLiteral("--json")});
    const CliRun help = Home({QStringLiteral("sizes"), QStringLiteral("--"), QStringLiteral("--help")});
    // The working directory is restored before any ASSERT below can leave the test early.
    QDir::setCurrent(before);
    ASSERT_EQ(plain.status, kExitOk) << plain.err.toStdString();
    for (const CliRun* run : {&named, &dashed, &dashedAfter}) {
        EXPECT_EQ(run->status, kExitOk) << run->err.toStdString();
        EXPECT_EQ(run->out, plain.out);
    }
    EXPECT_EQ(json.status, kExitOk) << json.err.toStdString();
    EXPECT_TRUE(json.out.startsWith(u'{')) << json.out.toStdString();
    // A folder named "--help" is looked for, not the help printed.
    EXPECT_EQ(help.status, kExitFailure);
    EXPECT_TRUE(help.err.contains(QStringLiteral("--help: no such folder"))) << help.err.toStdString();
}

}  // namespace
}  // namespace vestrane
