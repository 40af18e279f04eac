// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/LineSources.h"
#include "platform/ProgramFolder.h"
#include "support/TempTree.h"

#include <QFile>

#include <gtest/gtest.h>

namespace vestrane {
namespace {

using test::TempTree;

// Tests LineSources, loaded from SISDel/line-sources.tsv, which vouches for list lines. Each row
// names a list file relative to SISDel, a line and a source field; comment and blank lines are
// passed over. IsVerified holds for a catalogue row only when every line of its list has a row
// with a non-empty source that is not marked unverified. The same goes for its language list if
// that file exists. UnverifiedLists expands the ticks as assembly does, adding the combined row
// when both its applications are ticked, and names each list that fails the check. The fixture
// writes Calc's two lists under a temporary program folder.
constexpr QStringView kCalc = u"Calc";
constexpr QStringView kFileBrowser = u"filebrowser";

/// A program folder with Calculator's two lists and a line-sources file.
class LineSourcesTest : public ::testing::Test {
protected:
    LineSourcesTest() : program(tree.Path(QStringLiteral("prog"))) {
        tree.WriteList(QStringLiteral("prog/SISDel/Calc.txt"),
                       {QStringLiteral("\\sys\\bin\\calcsoft.exe"), QStringLiteral("\\resource\\apps\\calcsoft.mif")});
        tree.WriteList(QStringLiteral("prog/SISDel/lang/Calc.txt"), {QStringLiteral("\\resource\\apps\\calcsoft")});
    }

    void WriteSources(const QByteArray& text) { tree.Write(QStringLiteral("prog/SISDel/line-sources.tsv"), text); }

    // Loads the sources file again on each call, so writes between calls count.
    bool CalcVerified() const { return LineSources::Load(program).IsVerified(program, *FindEntryByBase(kCalc)); }

    TempTree tree;
    ProgramFolder program;
};

// Three rows cover both lines of Calc.txt and the single line of lang/Calc.txt; one row ends in CR
// LF, and another has a field after its source.
const QByteArray kAllSourced =
    "# comment\n"
    "\n"
    "Calc.txt\t\\sys\\bin\\calcsoft.exe\tbuild\r\n"
    "Calc.txt\t\\resource\\apps\\calcsoft.mif\tS-HELP,I-NBU\tnote\n"
    "lang/Calc.txt\t\\resource\\apps\\calcsoft\tbuild\n";

TEST_F(LineSourcesTest, AListIsVerifiedOnlyWhenEveryLineOfBothFilesHasASource) {
    struct Case {
        const char* what;
        QByteArray sources;
        bool verified;
    };
    // Each case changes one thing in kAllSourced.
    const Case cases[] = {
        {"every line with a source, CR LF and LF alike", kAllSourced, true},
        {"a line the file calls unverified",
         QByteArray(kAllSourced).replace("S-HELP,I-NBU\tnote", "unverified\tfolder from S-HELP"), false},
        {"a language line the file does not name", QByteArray(kAllSourced).replace("lang/Calc.txt", "lang/Other.txt"),
         false},
        {"a line of another list with the same text",
         QByteArray(kAllSourced).replace("Calc.txt\t\\sys", "Radio.txt\t\\sys"), false},
        {"a line without its source field", QByteArray(kAllSourced).replace("\tbuild\r\n", "\r\n"), false},
        {"an empty source", QByteArray(kAllSourced).replace("\tbuild\r\n", "\t\r\n"), false},
    };
    // Each case rewrites the whole file before checking.
    for (const Case& c : cases) {
        WriteSources(c.sources);
        EXPECT_EQ(CalcVerified(), c.verified) << c.what;
    }
}

TEST_F(LineSourcesTest, WhatTheProgramCannotReadItDoesNotVouchFor) {
    WriteSources(kAllSourced);
    ASSERT_TRUE(CalcVerified());

    // A line the user added to a shipped list.
    tree.WriteList(QStringLiteral("prog/SISDel/Calc.txt"),
                   {QStringLiteral("\\sys\\bin\\calcsoft.exe"), QStringLiteral("\\resource\\apps\\calcsoft.mif"),
                    QStringLiteral("\\sys\\bin\\mine.dll")});
    EXPECT_FALSE(CalcVerified());
    tree.WriteList(QStringLiteral("prog/SISDel/Calc.txt"),
                   {QStringLiteral("\\sys\\bin\\calcsoft.exe"), QStringLiteral("\\resource\\apps\\calcsoft.mif")});

    // No language list: assembly skips it, and so does the check.
    ASSERT_TRUE(QFile::remove(tree.Path(QStringLiteral("prog/SISDel/lang/Calc.txt"))));
    EXPECT_TRUE(CalcVerified());

    // No list file, or no line-sources file at all.
    ASSERT_TRUE(QFile::remove(tree.Path(QStringLiteral("prog/SISDel/Calc.txt"))));
    EXPECT_FALSE(CalcVerified());
    // One line with a source is enough.
    tree.WriteList(QStringLiteral("prog/SISDel/Calc.txt"), {QStringLiteral("\\sys\\bin\\calcsoft.exe")});
    ASSERT_TRUE(CalcVerified());
    // Without the sources file nothing is verified.
    ASSERT_TRUE(QFile::remove(tree.Path(QStringLiteral("prog/SISDel/line-sources.tsv"))));
    EXPECT_FALSE(CalcVerified());
}

TEST_F(LineSourcesTest, UnverifiedListsFollowWhatAssemblyTakes) {
    WriteSources(kAllSourced);
    // Each of these lists gets one line that has no source row.
    for (const char* base : {"filebrowser", "Switch", "OVI Sync", "OVI Sync+Switch"})
        tree.WriteList(QStringLiteral("prog/SISDel/") + QString::fromLatin1(base) + QStringLiteral(".txt"),
                       {QStringLiteral("\\sys\\bin\\guess.exe")});
    const LineSources sources = LineSources::Load(program);
    // Ticks the given bases and asks which lists of that selection are unverified.
    const auto unverified = [&](std::initializer_list<QStringView> applications) {
        Ticks ticks;
        for (QStringView base : applications) ticks.Set(base, true);
        return sources.UnverifiedLists(program, ticks);
    };
    // Calc alone has a source for every line.
    EXPECT_EQ(unverified({kCalc}), QStringList());
    EXPECT_EQ(unverified({kCalc, kFileBrowser}), QStringList{QStringLiteral("filebrowser")});
    // With only one of its two applications ticked, the combined row is not included.
    EXPECT_EQ(unverified({kSyncBase}), QStringList{QStringLiteral("OVI Sync")});
    // Both applications take the combined row too, in table order.
    EXPECT_EQ(unverified({kSyncBase, kSwitchBase}),
              (QStringList{QStringLiteral("Switch"), QStringLiteral("OVI Sync"), QStringLiteral("OVI Sync+Switch")}));
}

}  // namespace
}  // namespace vestrane
