// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/CliRunner.h"
#include "platform/ListFile.h"
#include "support/TempTree.h"

#include <QProcess>

#include <gtest/gtest.h>

namespace vestrane {
namespace {

using test::CliRun;
using test::RunCommand;
using test::TempTree;

TEST(CliTest, DetectPrintsThePresentApplicationsOfTheSample) {
    const CliRun run = RunCommand({QStringLiteral("detect"), QStringLiteral(VESTRANE_SOURCE_DIR "/examples/firmware")});
    EXPECT_EQ(run.status, kExitOk) << run.err.toStdString();
    EXPECT_TRUE(run.err.isEmpty());
    const QStringList lines = run.out.split(u'\n', Qt::SkipEmptyParts);
    // The exact count is left open; at least five names, including the two below, must be present.
    EXPECT_GE(lines.size(), 5);
    EXPECT_TRUE(lines.contains(QStringLiteral("about")));
    EXPECT_TRUE(lines.contains(QStringLiteral("filebrowser")));
}

TEST(CliTest, UsageErrorsExitWithTwo) {
    // Each case is a usage error: no command, a missing or extra firmware, an unknown command,
    // --home without a folder or with an empty one, and an unknown option before or after the
    // command.
    const QStringList cases[] = {
        {},
        {QStringLiteral("detect")},
        {QStringLiteral("detect"), QStringLiteral("a"), QStringLiteral("b")},
        {QStringLiteral("frobnicate")},
        {QStringLiteral("--home")},
        {QStringLiteral("--home"), QString(), QStringLiteral("user-lists")},
        {QStringLiteral("--bogus"), QStringLiteral("detect"), QStringLiteral("x")},
        {QStringLiteral("detect"), QStringLiteral("--bogus"), QStringLiteral("x")},
    };
    for (const QStringList& arguments : cases) {
        const CliRun run = RunCommand(arguments);
        EXPECT_EQ(run.status, kExitUsage) << arguments.join(u' ').toStdString();
        EXPECT_TRUE(run.err.contains(QStringLiteral("usage:"))) << run.err.toStdString();
        // A usage error prints nothing on stdout.
        EXPECT_TRUE(run.out.isEmpty());
    }
}

TEST(CliTest, HomeTakesTheDataFoldersAndAnUnreadableListFailsWithOne) {
    TempTree tree;
    // An empty SISDel folder means the list file for about.txt cannot be read.
    tree.MakeDir(QStringLiteral("home/SISDel"));
    tree.MakeDir(QStringLiteral("fw"));
    const CliRun run = RunCommand({QStringLiteral("--home"), tree.Path(QStringLiteral("home")),
                                   QStringLiteral("detect"), tree.Path(QStringLiteral("fw"))});
    EXPECT_EQ(run.status, kExitFailure);
    // The first application in detection order is About; its list is missing.
    EXPECT_TRUE(run.err.startsWith(QStringLiteral("vestrane-cli: ")));
    EXPECT_TRUE(run.err.contains(QStringLiteral("about.txt"))) << run.err.toStdString();
    // stderr must hold exactly one line, the message naming about.txt.
    EXPECT_EQ(run.err.count(u'\n'), 1);
}

TEST(CliTest, TheExecutableRunsFromAnyFolder) {
    TempTree tree;
    QProcess process;
    // Running from an unrelated temporary folder shows the executable works without depending on
    // the current directory.
    process.setWorkingDirectory(tree.Root());
    process.start(QStringLiteral(VESTRANE_PROGRAM_DIR "/vestrane-cli"),
                  {QStringLiteral("detect"), QStringLiteral(VESTRANE_SOURCE_DIR "/examples/firmware")});
    // The process is given up to 60 seconds to end.
    ASSERT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    EXPECT_TRUE(QString::fromUtf8(process.readAllStandardOutput()).contains(QStringLiteral("about\n")));
}

}  // namespace
}  // namespace vestrane
