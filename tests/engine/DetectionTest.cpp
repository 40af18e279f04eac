// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/Detection.h"
#include "engine/LanguageCodes.h"
#include "platform/Error.h"
#include "platform/FileSystem.h"
#include "platform/FirmwareLookup.h"
#include "platform/ListFile.h"
#include "platform/ProgramFolder.h"
#include "support/FaultyFileSystem.h"
#include "support/TempTree.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace vestrane {
namespace {

using test::TempTree;

// Tests how applications are found on an unpacked firmware folder: ProbeApp on one made-up list,
// and CheckApps over the shipped catalogue lists. ProbeAppTest sets up a program folder with an
// app list and a language list, plus an empty firmware folder. The app list names an executable
// and a folder; the language list names one resource base. Each Probe call builds a fresh
// FirmwareLookup and works out the present languages again, so files written between calls are
// seen. Probe passes a bare list name for WithLanguages and a SISDel-relative one for other modes.
// CheckAppsTest reads the source tree's data folder and creates firmware files from the first
// lines of its lists, then checks results, progress steps, cancelling and unreadable folders.
class ProbeAppTest : public ::testing::Test {
protected:
    // Members are set up in declaration order, so tree exists before program takes a path from it,
    // and disk exists before lookup refers to it; reordering the fields would break this.
    ProbeAppTest() : program(tree.Path(QStringLiteral("prog"))), lookup(disk) {
        tree.WriteList(QStringLiteral("prog/SISDel/app.txt"),
                       {QStringLiteral("\\sys\\bin\\app.exe"), QStringLiteral("\\private\\1234")});
        tree.WriteList(QStringLiteral("prog/SISDel/lang/app.txt"), {QStringLiteral("\\resource\\apps\\app")});
        firmware = tree.Path(QStringLiteral("fw"));
        tree.MakeDir(QStringLiteral("fw"));
    }

    bool Probe(ProbeMode mode) {
        // A new lookup on each call, not the member one, so every probe sees the disk as it is
        // now.
        FirmwareLookup fresh(disk);
        // The present languages are worked out from the firmware before probing; language
        // resources count only for languages found here.
        const ProbeContext context{program, fresh, firmware, PresentLanguages(fresh, firmware)};
        return ProbeApp(
            context, mode == ProbeMode::WithLanguages ? QStringLiteral("app.txt") : QStringLiteral("SISDel\\app.txt"),
            mode);
    }

    TempTree tree;
    ProgramFolder program;
    RealFileSystem disk;
    FirmwareLookup lookup;
    QString firmware;
};

TEST_F(ProbeAppTest, AListedFileMakesTheApplicationPresent) {
    EXPECT_FALSE(Probe(ProbeMode::WithLanguages));
    // The firmware path differs in case from the list line \sys\bin\app.exe, yet it counts.
    tree.Write(QStringLiteral("fw/SYS/Bin/APP.EXE"));
    EXPECT_TRUE(Probe(ProbeMode::WithLanguages));
    EXPECT_TRUE(Probe(ProbeMode::ListOnly));
}

TEST_F(ProbeAppTest, AListedFolderDoesNotCount) {
    // \private\1234 exists only as a folder, and a folder that matches a list line is not a
    // presence.
    tree.MakeDir(QStringLiteral("fw/private/1234"));
    EXPECT_FALSE(Probe(ProbeMode::WithLanguages));
}

TEST_F(ProbeAppTest, OneLanguageResourceIsEnoughButOnlyForPresentLanguages) {
    // A .r16 resource for the app base, while no language 16 has been found yet.
    tree.Write(QStringLiteral("fw/resource/apps/app.r16"));
    EXPECT_FALSE(Probe(ProbeMode::WithLanguages));  // language 16 not in this firmware
    // Languages are recognised through avkon resource variants; after .r01 the app's .r16 still
    // does not match.
    tree.Write(QStringLiteral("fw/Resource/avkon.r01"));
    EXPECT_FALSE(Probe(ProbeMode::WithLanguages));
    // With avkon.r16 present, language 16 is present, so app.r16 now counts.
    tree.Write(QStringLiteral("fw/Resource/avkon.r16"));
    EXPECT_TRUE(Probe(ProbeMode::WithLanguages));
    EXPECT_FALSE(Probe(ProbeMode::ListOnly));  // variants play no part in a list-only probe
}

TEST_F(ProbeAppTest, TheLanguageListIsNeededWheneverALanguageIsPresent) {
    // With the language list gone and no language present, the probe runs on the plain list alone.
    QFile::remove(tree.Path(QStringLiteral("prog/SISDel/lang/app.txt")));
    EXPECT_FALSE(Probe(ProbeMode::WithLanguages));
    tree.Write(QStringLiteral("fw/sys/bin/app.exe"));
    EXPECT_TRUE(Probe(ProbeMode::WithLanguages));
    // Language 01 is now present, so a WithLanguages probe must read the missing language list.
    tree.Write(QStringLiteral("fw/resource/avkon.r01"));
    // Even with a list line already present: the list is read before any
    // candidate is tested.
    try {
        Probe(ProbeMode::WithLanguages);
        ADD_FAILURE() << "no error for a missing language list";
    } catch (const Error& error) {
        // The error names the missing file with forward slashes.
        EXPECT_TRUE(error.Message().contains(QStringLiteral("SISDel/lang/app.txt"))) << error.Message().toStdString();
    }
    EXPECT_TRUE(Probe(ProbeMode::ListOnly));  // a list-only probe never needs it
}

/// The catalogue's own list files, on a firmware made from their lines.
class CheckAppsTest : public ::testing::Test {
protected:
    CheckAppsTest() : data(QStringLiteral(VESTRANE_SOURCE_DIR "/data")) {}

