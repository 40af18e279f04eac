// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/Assembly.h"
#include "engine/Removal.h"
#include "platform/Error.h"
#include "platform/FileSystem.h"
#include "platform/FirmwareLookup.h"
#include "platform/ProgramFolder.h"
#include "support/TempTree.h"

#include <QFile>

#include <gtest/gtest.h>

namespace vestrane {
namespace {

using test::TempTree;

// Flattens entries to Text(), which, as the expectations show, is the entry's firmware folder
// followed by its list line.
QStringList Texts(const std::vector<ListEntry>& list) {
    QStringList texts;
    for (const ListEntry& entry : list) texts.append(entry.Text());
    return texts;
}

/// A program folder holding lists for a few catalogue rows, and a firmware
/// with languages 01 and 16.
class AssemblyTest : public ::testing::Test {
protected:
    // Four SISDel rows, one of which, OVI Sync, has no language list. There is also a lowercase
    // filebrowser row and a user list Mine with two language lines. The two avkon files, spelled
    // in different cases, give the firmware languages 01 and 16; the language test below removes
    // them and gets no variants.
    AssemblyTest() : program(tree.Path(QStringLiteral("prog"))), lookup(disk) {
        List(QStringLiteral("Calc"), {QStringLiteral("\\sys\\bin\\calc.exe")},
             {QStringLiteral("\\resource\\apps\\calc")});
        List(QStringLiteral("Switch"), {QStringLiteral("\\sys\\bin\\switch.exe")},
             {QStringLiteral("\\resource\\apps\\switch")});
        List(QStringLiteral("OVI Sync"), {QStringLiteral("\\sys\\bin\\sync.exe")}, {});
        List(QStringLiteral("OVI Sync+Switch"), {QStringLiteral("\\sys\\bin\\shared.dll")},
             {QStringLiteral("\\resource\\shared")});
        tree.WriteList(QStringLiteral("prog/SISDel/filebrowser.txt"), {QStringLiteral("\\sys\\bin\\fb.exe")});
        tree.WriteList(QStringLiteral("prog/MyApp/Mine.txt"), {QStringLiteral("\\data\\mine.dat")});
        tree.WriteList(QStringLiteral("prog/MyApp/lang/Mine.txt"),
                       {QStringLiteral("\\resource\\mine"), QStringLiteral("\\resource\\mine2")});
        tree.Write(QStringLiteral("fw/Resource/avkon.r16"));
        tree.Write(QStringLiteral("fw/resource/AVKON.R01"));
        firmware = tree.Path(QStringLiteral("fw"));
    }

    // A language list is written only when language lines are given, so a row can have lines and
    // no lang/ file.
    void List(const QString& base, const QStringList& lines, const QStringList& languageLines) {
        tree.WriteList(QStringLiteral("prog/SISDel/") + base + QStringLiteral(".txt"), lines);
        if (!languageLines.isEmpty())
            tree.WriteList(QStringLiteral("prog/SISDel/lang/") + base + QStringLiteral(".txt"), languageLines);
    }

    // A Selection with the given bases ticked and the given user lists, which are consulted by
    // name from MyApp.
    static Selection Ticked(std::initializer_list<QStringView> applications, QStringList userLists = {}) {
        Selection selection;
        for (QStringView base : applications) selection.ticks.Set(base, true);
        selection.userLists = std::move(userLists);
        return selection;
    }

