// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/ArchiveCheck.h"
#include "engine/Backup.h"
#include "platform/FileSystem.h"
#include "platform/FirmwareLookup.h"
#include "platform/Process.h"
#include "platform/ProgramFolder.h"
#include "support/TempTree.h"

#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

namespace vestrane {
namespace {

using test::TempTree;

// The project's own archiver from the build's program directory; the fixture passes it in every
// archiver position of the setup, and VerifyArchives gets it as the reader.
const QString kArchiver = QStringLiteral(VESTRANE_PROGRAM_DIR "/vestrane-rar");

/// Calc and FileBrowser backed up by the project's archiver; Mine never.
class VerifyTest : public ::testing::Test {
protected:
    // The constructor writes the lists and the firmware, then runs Backup. Each test therefore
    // starts with filebrowser and Calc archives already in prog/back. Backup gets a copy of the
    // selection with the user list cleared, so Mine is ticked for verifying but never archived;
    // that is why it reports status 2.
    VerifyTest() : program(tree.Path(QStringLiteral("prog"))), lookup(disk) {
        // calc.exe and calc.dat exist in fw and not-there.dll does not. The first check still
        // reports Calc as up to date, so a listed line with no firmware file is not counted as
        // differing.
        tree.WriteList(QStringLiteral("prog/SISDel/Calc.txt"),
                       {QStringLiteral("\\sys\\bin\\calc.exe"), QStringLiteral("\\sys\\bin\\calc.dat"),
                        QStringLiteral("\\sys\\bin\\not-there.dll")});
        tree.WriteList(QStringLiteral("prog/SISDel/filebrowser.txt"), {QStringLiteral("\\sys\\bin\\fb.exe")});
        tree.WriteList(QStringLiteral("prog/MyApp/Mine.txt"), {QStringLiteral("\\data\\mine.dat")});
        QByteArray noise;
        // 100,000 bytes of varying content for calc.exe; the read-back test later checks that its
        // digest reports exactly this size.
        for (int i = 0; i < 100000; ++i) noise.append(static_cast<char>((i * 7919 + (i >> 5) * 131) & 0xFF));
        // The lists spell \sys\bin but the firmware is written as SYS/bin. The verdicts later name
        // files as SYS/bin/..., the spelling found on disk.
        tree.Write(QStringLiteral("fw/SYS/bin/calc.exe"), noise);
        tree.Write(QStringLiteral("fw/SYS/bin/calc.dat"), "data");
        tree.Write(QStringLiteral("fw/SYS/bin/fb.exe"), "fb");
        tree.Write(QStringLiteral("fw/data/mine.dat"), "mine");
        firmware = tree.Path(QStringLiteral("fw"));
        // Two catalogue rows ticked plus one user list: three applications to verify, in every
        // Verdicts call.
        selection.ticks.Set(u"Calc", true);
        selection.ticks.Set(u"filebrowser", true);
        selection.userLists = {QStringLiteral("Mine")};
        // A copy, so the fixture's selection keeps Mine for VerifyArchives while Backup never sees
        // it.
        Selection backedUp = selection;
        backedUp.userLists.clear();
        // An EXPECT, not an ASSERT, so a failed Backup is recorded and the constructor still
        // finishes.
        const ArchiveRunResult backup = Backup({program, kArchiver, true, kArchiver}, disk, firmware, backedUp);
        EXPECT_TRUE(backup.Succeeded());
    }

    // "name status [differing...]" for each application.
    QStringList Verdicts() {
        // A new FirmwareLookup on each call, so files the test changed or removed in fw after an
        // earlier call are looked up again rather than through the fixture's lookup.
        FirmwareLookup fresh(disk);
        const VerifyResult result = VerifyArchives(program, kArchiver, fresh, firmware, selection);
        // Completed() false means the verify run itself ended early; its error text is printed
        // with the failure.
        EXPECT_TRUE(result.end.Completed()) << result.end.error.toStdString();
        QStringList texts;
        for (const ArchiveVerdict& verdict : result.archives) {
            // The status enum is printed as its number, 0 to 3 as listed in the test below, giving
            // strings such as "Calc 1 SYS/bin/calc.dat".
            QString text = verdict.name + u' ' + QString::number(static_cast<int>(verdict.status));
            if (!verdict.differing.isEmpty()) text += u' ' + verdict.differing.join(u' ');
            // Only whether an error exists is recorded, not its text, so the expected strings stay
            // fixed whatever the reader reports.
            if (!verdict.error.isEmpty()) text += QStringLiteral(" error");
            texts.append(text);
        }
        return texts;
    }

