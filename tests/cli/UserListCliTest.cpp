// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/CliRunner.h"
#include "support/TempTree.h"

#include <gtest/gtest.h>

namespace vestrane {
namespace {

using test::CliRun;
using test::TempTree;

class UserListCliTest : public ::testing::Test {
protected:
    // "home" is computed from tree, which works because tree is declared first and so is built
    // first. The folder is then made empty, so it serves as the program folder with no lists yet.
    UserListCliTest() : home(tree.Path(QStringLiteral("home"))) { tree.MakeDir(QStringLiteral("home")); }

    CliRun Run(const QStringList& arguments) { return test::RunCommandAt(home, arguments); }

    TempTree tree;
    QString home;
};

TEST_F(UserListCliTest, CreateListWritesIntoTheHomeFolderAndUserListsNamesTheLists) {
    tree.Write(QStringLiteral("app/sys/bin/beta.exe"));
    tree.Write(QStringLiteral("app/sys/bin/beta.dll"));
    tree.Write(QStringLiteral("app/resource/apps/beta.r01"));
    tree.Write(QStringLiteral("app/resource/apps/beta.r02"));
    const QString app = tree.Path(QStringLiteral("app"));

    // With the language split, Beta.txt gets 2 lines and lang/Beta.txt 1. With --no-language-pack,
    // all four files go into one list of 4 lines.
    CliRun run = Run({QStringLiteral("create-list"), QStringLiteral("Beta"), app});
    EXPECT_EQ(run.status, kExitOk) << run.err.toStdString();
    EXPECT_EQ(run.out, home + QStringLiteral("/MyApp/Beta.txt: 2 lines\n") + home +
                           QStringLiteral("/MyApp/lang/Beta.txt: 1 line\n"));
    EXPECT_TRUE(run.err.isEmpty());

    run = Run({QStringLiteral("create-list"), QStringLiteral("Alpha"), app, QStringLiteral("--no-language-pack")});
    EXPECT_EQ(run.status, kExitOk) << run.err.toStdString();
    EXPECT_EQ(run.out, home + QStringLiteral("/MyApp/Alpha.txt: 4 lines\n"));
    EXPECT_TRUE(tree.IsFile(QStringLiteral("home/MyApp/Alpha.txt")));
    EXPECT_FALSE(tree.Exists(QStringLiteral("home/MyApp/lang/Alpha.txt")));

    // user-lists prints Alpha before Beta, though Alpha was made later, so the names are sorted.
    run = Run({QStringLiteral("user-lists")});
    EXPECT_EQ(run.status, kExitOk) << run.err.toStdString();
    EXPECT_EQ(run.out, QStringLiteral("Alpha\nBeta\n"));
}

TEST_F(UserListCliTest, AListOfferedUnderAnyLetterCaseIsUsable) {
    // Saved on a case-blind system: folder and extension spelt otherwise.
    tree.WriteList(QStringLiteral("home/myapp/Mine.TXT"), {QStringLiteral("\\sys\\bin\\mine.exe")});
    // The language list line "\resource\apps\mine" turns out to cover mine.r01, while avkon.r01 in
    // resource itself is not listed.
    tree.WriteList(QStringLiteral("home/myapp/LANG/mine.Txt"), {QStringLiteral("\\resource\\apps\\mine")});
    tree.Write(QStringLiteral("fw/resource/avkon.r01"));
    tree.Write(QStringLiteral("fw/sys/bin/mine.exe"), "12345");
    tree.Write(QStringLiteral("fw/resource/apps/mine.r01"), "123");
    const QString fw = tree.Path(QStringLiteral("fw"));

    CliRun run = Run({QStringLiteral("user-lists")});
    EXPECT_EQ(run.out, QStringLiteral("Mine\n"));
    run = Run({QStringLiteral("list"), fw, QStringLiteral("--user-lists"), QStringLiteral("Mine")});
    EXPECT_EQ(run.status, kExitOk) << run.err.toStdString();
    EXPECT_EQ(run.Lines(), (QStringList{fw + QStringLiteral("\\sys\\bin\\mine.exe"),
                                        fw + QStringLiteral("\\resource\\apps\\mine.r01")}));
}

TEST_F(UserListCliTest, RefusalsAndFailuresExitWithOneAndWriteNothing) {
    tree.Write(QStringLiteral("app/a"));
    const QString app = tree.Path(QStringLiteral("app"));
    const QString missing = tree.Path(QStringLiteral("missing"));
    struct Case {
        QString name;
        QString folder;
        QString message;
    };
    // The cases are an empty name, an empty folder, a name that climbs out of the folder, a name
    // ending in a dot, and a folder that does not exist.
    const Case cases[] = {
        {QString(), app, QStringLiteral("No name for the list!")},
        {QStringLiteral("Foo"), QString(), QStringLiteral("Do not enter the path to your files!")},
        {QStringLiteral("../../Foo"), app, QStringLiteral("The list name can not be used as a file name!")},
        {QStringLiteral("Foo."), app, QStringLiteral("The list name can not be used as a file name!")},
        {QStringLiteral("Foo"), missing, QStringLiteral("Cannot open folder ") + missing},
    };
    for (const Case& c : cases) {
        const CliRun run = Run({QStringLiteral("create-list"), c.name, c.folder});
        EXPECT_EQ(run.status, kExitFailure) << c.name.toStdString();
        EXPECT_TRUE(run.err.startsWith(QStringLiteral("vestrane-cli: ") + c.message)) << run.err.toStdString();
        EXPECT_EQ(run.err.count(u'\n'), 1) << run.err.toStdString();
        EXPECT_TRUE(run.out.isEmpty());
    }
    // Only the one file set up by the test remains, and MyApp is never created, even on refusal.
    EXPECT_EQ(tree.Files(), QStringList{QStringLiteral("app/a")});
    EXPECT_FALSE(tree.Exists(QStringLiteral("home/MyApp")));

    const CliRun run = Run({QStringLiteral("user-lists")});
    EXPECT_EQ(run.status, kExitOk);
    EXPECT_TRUE(run.out.isEmpty());
}

// Too few or too many arguments, or an unknown option, exit with kExitUsage, kept apart from
// kExitFailure, and print a usage line on stderr.
TEST_F(UserListCliTest, UsageErrorsExitWithTwo) {
    const QStringList cases[] = {
        {QStringLiteral("create-list")},
        {QStringLiteral("create-list"), QStringLiteral("Foo")},
        {QStringLiteral("create-list"), QStringLiteral("Foo"), QStringLiteral("a"), QStringLiteral("b")},
        {QStringLiteral("create-list"), QStringLiteral("Foo"), QStringLiteral("a"), QStringLiteral("--bogus")},
        {QStringLiteral("user-lists"), QStringLiteral("extra")},
    };
    for (const QStringList& arguments : cases) {
        const CliRun run = Run(arguments);
        EXPECT_EQ(run.status, kExitUsage) << arguments.join(u' ').toStdString();
        EXPECT_TRUE(run.err.contains(QStringLiteral("usage:"))) << run.err.toStdString();
        EXPECT_TRUE(run.out.isEmpty());
    }
}

}  // namespace
}  // namespace vestrane
