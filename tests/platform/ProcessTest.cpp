// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Process.h"
#include "support/TempTree.h"

#include <QString>

#include <gtest/gtest.h>

namespace vestrane {
namespace {

using test::TempTree;

// The tricky argument holds quotes, a semicolon, a command substitution and shell operators. It
// must reach printf as one unchanged string, because it is passed as a separate argument.
TEST(ProcessTest, PassesEachArgumentAsItIsAndReportsTheExitStatus) {
    TempTree tree;
    const QString tricky = QStringLiteral("a \"quoted\" name; $(touch %1/pwned) & |").arg(tree.Root());
    // For sh -c the word after the script fills $0, so tricky becomes $1 and the script only ever
    // expands it inside double quotes.
    const ProcessResult echo =
        RunAndWait(QStringLiteral("/bin/sh"),
                   {QStringLiteral("-c"), QStringLiteral("printf '%s' \"$1\" > out.txt"), QStringLiteral("sh"), tricky},
                   tree.Root());
    EXPECT_TRUE(echo.Succeeded());
    EXPECT_EQ(QString::fromUtf8(tree.Read(QStringLiteral("out.txt"))), tricky);
    // The missing "pwned" file shows that the $(touch ...) inside the argument was never run as a
    // command.
    EXPECT_FALSE(tree.Exists(QStringLiteral("pwned")));

    const ProcessResult failing =
        RunAndWait(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("exit 3")}, tree.Root());
    EXPECT_TRUE(failing.started);
    EXPECT_EQ(failing.exitCode, 3);
    EXPECT_FALSE(failing.Succeeded());

    // A program that cannot be started gives started false and a non-empty errorText, instead of
    // an exit code.
    const ProcessResult missing = RunAndWait(tree.Path(QStringLiteral("no-such-program")), {}, tree.Root());
    EXPECT_FALSE(missing.started);
    EXPECT_FALSE(missing.errorText.isEmpty());
}

// The script sends 50,000,000 'x' bytes to stderr before its last line. errorText must keep only a
// tail under 4200 characters, open with the cut notice, and still end with that last line.
TEST(ProcessTest, KeepsOnlyTheEndOfALongStderrAndSaysItWasCut) {
    TempTree tree;
    // 50 MB on stderr, then the line that says why.
    const ProcessResult run = RunAndWait(
        QStringLiteral("/bin/sh"),
        {QStringLiteral("-c"),
         QStringLiteral("head -c 50000000 /dev/zero | tr '\\0' x >&2; echo >&2; echo 'disk full' >&2; exit 3")},
        tree.Root());
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_TRUE(run.errorTextCut);
    EXPECT_LE(run.errorText.size(), 4200);
    EXPECT_TRUE(run.errorText.startsWith(QStringLiteral("[cut: only the last 4 KB kept]")))
        << run.errorText.left(80).toStdString();
    EXPECT_TRUE(run.errorText.endsWith(QStringLiteral("disk full")));

    const ProcessResult brief =
        RunAndWait(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("echo short >&2")}, tree.Root());
    EXPECT_FALSE(brief.errorTextCut);
    // echo's trailing line break is not part of errorText, so the text is exactly "short".
    EXPECT_EQ(brief.errorText, QStringLiteral("short"));
}

}  // namespace
}  // namespace vestrane
