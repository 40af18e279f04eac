// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/CliRunner.h"
#include "cli/ProgressLine.h"
#include "support/TempTree.h"

#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>

namespace vestrane {
namespace {

using test::TempTree;

// Exit status plus everything written to stdout and stderr.
struct TerminalRun {
    int status;
    QString out;
    QString err;
};

/// Runs a command as if stderr were a terminal `columns` wide, with the
/// interrupt flag given.
TerminalRun RunOnTerminal(const QStringList& arguments, const std::atomic<bool>* interrupt, bool progress = true) {
    QString out;
    QString err;
    QTextStream outStream(&out);
    QTextStream errStream(&err);
    // Progress switch, a width of 60 columns (the width the tests check lines against), and the
    // flag polled for cancellation.
    CliTerminal terminal{progress, 60, interrupt};
    // Runs the command in-process, writing into the two strings, with the built program folder.
    const int status =
        RunCli(arguments, outStream, errStream, ProgramFolder(QStringLiteral(VESTRANE_PROGRAM_DIR)), terminal);
    // Flushes so the strings hold all buffered text before they are returned.
    outStream.flush();
    errStream.flush();
    return {status, out, err};
}

class ProgressCliTest : public ::testing::Test {
protected:
    ProgressCliTest() {
        tree.CopyIn(QStringLiteral(VESTRANE_SOURCE_DIR "/examples/firmware"), QStringLiteral("fw"));
        firmware = tree.Path(QStringLiteral("fw"));
    }

    // `detect` takes only the folder; every other command gets `--apps all`. For example,
    // `Command("calc")` gives `{"calc", fw, "--apps", "all"}`.
    QStringList Command(const char* name) const {
        QStringList arguments{QString::fromLatin1(name), firmware};
        if (arguments.first() != QStringLiteral("detect"))
            arguments << QStringLiteral("--apps") << QStringLiteral("all");
        return arguments;
    }