    // The archive's path for a list name inside the program folder, e.g. prog/back/Calc.rsis as
    // the test reads it.
    QString Archive(const QString& name) const { return ArchivePath(program, name); }

    TempTree tree;
    ProgramFolder program;
    RealFileSystem disk;
    FirmwareLookup lookup;
    QString firmware;
    Selection selection;
};

TEST_F(VerifyTest, TellsUpToDateDiffersMissingAndDamaged) {
    // Status numbers: 0 up to date, 1 differs, 2 missing, 3 damaged.
    EXPECT_EQ(Verdicts(),
              (QStringList{QStringLiteral("filebrowser 0"), QStringLiteral("Calc 0"), QStringLiteral("Mine 2")}));

    // The firmware changes: a file's bytes (same size), a file gone.
    QByteArray changed = tree.Read(QStringLiteral("fw/SYS/bin/calc.dat"));
    // "data" becomes "Data": still four bytes long. Only a comparison of content, not of size, can
    // tell it differs.
    changed[0] = 'D';
    tree.Write(QStringLiteral("fw/SYS/bin/calc.dat"), changed);
    // A file that is in the archive but gone from the firmware also makes the archive differ
    // (status 1). Missing (status 2) appears only for Mine, whose archive does not exist.
    QFile::remove(tree.Path(QStringLiteral("fw/SYS/bin/fb.exe")));
    EXPECT_EQ(Verdicts(), (QStringList{QStringLiteral("filebrowser 1 SYS/bin/fb.exe"),
                                       QStringLiteral("Calc 1 SYS/bin/calc.dat"), QStringLiteral("Mine 2")}));

    // The archive is damaged: one byte inside calc.exe's data.
    QByteArray archive = tree.Read(QStringLiteral("prog/back/Calc.rsis"));
    // XOR with a nonzero mask changes the middle byte whatever its value, so the archive is
    // altered for certain.
    archive[archive.size() / 2] = static_cast<char>(archive[archive.size() / 2] ^ 0x5A);
    test::WriteBytes(Archive(QStringLiteral("Calc")), archive);
    FirmwareLookup fresh(disk);
    const VerifyResult result = VerifyArchives(program, kArchiver, fresh, firmware, selection);
    // Index 1 is Calc, following the order the first check showed: filebrowser, Calc, Mine.
    ASSERT_EQ(result.archives.size(), 3U);
    EXPECT_EQ(result.archives[1].status, ArchiveVerdict::Status::Unreadable);
    // The reason names the entry that failed to read, so the user learns which file is lost.
    EXPECT_TRUE(result.archives[1].error.contains(QStringLiteral("SYS/bin/calc.exe")))
        << result.archives[1].error.toStdString();
    EXPECT_FALSE(result.AllUpToDate());
}

TEST_F(VerifyTest, AnArchiveThatLacksAFileDiffersByThatFile) {
    // An archive written without calc.dat, as an archiver that dropped it would.
    tree.Write(QStringLiteral("stage/SYS/bin/calc.exe"), tree.Read(QStringLiteral("fw/SYS/bin/calc.exe")));
    // Removed first because "a" adds to an existing archive; the calc.dat entry from the fixture's
    // backup would otherwise stay in it.
    QFile::remove(Archive(QStringLiteral("Calc")));
    QProcess archiver;
    archiver.setWorkingDirectory(tree.Root());
    archiver.start(kArchiver, {QStringLiteral("a"), QStringLiteral("-o+"), QStringLiteral("-ep1"), QStringLiteral("-r"),
                               QStringLiteral("-dw"), Archive(QStringLiteral("Calc")),
                               tree.Path(QStringLiteral("stage")) + QStringLiteral("/*")});
    // At most sixty seconds; an archiver that hangs fails the test instead of blocking it.
    ASSERT_TRUE(archiver.waitForFinished(60000));
    ASSERT_EQ(archiver.exitCode(), 0);
    // Calc differs by exactly the one file its archive lacks, even though that file is unchanged
    // in the firmware.
    EXPECT_EQ(Verdicts().at(1), QStringLiteral("Calc 1 SYS/bin/calc.dat"));

    // ReadBackArchive lists each entry with its size and checksum. These are compared here with
    // DigestFile over the firmware copy.
    const ArchiveContents contents = ReadBackArchive(kArchiver, Archive(QStringLiteral("Calc")));
    ASSERT_TRUE(contents.Readable());
    std::error_code error;
    const auto digest = DigestFile(disk, tree.Path(QStringLiteral("fw/SYS/bin/calc.exe")), error);
    ASSERT_TRUE(digest.has_value());
    // The entry is keyed by the staged spelling SYS/bin, and its digest equals the one computed
    // from the file on disk.
    EXPECT_EQ(contents.files.value(QStringLiteral("SYS/bin/calc.exe")), *digest);
    EXPECT_EQ(digest->size, 100000);
}

TEST_F(VerifyTest, ReturnPutsBackNothingFromADamagedArchive) {
    const auto restore = [&](const QString& name) {
        FirmwareLookup fresh(disk);
        return RestoreArchive({program, kArchiver, true, kArchiver}, fresh, firmware, name);
    };
    // One byte of calc.exe's data changed: calc.dat, whole in the archive,
    // stays away too.
    QFile::remove(tree.Path(QStringLiteral("fw/SYS/bin/calc.exe")));
    // Both files are removed first, so anything the restore puts back shows up in the Exists
    // checks below.
    QFile::remove(tree.Path(QStringLiteral("fw/SYS/bin/calc.dat")));
    QByteArray archive = tree.Read(QStringLiteral("prog/back/Calc.rsis"));
    archive[archive.size() / 2] = static_cast<char>(archive[archive.size() / 2] ^ 0x5A);
    test::WriteBytes(Archive(QStringLiteral("Calc")), archive);
    // Return of a damaged archive is all or nothing. calc.dat, though intact in it, must not
    // appear.
    const ArchiveOutcome damaged = restore(QStringLiteral("Calc"));
    EXPECT_FALSE(damaged.Succeeded());
    EXPECT_TRUE(damaged.detail.contains(QStringLiteral("SYS/bin/calc.exe"))) << damaged.detail.toStdString();
    EXPECT_FALSE(tree.Exists(QStringLiteral("fw/SYS/bin/calc.dat")));
    EXPECT_FALSE(tree.Exists(QStringLiteral("fw/SYS/bin/calc.exe")));

    // A RAR 5 archive whose second entry fails its recorded checksum: the
    // first, good entry is not put back either.
    test::WriteBytes(
        Archive(QStringLiteral("Mine")),
        test::ReadBytes(QStringLiteral(VESTRANE_SOURCE_DIR "/tests/data/archives/rar5-stored-badcrc.rar")));
    // Mine's archive is replaced by a stored RAR 5 fixture whose first entry, good.exe, is intact;
    // that file must still not appear in the firmware.
    const ArchiveOutcome badCrc = restore(QStringLiteral("Mine"));
    EXPECT_FALSE(badCrc.Succeeded());
    EXPECT_TRUE(badCrc.detail.contains(QStringLiteral("SYS/bin/two.exe"))) << badCrc.detail.toStdString();
    EXPECT_FALSE(tree.Exists(QStringLiteral("fw/SYS/bin/good.exe")));

    // The same archive whole restores.
    test::WriteBytes(Archive(QStringLiteral("Mine")),
                     test::ReadBytes(QStringLiteral(VESTRANE_SOURCE_DIR "/tests/data/archives/rar5-stored-ok.rar")));
    // The intact counterpart restores, so the refusal above came from the checksum and not from
    // the fixture's layout.
    EXPECT_TRUE(restore(QStringLiteral("Mine")).Succeeded());
    EXPECT_TRUE(tree.Exists(QStringLiteral("fw/SYS/bin/good.exe")));
}

// vestrane-rar's listing of what it read back is what Backup and Return
// check against; a run whose listing cannot be trusted must say why.
TEST(ContentsOfRunTest, ReadsTheListingAndSaysWhyItCannotBeTrusted) {
    // Builds a ProcessResult for a run that started, from its exit code, its output and its error
    // text. The cases below change only these fields and the crashed and stopped flags.
    const auto ran = [](int exitCode, const QByteArray& output, const QString& errors = {}) {
        ProcessResult run;
        run.started = true;
        run.exitCode = exitCode;
        run.output = output;
        run.errorText = errors;
        return run;
    };
    const QString archive = QStringLiteral("/p/back/a.rsis");
    const QString reader = QStringLiteral("/p/vestrane-rar");

    // Status 1: an entry left out, listed as such; the rest is whole.
    const ArchiveContents listed = ContentsOfRun(
        archive, reader, ran(1, "cbf43926 9 sys/bin/a\\\\b.exe\n-------- 4 ../evil\n00000000 0 two\\nlines\n"));
    // Exit status 1 is accepted when the left-out entry appears as a "--------" line. Names are
    // escaped in the listing: a doubled backslash gives one backslash, and backslash-n gives a
    // line break.
    EXPECT_TRUE(listed.Readable()) << listed.error.toStdString();
    // order keeps every listed entry, the left-out one included, in listing order.
    EXPECT_EQ(listed.order, (QStringList{QStringLiteral("sys/bin/a\\b.exe"), QStringLiteral("../evil"),
                                         QStringLiteral("two\nlines")}));
    // A listing line reads "checksum size name", parsed here into a FileDigest of size 9 with the
    // hex checksum.
    EXPECT_EQ(listed.files.value(QStringLiteral("sys/bin/a\\b.exe")), (FileDigest{9, 0xcbf43926U}));
    // The left-out entry appears in order but not in files, so nothing is checked against it.
    EXPECT_FALSE(listed.files.contains(QStringLiteral("../evil")));
    // A size-0 entry with an all-zero checksum is still a real file.
    EXPECT_TRUE(listed.files.contains(QStringLiteral("two\nlines")));

    // A crash makes the run untrustworthy even with exit code 0.
    ProcessResult crashed = ran(0, {});
    crashed.crashed = true;
    ProcessResult stopped = ran(255, {});
    stopped.stopped = true;
    // Never marked as started and carrying only the system's error text, as a run that could not
    // be launched would.
    ProcessResult missing;
    missing.errorText = QStringLiteral("No such file or directory");
    // error is the text the reason must contain. For the stopped case it is null, because a
    // stopped run sets the stopped flag instead of giving a reason.
    const struct {
        const char* what;
        ProcessResult run;
        const char* error;  // part of the reason given; none: stopped
    } cases[] = {
        {"damaged", ran(2, "cbf43926 9 a\n", QStringLiteral("vestrane-rar: b: damaged entry (CRC)\n")),
         "b: damaged entry (CRC)"},
        {"a line not understood", ran(0, "cbf43926 9 a\nrubbish\n"), "not understood"},
        {"a size not understood", ran(0, "cbf43926 -1 a\n"), "not understood"},
        {"crashed", crashed, "crash"},
        {"not started", missing, "No such file or directory"},
        {"stopped", stopped, nullptr},
    };
    for (const auto& c : cases) {
        const ArchiveContents contents = ContentsOfRun(archive, reader, c.run);
        EXPECT_FALSE(contents.Readable()) << c.what;
        // stopped is set only in the stopped case; every other untrustworthy run carries a reason
        // instead.
        EXPECT_EQ(contents.stopped, c.error == nullptr) << c.what;
        if (c.error != nullptr) {
            EXPECT_TRUE(contents.error.contains(QString::fromUtf8(c.error)))
                << c.what << ": " << contents.error.toStdString();
        }
    }
    // Encrypted parts are said so; an extraction that left them out is otherwise whole.
    EXPECT_TRUE(ContentsOfRun(archive, reader, ran(1, "cbf43926 9 a\nencrypted\n")).encrypted);
}

}  // namespace
}  // namespace vestrane
