// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/Sizes.h"
#include "platform/FileSystem.h"
#include "platform/FirmwareLookup.h"
#include "platform/ProgramFolder.h"
#include "support/FirmwareFixture.h"

#include <gtest/gtest.h>

namespace vestrane {
namespace {

using test::TempTree;

constexpr QStringView kCalc = u"Calc";
constexpr QStringView kNotes = u"Notes";

/// Calc and Notes share a library (spelt differently in their lists) and a
/// language resource; the user list Mine shares Calc's program and names a
/// file twice and one that is missing.
class SizesTest : public test::FirmwareFixture {
protected:
    // lookup is built from the fixture's disk in the initialiser list. The lists below are written
    // into the fixture's program folder, and the firmware files into its fw folder.
    SizesTest() : lookup(disk) {
        tree.WriteList(QStringLiteral("prog/SISDel/Calc.txt"),
                       {QStringLiteral("\\sys\\bin\\calc.exe"), QStringLiteral("\\sys\\bin\\common.dll")});
        tree.WriteList(QStringLiteral("prog/SISDel/lang/Calc.txt"), {QStringLiteral("\\resource\\apps\\shared")});
        // Common.dll is named here in a different case from Calc's list. The folder line \sys\bin
        // names no file and adds no size.
        tree.WriteList(QStringLiteral("prog/SISDel/Notes.txt"),
                       {QStringLiteral("\\SYS\\BIN\\Common.dll"), QStringLiteral("\\sys\\bin\\notes.exe"),
                        QStringLiteral("\\sys\\bin")});
        // Both language lists name the resource without an extension. The shared-file test below
        // expects it reported as shared.r01, the file written under fw.
        tree.WriteList(QStringLiteral("prog/SISDel/lang/Notes.txt"), {QStringLiteral("\\resource\\apps\\shared")});
        tree.WriteList(QStringLiteral("prog/MyApp/Mine.txt"),
                       {QStringLiteral("\\data\\mine.dat"), QStringLiteral("\\data\\mine.dat"),
                        QStringLiteral("\\data\\gone.dat"), QStringLiteral("\\sys\\bin\\calc.exe")});
        tree.Write(QStringLiteral("fw/sys/bin/calc.exe"), QByteArray(3000, 'c'));
        tree.Write(QStringLiteral("fw/sys/bin/common.dll"), QByteArray(500000, 'd'));
        tree.Write(QStringLiteral("fw/sys/bin/notes.exe"), QByteArray(7000, 'n'));
        tree.Write(QStringLiteral("fw/resource/apps/shared.r01"), QByteArray(20, 'r'));
        // avkon.r01 is on the firmware, but no list names it.
        tree.Write(QStringLiteral("fw/resource/avkon.r01"));
        tree.Write(QStringLiteral("fw/data/mine.dat"), QByteArray(100, 'm'));
    }

    // What Calculate reports for a selection, by the road the window takes.
    Estimate Calculated(const Selection& selection) {
        // Each call builds its own FirmwareLookup rather than using the member one.
        FirmwareLookup fresh(disk);
        ListAssembler assembler(program, fresh, firmware);
        std::vector<ListEntry> estimateList;
        // The collected list is what Calculate is given, so each figure comes from Calculate and
        // serves as the reference for MeasureApplications.
        assembler.CollectCheckedApps(selection, ListTarget::Estimate, estimateList);
        return Calculate(estimateList, fresh);
    }