    // The first line of a shipped list, used to create exactly the file that line names.
    QString FirstLine(const QString& relative) { return LoadListFile(data.File(relative)).first(); }

    TempTree tree;
    ProgramFolder data;
    RealFileSystem disk;
};

TEST_F(CheckAppsTest, TicksExactlyThePresentApplicationsInDetectionOrder) {
    // Calculator through a list line, Notes through one language file.
    tree.Write(QStringLiteral("fw") + QString(FirstLine(QStringLiteral("SISDel/Calc.txt"))));
    tree.Write(QStringLiteral("fw/resource/avkon.r16"));
    // The first line of Notes' language list plus .r16 makes a language resource; it counts
    // because avkon.r16 makes language 16 present.
    tree.Write(QStringLiteral("fw") + QString(FirstLine(QStringLiteral("SISDel/lang/Notes.txt"))) +
               QStringLiteral(".r16"));
    FirmwareLookup lookup(disk);
    std::vector<WorkStep> steps;
    const DetectionResult result = CheckApps(data, tree.Path(QStringLiteral("fw")), lookup,
                                             Work([&](const WorkStep& step) { steps.push_back(step); }));
    EXPECT_TRUE(result.Completed()) << result.end.error.toStdString();
    // All 52 applications are probed.
    EXPECT_EQ(result.probed.size(), 52u);
    // Each application by its English name before it is probed, then the end.
    ASSERT_EQ(steps.size(), 53u);
    // done runs 0..52 while total stays 52: step i comes before probe i, and the last step marks
    // the end.
    for (size_t i = 0; i < steps.size(); ++i) {
        EXPECT_EQ(steps[i].done, static_cast<qint64>(i));
        EXPECT_EQ(steps[i].total, 52);
    }
    // Detection starts with About, not with the catalogue's first row.
    EXPECT_EQ(steps.front().what, QStringLiteral("About"));
    // Present applications come in detection order.
    EXPECT_EQ(result.PresentApplications(),
              (QStringList{QStringLiteral("Notes"), QStringLiteral("Calc")}));  // Notes is probed before Calculator
}

TEST_F(CheckAppsTest, AnUnreadableListStopsTheRunAndKeepsWhatWasProbed) {
    // A writable copy of the shipped lists, so one can be deleted.
    tree.CopyIn(data.File(QStringLiteral("SISDel")), QStringLiteral("prog/SISDel"));
    QFile::remove(tree.Path(QStringLiteral("prog/SISDel/Radio.txt")));  // box 32, 25th in detection order
    tree.Write(QStringLiteral("fw") + QString(FirstLine(QStringLiteral("SISDel/about.txt"))));
    FirmwareLookup lookup(disk);
    const DetectionResult result =
        CheckApps(ProgramFolder(tree.Path(QStringLiteral("prog"))), tree.Path(QStringLiteral("fw")), lookup);
    EXPECT_FALSE(result.Completed());
    EXPECT_FALSE(result.end.cancelled);
    EXPECT_TRUE(result.end.error.contains(QStringLiteral("Radio.txt"))) << result.end.error.toStdString();
    // 24 probes finished before Radio, the 25th, failed; the failing probe is not counted.
    EXPECT_EQ(result.probed.size(), 24u);
    // What was found before the error is kept.
    EXPECT_EQ(result.PresentApplications(), QStringList{QStringLiteral("about")});
}

TEST_F(CheckAppsTest, AnEmptyOrMissingFirmwareHoldsNothing) {
    // Both an empty path and a folder that does not exist complete without error and find nothing.
    for (const QString& firmware : {QString(), tree.Path(QStringLiteral("no-such-folder"))}) {
        FirmwareLookup lookup(disk);
        const DetectionResult result = CheckApps(data, firmware, lookup);
        EXPECT_TRUE(result.Completed());
        EXPECT_TRUE(result.PresentApplications().empty());
    }
}

TEST_F(CheckAppsTest, ACancelStopsAtOnceAndKeepsWhatWasProbed) {
    tree.Write(QStringLiteral("fw") + QString(FirstLine(QStringLiteral("SISDel/about.txt"))));
    tree.Write(QStringLiteral("fw/resource/avkon.r16"));
    // cancelAt picks which progress report sets the flag: 0 is before the first probe and 51
    // before the last.
    for (int cancelAt : {0, 1, 3, 51}) {
        // Wrapping the real disk, this FaultyFileSystem only counts calls.
        test::FaultyFileSystem counting(disk);
        FirmwareLookup lookup(counting);
        std::atomic<bool> cancel{false};
        int reports = 0;
        int callsAtCancel = -1;
        const Work work(
            [&](const WorkStep&) {
                // On the chosen report, set the flag and note how many file system calls have been
                // made so far.
                if (reports++ == cancelAt) {
                    cancel = true;
                    callsAtCancel = counting.TotalCalls();
                }
            },
            &cancel);
        const DetectionResult result = CheckApps(data, tree.Path(QStringLiteral("fw")), lookup, work);
        EXPECT_TRUE(result.end.cancelled) << cancelAt;
        EXPECT_TRUE(result.end.error.isEmpty());
        EXPECT_FALSE(result.Completed());
        // Exactly cancelAt probes complete, because the probe whose report set the flag never
        // runs.
        EXPECT_EQ(result.probed.size(), static_cast<size_t>(cancelAt)) << "the cancelled probe is not counted";
        // No file system call follows the moment of cancelling.
        EXPECT_EQ(counting.TotalCalls(), callsAtCancel) << "no look at the disk after the cancel";
        if (cancelAt > 0) {
            // About is probed first and found through its list line, and it stays in the result.
            EXPECT_EQ(result.probed.front(), std::make_pair(QStringLiteral("about"), true));
        }
    }

    // Cancelled before it starts: nothing is looked at.
    test::FaultyFileSystem counting(disk);
    FirmwareLookup lookup(counting);
    const std::atomic<bool> cancelled{true};
    // No progress callback, only the flag, which is already set.
    const DetectionResult result = CheckApps(data, tree.Path(QStringLiteral("fw")), lookup, Work({}, &cancelled));
    EXPECT_TRUE(result.end.cancelled);
    EXPECT_TRUE(result.probed.empty());
    // Zero calls: the flag is checked before any disk access.
    EXPECT_EQ(counting.TotalCalls(), 0);
}

TEST_F(CheckAppsTest, SaysWhichFirmwareFoldersCouldNotBeRead) {
    tree.Write(QStringLiteral("fw") + QString(FirstLine(QStringLiteral("SISDel/Calc.txt"))));
    const QString firmware = tree.Path(QStringLiteral("fw"));
    test::FaultyFileSystem locked(disk);
    // Lock makes the firmware root unreadable through this file system.
    locked.Lock(firmware);
    FirmwareLookup lookup(locked);
    const DetectionResult result = CheckApps(data, firmware, lookup);
    // Completed means the run reached its end; Complete also needs every folder to have been read.
    EXPECT_TRUE(result.Completed());
    EXPECT_FALSE(result.Complete());
    // Each unreadable entry is the path, ": ", and the local text for permission denied.
    EXPECT_EQ(result.unreadable,
              QStringList{firmware + QStringLiteral(": ") +
                          QString::fromLocal8Bit(std::make_error_code(std::errc::permission_denied).message())});
}

}  // namespace
}  // namespace vestrane