    TempTree tree;
    ProgramFolder program;
    RealFileSystem disk;
    FirmwareLookup lookup;
    QString firmware;
};

TEST_F(AssemblyTest, AppendsInTableOrderWithLanguagesGroupedAndUserListsLast) {
    // Switch (row 21) and Ovi Sync (row 32) both ticked bring in the combined row 46 last.
    ListAssembler assembler(program, lookup, firmware);
    std::vector<ListEntry> list;
    // The ticks are given in the order Switch, Calc, Sync, but the output follows the table's
    // rows. Each row's lines come first, then its language lines expanded per language. For Mine
    // that gives mine.r01, mine2.r01, then mine.r16, mine2.r16.
    assembler.CollectCheckedApps(Ticked({kSwitchBase, u"Calc", kSyncBase}, {QStringLiteral("Mine")}),
                                 ListTarget::Deletion, list);
    const QString f = firmware;
    EXPECT_EQ(Texts(list), (QStringList{
                               f + QStringLiteral("\\sys\\bin\\calc.exe"),
                               f + QStringLiteral("\\resource\\apps\\calc.r01"),
                               f + QStringLiteral("\\resource\\apps\\calc.r16"),
                               f + QStringLiteral("\\sys\\bin\\switch.exe"),
                               f + QStringLiteral("\\resource\\apps\\switch.r01"),
                               f + QStringLiteral("\\resource\\apps\\switch.r16"),
                               f + QStringLiteral("\\sys\\bin\\sync.exe"),  // no language list: lines only
                               f + QStringLiteral("\\sys\\bin\\shared.dll"),
                               f + QStringLiteral("\\resource\\shared.r01"),
                               f + QStringLiteral("\\resource\\shared.r16"),
                               f + QStringLiteral("\\data\\mine.dat"),
                               f + QStringLiteral("\\resource\\mine.r01"),
                               f + QStringLiteral("\\resource\\mine2.r01"),
                               f + QStringLiteral("\\resource\\mine.r16"),
                               f + QStringLiteral("\\resource\\mine2.r16"),
                           }));

    // Appending only: a second run follows the first, and entries keep their firmware folder.
    ListAssembler elsewhere(program, lookup, tree.Path(QStringLiteral("other")));
    // The "other" folder holds no avkon files, so Calc adds its one line with no language
    // variants: 15 + 1 = 16 entries.
    elsewhere.CollectCheckedApps(Ticked({u"Calc"}), ListTarget::Deletion, list);
    ASSERT_EQ(list.size(), 16u);
    EXPECT_EQ(list.back().Text(), tree.Path(QStringLiteral("other")) + QStringLiteral("\\sys\\bin\\calc.exe"));
    // Entries made by the first assembler still hold their own firmware folder after the second
    // run.
    EXPECT_EQ(list.front().firmware, firmware);
}

TEST_F(AssemblyTest, TheCombinedRowNeedsBothBoxes) {
    ListAssembler assembler(program, lookup, firmware);
    std::vector<ListEntry> list;
    // With only OVI Sync ticked, the combined OVI Sync+Switch row stays out, so the only entry is
    // sync.exe.
    assembler.CollectCheckedApps(Ticked({kSyncBase}), ListTarget::Estimate, list);
    EXPECT_EQ(Texts(list), QStringList{firmware + QStringLiteral("\\sys\\bin\\sync.exe")});
}

// In Staging mode each application is handed to the callback on its own, and nothing is appended
// to the list.
TEST_F(AssemblyTest, StagingHandsEachApplicationItsOwnLinesUnjoined) {
    ListAssembler assembler(program, lookup, firmware);
    std::vector<ListEntry> list;
    std::vector<std::pair<QString, QStringList>> steps;
    assembler.CollectCheckedApps(
        Ticked({u"filebrowser", u"Calc"}, {QStringLiteral("Mine")}), ListTarget::Staging, list,
        [&](const QString& name, const QStringList& lines) { steps.emplace_back(name, lines); });
    // The list stays empty: staging gets its lines through the callback alone.
    EXPECT_TRUE(list.empty());
    ASSERT_EQ(steps.size(), 3u);
    // filebrowser comes first even though it has no language list.
    EXPECT_EQ(steps[0].first, QStringLiteral("filebrowser"));  // the row without a language list too
    EXPECT_EQ(steps[0].second, QStringList{QStringLiteral("\\sys\\bin\\fb.exe")});
    EXPECT_EQ(steps[1].first, QStringLiteral("Calc"));
    // The lines are not joined to the firmware folder, but the language lines are expanded all the
    // same.
    EXPECT_EQ(steps[1].second,
              (QStringList{QStringLiteral("\\sys\\bin\\calc.exe"), QStringLiteral("\\resource\\apps\\calc.r01"),
                           QStringLiteral("\\resource\\apps\\calc.r16")}));
    EXPECT_EQ(steps[2].first, QStringLiteral("Mine"));
    // Mine: 1 line plus 2 language lines for each of 2 languages, giving 5.
    EXPECT_EQ(steps[2].second.size(), 5);
}

TEST_F(AssemblyTest, WithoutLanguagesNoLanguageListIsOpened) {
    QFile::remove(tree.Path(QStringLiteral("fw/Resource/avkon.r16")));
    QFile::remove(tree.Path(QStringLiteral("fw/resource/AVKON.R01")));
    QFile::remove(tree.Path(QStringLiteral("prog/SISDel/lang/Calc.txt")));
    // A folder in place of the list; reading it would throw, so the test passes only if no
    // languages means no language list is opened.
    tree.MakeDir(QStringLiteral("prog/SISDel/lang/Calc.txt"));  // would fail if it were read
    ListAssembler assembler(program, lookup, firmware);
    std::vector<ListEntry> list;
    assembler.CollectCheckedApps(Ticked({u"Calc"}), ListTarget::Deletion, list);
    EXPECT_EQ(Texts(list), QStringList{firmware + QStringLiteral("\\sys\\bin\\calc.exe")});
}

TEST_F(AssemblyTest, AnUnreadableListStopsAndKeepsWhatWasAppended) {
    ListAssembler assembler(program, lookup, firmware);
    std::vector<ListEntry> list;
    // The Gone list does not exist, so assembling must throw an Error.
    try {
        assembler.CollectCheckedApps(Ticked({u"Calc"}, {QStringLiteral("Gone")}), ListTarget::Deletion, list);
        ADD_FAILURE() << "no error";
    } catch (const Error& error) {
        // The error names the list file by its MyApp path.
        EXPECT_TRUE(error.Message().contains(QStringLiteral("MyApp/Gone.txt"))) << error.Message().toStdString();
    }
    // Calc's three entries (its line and its two language variants) were appended before Gone
    // failed, and they stay in the list.
    EXPECT_EQ(list.size(), 3u);
}

TEST_F(AssemblyTest, ListsPastSixtyFiveThousandEntriesAreWalkedWhole) {
    // 70,000 lines: a 16-bit walk would stop (or wrap) at 65,535.
    QStringList lines;
    // Even indexes repeat calc.exe; odd ones are distinct names up to x69999, the last line and
    // the only x file that exists.
    for (int i = 0; i < 70000; ++i)
        lines.append(i % 2 == 0 ? QStringLiteral("\\sys\\bin\\calc.exe") : QStringLiteral("\\sys\\bin\\x%1").arg(i));
    tree.WriteList(QStringLiteral("prog/SISDel/Calc.txt"), lines);
    // 5 bytes, so the expected total below is easy to count.
    tree.Write(QStringLiteral("fw/SYS/bin/calc.exe"), "12345");
    tree.Write(QStringLiteral("fw/SYS/bin/x69999"), "1");
    ListAssembler assembler(program, lookup, firmware);
    std::vector<ListEntry> list;
    assembler.CollectCheckedApps(Ticked({u"Calc"}), ListTarget::Estimate, list);
    // 70,000 lines plus the two language variants of Calc's language list.
    ASSERT_EQ(list.size(), 70000u + 2u);  // and the two language variants
    const Estimate estimate = Calculate(list, lookup);
    // The estimate counts each listed existing file, not each distinct file: 35,000 calc.exe
    // entries plus x69999 gives 35,001, and 35,000 × 5 + 1 bytes.
    EXPECT_EQ(estimate.files, 35001);
    EXPECT_EQ(estimate.bytes, 35000 * 5 + 1);
    // Deleting removes each file once, calc.exe and x69999 give 2, even though calc.exe is listed
    // 35,000 times.
    const DeleteResult result = DeleteListed(list, firmware, {}, lookup, {});
    EXPECT_TRUE(result.Succeeded());
    EXPECT_EQ(result.removed.size(), 2);
    // x69999 sits at index 69,999, past 65,535, so its removal shows the whole list was walked.
    EXPECT_FALSE(tree.Exists(QStringLiteral("fw/SYS/bin/x69999")));
}

}  // namespace
}  // namespace vestrane