    TempTree tree;
    QString firmware;
};

TEST_F(ProgressCliTest, OneLineOnATerminalErasedAtTheEndAndNothingElsewhere) {
    const std::atomic<bool> never{false};
    for (const char* command : {"detect", "calc"}) {
        // With progress off, stderr stays empty, giving the baseline for the run below.
        const TerminalRun quiet = RunOnTerminal(Command(command), &never, false);
        ASSERT_EQ(quiet.status, kExitOk) << quiet.err.toStdString();
        EXPECT_TRUE(quiet.err.isEmpty()) << command;

        const TerminalRun shown = RunOnTerminal(Command(command), &never);
        ASSERT_EQ(shown.status, kExitOk) << shown.err.toStdString();
        // Drawing progress must not change the results on stdout.
        EXPECT_EQ(shown.out, quiet.out) << "the results are the same";
        EXPECT_TRUE(shown.err.startsWith(u'\r')) << command;
        EXPECT_TRUE(shown.err.endsWith(QStringLiteral("\r\x1b[K"))) << "the line is erased at the end";
        EXPECT_FALSE(shown.err.contains(u'\n')) << "one line, redrawn in place: " << shown.err.toStdString();
        for (const QString& drawn : shown.err.split(u'\r', Qt::SkipEmptyParts))
            EXPECT_LE(drawn.size(), 59 + 3) << drawn.toStdString();  // the width less one, and the erase
    }
}

TEST_F(ProgressCliTest, CtrlCStopsDetectionAndCalculateButNeverDelete) {
    // The flag is already set before the command starts, so `detect` and `calc` must stop at their
    // first check of it.
    const std::atomic<bool> interrupted{true};
    for (const char* command : {"detect", "calc"}) {
        const TerminalRun run = RunOnTerminal(Command(command), &interrupted);
        EXPECT_EQ(run.status, kExitCancelled) << command;
        EXPECT_TRUE(run.out.isEmpty()) << "no half result: " << run.out.toStdString();
        EXPECT_TRUE(run.err.endsWith(QStringLiteral("vestrane-cli: cancelled\n"))) << run.err.toStdString();
    }
    // "detected" runs a detection first; stopping it stops the command.
    QStringList detected = Command("delete");
    // `Command("delete")` ends in "all"; replacing it with "detected" makes the selection need a
    // detection run, which the set flag stops before any file is touched.
    detected.last() = QStringLiteral("detected");
    const QStringList before = tree.Files();
    EXPECT_EQ(RunOnTerminal(detected, &interrupted).status, kExitCancelled);
    EXPECT_EQ(tree.Files(), before);

    // Delete, once started, runs to its end.
    const TerminalRun removal = RunOnTerminal(Command("delete"), &interrupted);
    EXPECT_EQ(removal.status, kExitOk) << removal.err.toStdString();
    EXPECT_LT(tree.Files().size(), before.size());
}

TEST(ProgressLineTest, KeepsTheEndOfALongPathWithinTheWidth) {
    const WorkStep step{QStringLiteral("/very/long/firmware/folder/resource/apps/calculator.r01"), 4100, 10000};
    // 4100 of 10000 is 41%. At width 200, the whole path fits.
    EXPECT_EQ(cli::ProgressLine::Text(QStringLiteral("calc"), step, 200),
              QStringLiteral("calc 41% (4100 of 10000) /very/long/firmware/folder/resource/apps/calculator.r01"));
    const QString cut = cli::ProgressLine::Text(QStringLiteral("calc"), step, 50);
    // Width 50 gives 49 characters, one less than the width. The front of the path gives way to
    // "...".
    EXPECT_EQ(cut.size(), 49);
    EXPECT_TRUE(cut.endsWith(QStringLiteral("...e/apps/calculator.r01"))) << cut.toStdString();
    // At width 10 only "calc 41% " (9 characters) fits, and the path is dropped entirely.
    EXPECT_EQ(cli::ProgressLine::Text(QStringLiteral("calc"), step, 10), QStringLiteral("calc 41% "));
}

TEST(InterruptTest, CtrlCSetsTheFlagInsteadOfEndingTheProcess) {
    // The returned flag is set by a raised SIGINT, so the test process keeps running.
    const std::atomic<bool>& interrupted = InstallInterruptHandler();
    ASSERT_EQ(std::raise(SIGINT), 0);
    EXPECT_TRUE(interrupted.load());
    // Puts back the default SIGINT action so this handler does not outlive the test.
    std::signal(SIGINT, SIG_DFL);
}

TEST(InterruptTest, TheExecutableDrawsProgressOnlyOnATerminal) {
    // `script` gives the command a terminal; a pipe gets nothing.
    const QString cli = QStringLiteral(VESTRANE_PROGRAM_DIR "/vestrane-cli");
    const QString sample = QStringLiteral(VESTRANE_SOURCE_DIR "/examples/firmware");
    QProcess piped;
    // Stderr is a pipe here, so no progress is drawn and stderr must be empty.
    piped.start(cli, {QStringLiteral("calc"), sample, QStringLiteral("--apps"), QStringLiteral("all")});
    ASSERT_TRUE(piped.waitForFinished(60000));
    EXPECT_EQ(piped.exitCode(), 0);
    EXPECT_TRUE(piped.readAllStandardError().isEmpty());

    // `script -qec <command> /dev/null` runs the command on a pseudo-terminal and passes its exit
    // code through. Its stdout then carries what the command drew on the terminal, including the
    // erase sequence.
    if (QFile::exists(QStringLiteral("/usr/bin/script"))) {
        QProcess onTerminal;
        onTerminal.start(
            QStringLiteral("/usr/bin/script"),
            {QStringLiteral("-qec"), cli + QStringLiteral(" calc '") + sample + QStringLiteral("' --apps all"),
             QStringLiteral("/dev/null")});
        ASSERT_TRUE(onTerminal.waitForFinished(60000));
        EXPECT_EQ(onTerminal.exitCode(), 0);
        EXPECT_TRUE(onTerminal.readAllStandardOutput().contains("\r\x1b[K"));
    }
}

}  // namespace
}  // namespace vestrane