    FirmwareLookup lookup;
};

TEST_F(SizesTest, EachApplicationWeighsWhatCalculateCountsForItAloneAndTheTotalWhatItCountsForAll) {
    const Selection all = Ticked({kCalc, kNotes}, {QStringLiteral("Mine")});
    const ApplicationSizes sizes = MeasureApplications(program, lookup, firmware, all);
    ASSERT_TRUE(sizes.end.Completed()) << sizes.end.error.toStdString();
    ASSERT_EQ(sizes.applications.size(), 3u);

    // In catalogue table order, then the user lists.
    const Selection alone[] = {Ticked({kCalc}), Ticked({kNotes}), Ticked({}, {QStringLiteral("Mine")})};
    const char* names[] = {"Calc", "Notes", "Mine"};
    // Each application's figure must match Calculate run on that application ticked alone.
    for (size_t i = 0; i < 3; ++i) {
        const ApplicationSize& application = sizes.applications[i];
        EXPECT_EQ(application.name.toStdString(), names[i]);
        EXPECT_EQ(application.userList, i == 2);
        const Estimate expected = Calculated(alone[i]);
        EXPECT_EQ(application.size.bytes, expected.bytes) << names[i];
        EXPECT_EQ(application.size.files, expected.files) << names[i];
    }
    // Counted as often as listed, like Calculate: Mine's file twice, the
    // folder and the missing file not at all.
    EXPECT_EQ(sizes.applications[2].size.bytes, 100 + 100 + 3000);
    EXPECT_EQ(sizes.applications[2].size.files, 3);

    // The total must equal Calculate over the whole selection, not the sum of the figures above.
    const Estimate total = Calculated(all);
    EXPECT_EQ(sizes.total.bytes, total.bytes);
    EXPECT_EQ(sizes.total.files, total.files);
}

TEST_F(SizesTest, FilesListedByOtherApplicationsAreMarkedNamingThem) {
    const ApplicationSizes sizes =
        MeasureApplications(program, lookup, firmware, Ticked({kCalc, kNotes}, {QStringLiteral("Mine")}));
    ASSERT_TRUE(sizes.end.Completed());
    const auto sharedOf = [&](size_t app) {
        QStringList texts;
        for (const SharedFile& file : sizes.applications[app].shared)
            texts.append(file.line + QStringLiteral(" = ") + file.others.join(u','));
        return texts;
    };
    // common.dll is found shared with Notes despite the different case, and the language resource
    // is shared through both language lists.
    EXPECT_EQ(sharedOf(0), (QStringList{QStringLiteral("\\sys\\bin\\calc.exe = Mine"),
                                        QStringLiteral("\\sys\\bin\\common.dll = Notes"),
                                        QStringLiteral("\\resource\\apps\\shared.r01 = Notes")}));
    // Each shared entry keeps the line as its own list spells it.
    EXPECT_EQ(sharedOf(1), (QStringList{QStringLiteral("\\SYS\\BIN\\Common.dll = Calc"),
                                        QStringLiteral("\\resource\\apps\\shared.r01 = Calc")}));
    // A file named twice by one list is not shared with itself.
    EXPECT_EQ(sharedOf(2), QStringList{QStringLiteral("\\sys\\bin\\calc.exe = Calc")});

    // Alone, nothing is shared.
    const ApplicationSizes calcAlone = MeasureApplications(program, lookup, firmware, Ticked({kCalc}));
    ASSERT_EQ(calcAlone.applications.size(), 1u);
    EXPECT_TRUE(calcAlone.applications[0].shared.empty());
}

// Gone has no list file on disk. The error must name the file, and no application may be reported.
TEST_F(SizesTest, AnUnreadableListOrACancelEndsThePassAndSaysSo) {
    const ApplicationSizes broken =
        MeasureApplications(program, lookup, firmware, Ticked({kCalc}, {QStringLiteral("Gone")}));
    EXPECT_TRUE(broken.end.error.contains(QStringLiteral("Gone.txt"))) << broken.end.error.toStdString();
    EXPECT_TRUE(broken.applications.empty());

    // Cancel is already set when the pass starts, so it must stop without counting any file.
    std::atomic<bool> cancel{true};
    const ApplicationSizes cancelled =
        MeasureApplications(program, lookup, firmware, Ticked({kCalc, kNotes}), Work({}, &cancel));
    EXPECT_TRUE(cancelled.end.cancelled);
    EXPECT_EQ(cancelled.total.files, 0);
}

TEST(SizeHintTest, ReadsLikeCalculate) {
    HeldTexts texts;
    Estimate size;
    size.bytes = 12945408;
    size.files = 57;
    // The third argument stands in for the decimal point. In the next call, texts.files replaces
    // the word for files, and an empty estimate shows as 0,000 MB and 0 files.
    EXPECT_EQ(SizeHint(texts, size, QStringLiteral(".")), QStringLiteral("12.350 MB, 57 files"));
    texts.files = QStringLiteral("Dateien");
    EXPECT_EQ(SizeHint(texts, {}, QStringLiteral(",")), QStringLiteral("0,000 MB, 0 Dateien"));
}

}  // namespace
}  // namespace vestrane
