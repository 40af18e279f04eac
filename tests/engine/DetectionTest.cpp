#include "engine/Detection.h"
#include "engine/LanguageCodes.h"
#include "platform/Error.h"
#include "platform/FileSystem.h"
#include "platform/FirmwareLookup.h"
#include "platform/ListFile.h"
#include "platform/ProgramFolder.h"
#include "support/TempTree.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace vestrane {
namespace {

using test::TempTree;

class ProbeAppTest : public ::testing::Test {
protected:
    ProbeAppTest() : program(tree.Path(QStringLiteral("prog"))), lookup(disk) {
        tree.WriteList(QStringLiteral("prog/SISDel/app.txt"), {QStringLiteral("\\sys\\bin\\app.exe"), QStringLiteral("\\private\\1234")});
        tree.WriteList(QStringLiteral("prog/SISDel/lang/app.txt"), {QStringLiteral("\\resource\\apps\\app")});
        firmware = tree.Path(QStringLiteral("fw"));
        tree.MakeDir(QStringLiteral("fw"));
    }

    bool Probe(ProbeMode mode) {
        FirmwareLookup fresh(disk);
        const ProbeContext context{program, fresh, firmware, PresentLanguages(fresh, firmware)};
        return ProbeApp(context, mode == ProbeMode::WithLanguages ? QStringLiteral("app.txt") : QStringLiteral("SISDel\\app.txt"), mode);
    }

    TempTree tree;
    ProgramFolder program;
    RealFileSystem disk;
    FirmwareLookup lookup;
    QString firmware;
};

TEST_F(ProbeAppTest, AListedFileMakesTheApplicationPresent) {
    EXPECT_FALSE(Probe(ProbeMode::WithLanguages));
    tree.Write(QStringLiteral("fw/SYS/Bin/APP.EXE"));
    EXPECT_TRUE(Probe(ProbeMode::WithLanguages));
    EXPECT_TRUE(Probe(ProbeMode::ListOnly));
}

TEST_F(ProbeAppTest, AListedFolderDoesNotCount) {
    tree.MakeDir(QStringLiteral("fw/private/1234"));
    EXPECT_FALSE(Probe(ProbeMode::WithLanguages));
}

TEST_F(ProbeAppTest, OneLanguageResourceIsEnoughButOnlyForPresentLanguages) {
    tree.Write(QStringLiteral("fw/resource/apps/app.r16"));
    EXPECT_FALSE(Probe(ProbeMode::WithLanguages));  // language 16 not in this firmware
    tree.Write(QStringLiteral("fw/Resource/avkon.r01"));
    EXPECT_FALSE(Probe(ProbeMode::WithLanguages));
    tree.Write(QStringLiteral("fw/Resource/avkon.r16"));
    EXPECT_TRUE(Probe(ProbeMode::WithLanguages));
    EXPECT_FALSE(Probe(ProbeMode::ListOnly));  // variants play no part in a list-only probe
}

TEST_F(ProbeAppTest, TheLanguageListIsNeededOnlyWhenALanguageIsPresent) {
    QFile::remove(tree.Path(QStringLiteral("prog/SISDel/lang/app.txt")));
    EXPECT_FALSE(Probe(ProbeMode::WithLanguages));
    tree.Write(QStringLiteral("fw/resource/avkon.r01"));
    try {
        Probe(ProbeMode::WithLanguages);
        ADD_FAILURE() << "no error for a missing language list";
    } catch (const Error& error) {
        EXPECT_TRUE(error.Message().contains(QStringLiteral("SISDel/lang/app.txt"))) << error.Message().toStdString();
    }
}

/// The catalogue's own list files, on a firmware made from their lines.
class CheckAppsTest : public ::testing::Test {
protected:
    CheckAppsTest() : data(QStringLiteral(VESTRANE_SOURCE_DIR "/data")) {}

    QString FirstLine(const QString& relative) {
        return LoadListFile(data.File(relative)).first();
    }

    TempTree tree;
    ProgramFolder data;
    RealFileSystem disk;
};

TEST_F(CheckAppsTest, TicksExactlyThePresentApplicationsInDetectionOrder) {
    // Calculator through a list line, Notes through one language file.
    tree.Write(QStringLiteral("fw") + QString(FirstLine(QStringLiteral("SISDel/Calc.txt"))));
    tree.Write(QStringLiteral("fw/resource/avkon.r16"));
    tree.Write(QStringLiteral("fw") + QString(FirstLine(QStringLiteral("SISDel/lang/Notes.txt"))) + QStringLiteral(".r16"));
    FirmwareLookup lookup(disk);
    int calls = 0;
    const DetectionResult result = CheckApps(data, tree.Path(QStringLiteral("fw")), lookup, [&](int done, int total) {
        EXPECT_EQ(done, ++calls);
        EXPECT_EQ(total, 52);
    });
    EXPECT_TRUE(result.Completed()) << result.error.toStdString();
    EXPECT_EQ(result.probed.size(), 52u);
    EXPECT_EQ(result.PresentBoxes(), (std::vector<int>{15, 34}));  // Notes is probed before Calculator
}

TEST_F(CheckAppsTest, AnUnreadableListStopsTheRunAndKeepsWhatWasProbed) {
    tree.CopyIn(data.File(QStringLiteral("SISDel")), QStringLiteral("prog/SISDel"));
    QFile::remove(tree.Path(QStringLiteral("prog/SISDel/Radio.txt")));  // box 32, 25th in detection order
    tree.Write(QStringLiteral("fw") + QString(FirstLine(QStringLiteral("SISDel/about.txt"))));
    FirmwareLookup lookup(disk);
    const DetectionResult result = CheckApps(ProgramFolder(tree.Path(QStringLiteral("prog"))), tree.Path(QStringLiteral("fw")), lookup);
    EXPECT_FALSE(result.Completed());
    EXPECT_TRUE(result.error.contains(QStringLiteral("Radio.txt"))) << result.error.toStdString();
    EXPECT_EQ(result.probed.size(), 24u);
    EXPECT_EQ(result.PresentBoxes(), std::vector<int>{13});
}

TEST_F(CheckAppsTest, AnEmptyOrMissingFirmwareHoldsNothing) {
    for (const QString& firmware : {QString(), tree.Path(QStringLiteral("no-such-folder"))}) {
        FirmwareLookup lookup(disk);
        const DetectionResult result = CheckApps(data, firmware, lookup);
        EXPECT_TRUE(result.Completed());
        EXPECT_TRUE(result.PresentBoxes().empty());
    }
}

}  // namespace
}  // namespace vestrane
