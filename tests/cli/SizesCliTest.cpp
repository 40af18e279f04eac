// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/CliRunner.h"
#include "support/TempTree.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace vestrane {
namespace {

using test::CliRun;
using test::RunCommand;
using test::RunCommandAt;
using test::TempTree;

// Without --apps, sizes covers the detected applications, one line each, plus a closing total
// line.
TEST(SizesCliTest, DetectedByDefaultLargestFirstWithCalculatesTotal) {
    const QString firmware = QStringLiteral(VESTRANE_SOURCE_DIR "/examples/firmware");
    const CliRun sizes = RunCommand({QStringLiteral("sizes"), firmware});
    ASSERT_EQ(sizes.status, kExitOk) << sizes.err.toStdString();
    const CliRun detect = RunCommand({QStringLiteral("detect"), firmware});
    const CliRun calc =
        RunCommand({QStringLiteral("calc"), firmware, QStringLiteral("--apps"), QStringLiteral("detected")});
    ASSERT_EQ(calc.status, kExitOk);

    const QStringList lines = sizes.Lines();
    ASSERT_EQ(lines.size(), detect.Lines().size() + 1);
    // A line holds the size in MB to three decimals, a file count, a name, and an optional note in
    // parentheses.
    static const QRegularExpression line(QStringLiteral(R"(^ *(\d+\.\d{3}) MB +(\d+) files  (\S+)(  \(.*\))?$)"));
    // Starting from 1e300 lets the first line pass the largest-first check whatever its size.
    double previous = 1e300;
    QStringList names;
    // The loop stops before the last line, because that line is the total and not an application.
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        const QRegularExpressionMatch match = line.match(lines[i]);
        ASSERT_TRUE(match.hasMatch()) << lines[i].toStdString();
        EXPECT_LE(match.captured(1).toDouble(), previous) << lines[i].toStdString();
        previous = match.captured(1).toDouble();
        names.append(match.captured(3));
    }
    QStringList detected = detect.Lines();
    // Both lists are sorted because sizes orders by size, so only the set of names is compared.
    names.sort();
    detected.sort();
    EXPECT_EQ(names, detected);

    // The last line is the total, in Calculate's own figures.
    const QRegularExpressionMatch total = line.match(lines.last());
    ASSERT_TRUE(total.hasMatch());
    EXPECT_EQ(total.captured(3), QStringLiteral("total"));
    // The total must match calc's figures exactly as printed, so both must round the same way.
    EXPECT_TRUE(calc.out.contains(QStringLiteral("Will be freed: ") + total.captured(1) + QStringLiteral(" MB")));
    EXPECT_TRUE(calc.out.contains(QStringLiteral("Will be removed: ") + total.captured(2) + QStringLiteral(" files")));
}

// Calc and Notes list common.dll in different letter case, and Mine lists it too. Each row counts
// the shared 0.5 MB file: Calc 2 + 0.5 = 2.5, Notes 1 + 0.5 = 1.5, Mine 0.5. The total is 4.5 MB
// and 2 + 2 + 1 = 5 files. Rows come out largest first, even though --apps gave notes before calc.
TEST(SizesCliTest, NamesTheApplicationsAFileIsSharedWith) {
    TempTree tree;
    tree.WriteList(QStringLiteral("home/SISDel/Calc.txt"),
                   {QStringLiteral("\\sys\\bin\\calc.exe"), QStringLiteral("\\sys\\bin\\common.dll")});
    tree.WriteList(QStringLiteral("home/SISDel/Notes.txt"),
                   {QStringLiteral("\\sys\\bin\\notes.exe"), QStringLiteral("\\sys\\bin\\COMMON.DLL")});
    tree.WriteList(QStringLiteral("home/MyApp/Mine.txt"), {QStringLiteral("\\sys\\bin\\common.dll")});
    tree.Write(QStringLiteral("fw/sys/bin/calc.exe"), QByteArray(2 * 1024 * 1024, 'c'));
    tree.Write(QStringLiteral("fw/sys/bin/notes.exe"), QByteArray(1024 * 1024, 'n'));
    tree.Write(QStringLiteral("fw/sys/bin/common.dll"), QByteArray(512 * 1024, 'd'));

    const CliRun run =
        RunCommandAt(tree.Path(QStringLiteral("home")),
                     {QStringLiteral("sizes"), tree.Path(QStringLiteral("fw")), QStringLiteral("--apps"),
                      QStringLiteral("notes,calc"), QStringLiteral("--user-lists"), QStringLiteral("Mine")});
    ASSERT_EQ(run.status, kExitOk) << run.err.toStdString();
    EXPECT_EQ(run.Lines(), (QStringList{
                               QStringLiteral("2.500 MB  2 files  Calc  (1 file shared with Notes, Mine)"),
                               QStringLiteral("1.500 MB  2 files  Notes  (1 file shared with Calc, Mine)"),
                               QStringLiteral("0.500 MB  1 files  Mine  (1 file shared with Calc, Notes)"),
                               QStringLiteral("4.500 MB  5 files  total"),
                           }));
}

}  // namespace
}  // namespace vestrane
