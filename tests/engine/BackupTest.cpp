// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/Assembly.h"
#include "engine/Backup.h"
#include "engine/Removal.h"
#include "platform/Error.h"
#include "platform/FileSystem.h"
#include "platform/FirmwareLookup.h"
#include "platform/ProgramFolder.h"
#include "support/FaultyFileSystem.h"
#include "support/FirmwareFixture.h"
#include "support/TempTree.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>

#include <QElapsedTimer>

#include <QThread>

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include <atomic>

namespace vestrane {
namespace {

using test::TempTree;

const QString kArchiver = QStringLiteral(VESTRANE_PROGRAM_DIR "/vestrane-rar");

/// Every file of a tree with the checksum of its bytes.
QMap<QString, QByteArray> Checksums(const TempTree& tree, const QString& under) {
    // Keys are tree-relative paths and values are SHA-256 hex digests, so comparing two maps
    // checks both file names and bytes.
    QMap<QString, QByteArray> sums;
    for (const QString& file : tree.Files()) {
        // The trailing slash keeps "fw" from also matching a sibling such as "fw2".
        if (file.startsWith(under + u'/'))
            sums.insert(file, QCryptographicHash::hash(tree.Read(file), QCryptographicHash::Sha256).toHex());
    }
    return sums;
}

/// A zip archive holding `entries` (name, bytes) in the order given.
void WriteZip(const QString& path, const std::vector<std::pair<QByteArray, QByteArray>>& entries) {
    // Written with libarchive. An ASSERT failing inside this void helper leaves only the helper,
    // so each test checks its own outcome afterwards.
    archive* zip = archive_write_new();
    ASSERT_EQ(archive_write_set_format_zip(zip), ARCHIVE_OK);
    ASSERT_EQ(archive_write_open_filename(zip, QFile::encodeName(path).constData()), ARCHIVE_OK);
    // Entries are written in the order given, which lets tests choose which spelling of a file
    // comes later in the archive.
    for (const auto& [name, bytes] : entries) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, name.constData());
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_perm(entry, 0644);
        archive_entry_set_size(entry, bytes.size());
        EXPECT_EQ(archive_write_header(zip, entry), ARCHIVE_OK);
        EXPECT_EQ(archive_write_data(zip, bytes.constData(), static_cast<size_t>(bytes.size())), bytes.size());
        archive_entry_free(entry);
    }
    EXPECT_EQ(archive_write_close(zip), ARCHIVE_OK);
    archive_write_free(zip);
}

class BackupTest : public test::FirmwareFixture {
protected:
    // setup runs the project's archiver. The constructor writes firmware folders in mixed case
    // while the lists are lowercase, and it leaves not-there.dll absent.
    BackupTest() : setup{program, kArchiver, true, kArchiver} {
        tree.WriteList(
            QStringLiteral("prog/SISDel/Calc.txt"),
            {QStringLiteral("\\sys\\bin\\calc.exe"), QStringLiteral("\\private\\10003a3f\\apps\\calc_reg.rsc"),
             QStringLiteral("\\sys\\bin\\not-there.dll")});
        tree.WriteList(QStringLiteral("prog/SISDel/lang/Calc.txt"), {QStringLiteral("\\resource\\apps\\calc")});
        tree.WriteList(QStringLiteral("prog/SISDel/filebrowser.txt"),
                       {QStringLiteral("\\sys\\bin\\fb.exe"), QStringLiteral("\\fb root.txt")});
        // A name with spaces and both quote kinds passes through lists, staging and archiver
        // arguments unchanged.
        tree.WriteList(QStringLiteral("prog/MyApp/Mine.txt"), {QStringLiteral("\\data\\Mine\\a b 'c' \"d\".dat")});
        // Mixed-case folders as unpackers leave them; several byte patterns.
        tree.Write(QStringLiteral("fw/SYS/Bin/calc.exe"), QByteArray(70000, '\x01') + "calc");
        tree.Write(QStringLiteral("fw/Private/10003A3F/Apps/calc_reg.rsc"), "reg");
        tree.Write(QStringLiteral("fw/Resource/Apps/calc.r01"), QByteArray("\0\xff\x10", 3));
        tree.Write(QStringLiteral("fw/Resource/Apps/calc.r16"), "sixteen");
        tree.Write(QStringLiteral("fw/resource/avkon.r01"));
        tree.Write(QStringLiteral("fw/resource/avkon.r16"));
        tree.Write(QStringLiteral("fw/SYS/Bin/fb.exe"), "fb");
        tree.Write(QStringLiteral("fw/fb root.txt"), "root");
        tree.Write(QStringLiteral("fw/data/mine/a b 'c' \"d\".dat"), "mine");
        // ekern.exe is named by no list and must survive every Backup, delete and Return.
        tree.Write(QStringLiteral("fw/sys/bin/ekern.exe"), "kernel");  // listed by nobody
    }

    // Builds the deletion list for the selection and deletes it, as a user would between Backup
    // and Return. A failure ends the calling test through the ASSERT.
    void DeleteAll(const Selection& selection) {
        FirmwareLookup lookup(disk);
        ListAssembler assembler(program, lookup, firmware);
        std::vector<ListEntry> list;
        assembler.CollectCheckedApps(selection, ListTarget::Deletion, list);
        ASSERT_TRUE(DeleteListed(list, firmware, selection.ticks, lookup, {}).Succeeded());
    }

    static QStringList Names(const ArchiveRunResult& result) {
        QStringList names;
        for (const ArchiveOutcome& outcome : result.archives) names.append(outcome.name);
        return names;
    }

    ArchiveSetup setup;
};

TEST_F(BackupTest, BackupDeleteReturnRestoresEveryByte) {
    const Selection selection = Ticked({u"Calc", u"filebrowser"}, {QStringLiteral("Mine")});
    const auto before = Checksums(tree, QStringLiteral("fw"));

    const ArchiveRunResult backup = Backup(setup, disk, firmware, selection);
    ASSERT_TRUE(backup.Succeeded()) << ArchiveMessage(HeldTexts(), backup.archives.front()).toStdString();
    // Archives are reported in list order: filebrowser, Calc, then the user list Mine.
    EXPECT_EQ(Names(backup),
              (QStringList{QStringLiteral("filebrowser"), QStringLiteral("Calc"), QStringLiteral("Mine")}));
    for (const ArchiveOutcome& outcome : backup.archives)
        EXPECT_TRUE(QFile::exists(outcome.archive)) << outcome.name.toStdString();
    EXPECT_EQ(Checksums(tree, QStringLiteral("fw")), before);                  // Backup reads the firmware only
    // Staged copies are gone after the run; no prog/temp/ files remain.
    EXPECT_TRUE(tree.Files().filter(QStringLiteral("prog/temp/")).isEmpty());  // the archiver took the copies

    DeleteAll(selection);
    // Three files remain: avkon.r01, avkon.r16 and ekern.exe, which no list names.
    EXPECT_EQ(Checksums(tree, QStringLiteral("fw")).size(), 3);  // two avkon files and ekern

    const ArchiveRunResult restored = Return(setup, disk, firmware, selection);
    ASSERT_TRUE(restored.Succeeded());
    EXPECT_EQ(Names(restored),
              (QStringList{QStringLiteral("filebrowser"), QStringLiteral("Calc"), QStringLiteral("Mine")}));
    // The checksums equal those taken before Backup, so every name and byte came back.
    EXPECT_EQ(Checksums(tree, QStringLiteral("fw")), before);
}

TEST_F(BackupTest, ReturnFindsFoldersWhateverTheirCase) {
    ASSERT_TRUE(Backup(setup, disk, firmware, Ticked({u"Calc"})).Succeeded());
    DeleteAll(Ticked({u"Calc"}));
    // The firmware was unpacked anew with other spellings.
    ASSERT_TRUE(QFile::rename(tree.Path(QStringLiteral("fw/SYS")), tree.Path(QStringLiteral("fw/sys2"))));
    tree.MakeDir(QStringLiteral("fw/sys/BIN"));
    ASSERT_TRUE(Return(setup, disk, firmware, Ticked({u"Calc"})).Succeeded());
    EXPECT_TRUE(tree.IsFile(QStringLiteral("fw/sys/BIN/calc.exe")));
    EXPECT_FALSE(tree.Exists(QStringLiteral("fw/SYS")));
}

TEST_F(BackupTest, ASecondBackupAddsToTheArchiveAndAStaleCopyIsReplaced) {
    ASSERT_TRUE(Backup(setup, disk, firmware, Ticked({u"Calc"})).Succeeded());
    // The firmware changes after the first archive, so the second Backup has newer bytes to add.
    tree.Write(QStringLiteral("fw/SYS/Bin/calc.exe"), "newer");
    // Left from a run whose archiver failed.
    tree.Write(QStringLiteral("prog/temp/Calc/SYS/Bin/calc.exe"), "stale");
    // A stale staging folder at prog/temp/Calc. Neither its calc.exe nor left-over.txt may reach
    // the new archive.
    tree.Write(QStringLiteral("prog/temp/Calc/left-over.txt"), "stale");
    ASSERT_TRUE(Backup(setup, disk, firmware, Ticked({u"Calc"})).Succeeded());
    DeleteAll(Ticked({u"Calc"}));
    ASSERT_TRUE(Return(setup, disk, firmware, Ticked({u"Calc"})).Succeeded());
    // The newer bytes win over both the first archive's copy and the stale staged copy.
    EXPECT_EQ(tree.Read(QStringLiteral("fw/SYS/Bin/calc.exe")), QByteArray("newer"));
    EXPECT_EQ(tree.Read(QStringLiteral("fw/Private/10003A3F/Apps/calc_reg.rsc")), QByteArray("reg"));
    EXPECT_FALSE(tree.Exists(QStringLiteral("fw/left-over.txt")));
}

TEST_F(BackupTest, AnArchiverThatIsMissingOrFailsIsReportedAndNothingIsLost) {
    // A script that prints "disk full" to its error output and exits with status 5.
    tree.Write(QStringLiteral("failing-archiver"), "#!/bin/sh\necho 'disk full' >&2\nexit 5\n");
    QFile::setPermissions(tree.Path(QStringLiteral("failing-archiver")),
                          QFileDevice::ExeOwner | QFileDevice::ReadOwner);
    const auto before = Checksums(tree, QStringLiteral("fw"));
    for (const QString& archiver :
         {tree.Path(QStringLiteral("no-such-archiver")), tree.Path(QStringLiteral("failing-archiver"))}) {
        const ArchiveSetup broken{program, archiver, true, kArchiver};
        const ArchiveRunResult result = Backup(broken, disk, firmware, Ticked({u"Calc", u"filebrowser"}));
        EXPECT_FALSE(result.Succeeded());
        // Both applications are attempted: a failed archiver does not end the run.
        ASSERT_EQ(result.archives.size(), 2u);  // it goes on with the next application
        for (const ArchiveOutcome& outcome : result.archives)
            EXPECT_EQ(outcome.status, ArchiveOutcome::Status::ArchiverFailed);
        // archives[1] is Calc, in the filebrowser-then-Calc order.
        EXPECT_TRUE(ArchiveMessage(HeldTexts(), result.archives[1])
                        .startsWith(QStringLiteral("The archiver failed: Calc.rsis")))
            << ArchiveMessage(HeldTexts(), result.archives[1]).toStdString();
        EXPECT_EQ(Checksums(tree, QStringLiteral("fw")), before);
    }
    // The archiver's error output reaches the message the user sees.
    EXPECT_TRUE(
        ArchiveMessage(HeldTexts(), Backup({program, tree.Path(QStringLiteral("failing-archiver")), true, kArchiver},
                                           disk, firmware, Ticked({u"Calc"}))
                                        .archives[0])
            .contains(QStringLiteral("disk full")));
}

TEST_F(BackupTest, ReturnReportsMissingArchivesAndRestoresHelp) {
    // Help and the combined row: nothing backed up yet, so all are missing, in restore order.
    const ArchiveRunResult result =
        Return(setup, disk, firmware, Ticked({kSyncBase, u"about", kHelpBase}, {QStringLiteral("Mine")}));
    EXPECT_FALSE(result.Succeeded());
    // Return names the combined OVI Sync+Switch row even though only OVI Sync is ticked, between
    // help and the user list.
    EXPECT_EQ(Names(result), (QStringList{QStringLiteral("OVI Sync"), QStringLiteral("about"), QStringLiteral("help"),
                                          QStringLiteral("OVI Sync+Switch"), QStringLiteral("Mine")}));
    // The full text for a missing archive, with the archive's file name first.
    EXPECT_EQ(ArchiveMessage(HeldTexts(), result.archives[0]),
              QStringLiteral("OVI Sync.rsis - Package for the recovery can not be found!"));
    // An empty selection yields no archives and does not create prog/back.
    EXPECT_TRUE(Return(setup, disk, firmware, {}).archives.empty());
    EXPECT_FALSE(tree.Exists(QStringLiteral("prog/back")));
}

TEST_F(BackupTest, NothingIsPutBackOutsideTheFirmware) {
    ASSERT_TRUE(Backup(setup, disk, firmware, Ticked({u"Calc"})).Succeeded());
    DeleteAll(Ticked({u"Calc"}));
    tree.MakeDir(QStringLiteral("elsewhere"));
    ASSERT_TRUE(QFile::rename(tree.Path(QStringLiteral("fw/SYS")), tree.Path(QStringLiteral("gone"))));
    // SYS is replaced by a link to a folder outside the firmware, so Return's target for calc.exe
    // would lie outside.
    ASSERT_TRUE(QFile::link(tree.Path(QStringLiteral("elsewhere")), tree.Path(QStringLiteral("fw/SYS"))));
    const ArchiveRunResult result = Return(setup, disk, firmware, Ticked({u"Calc"}));
    EXPECT_FALSE(result.Succeeded());
    EXPECT_TRUE(result.archives[0].detail.contains(QStringLiteral("SYS/Bin/calc.exe")))
        << result.archives[0].detail.toStdString();
    EXPECT_TRUE(tree.Files().filter(QStringLiteral("elsewhere/")).isEmpty());
    // Only the entry behind the link fails; calc_reg.rsc, under another folder, is restored.
    EXPECT_TRUE(tree.IsFile(QStringLiteral("fw/Private/10003A3F/Apps/calc_reg.rsc")));  // the rest came back
}

TEST_F(BackupTest, ReturnAppliesEntriesInArchiveOrderTheLaterWinning) {
    // One file under two spellings, as backups before and after its folders
    // changed case left it: the entry added later holds the newer bytes.
    const std::vector<std::pair<QByteArray, QByteArray>> orders[] = {
        {{"sys/bin/calc.exe", "older"}, {"SYS/BIN/calc.exe", "newer"}},
        {{"SYS/BIN/calc.exe", "older"}, {"sys/bin/calc.exe", "newer"}},
    };
    // WriteZip writes straight into prog/back, which has to exist first.
    tree.MakeDir(QStringLiteral("prog/back"));
    for (const auto& entries : orders) {
        WriteZip(tree.Path(QStringLiteral("prog/back/Calc.rsis")), entries);
        const ArchiveRunResult result = Return(setup, disk, firmware, Ticked({u"Calc"}));
        ASSERT_TRUE(result.Succeeded()) << ArchiveMessage(HeldTexts(), result.archives.front()).toStdString();
        // Whichever spelling comes last, the firmware's SYS/Bin/calc.exe ends up with "newer": the
        // later entry wins.
        EXPECT_EQ(tree.Read(QStringLiteral("fw/SYS/Bin/calc.exe")), "newer") << entries.front().first.toStdString();
    }
}

TEST_F(BackupTest, ARarArchiveFromWindowsRestores) {
    tree.MakeDir(QStringLiteral("prog/back"));
    for (const char* fixture : {"rar4-unicode-names", "rar5-unicode-names-links"}) {
        const QString name = QString::fromLatin1(fixture);
        ASSERT_TRUE(
            QFile::copy(QStringLiteral(VESTRANE_SOURCE_DIR "/tests/data/archives/") + name + QStringLiteral(".rar"),
                        tree.Path(QStringLiteral("prog/back/")) + name + QStringLiteral(".rsis")));
    }
    // The result is not checked; the file contents below are what this test relies on.
    Return(setup, disk, firmware,
           Ticked({}, {QStringLiteral("rar4-unicode-names"), QStringLiteral("rar5-unicode-names-links")}));
    // Names with non-Latin characters, and a character outside the basic plane, restore with their
    // sizes intact.
    EXPECT_EQ(tree.Read(QStringLiteral("fw/表だよ/漢字長いファイル名long-filename-in-漢字.txt")).size(), 5);
    EXPECT_TRUE(tree.IsFile(QStringLiteral("fw/表だよ/新しいフォルダ/新規テキスト ドキュメント.txt")));
    EXPECT_EQ(tree.Read(QStringLiteral("fw/𝒻𝒾𝓁𝑒.txt")).size(), 33);
}

TEST(ArchiverCommandTest, TheTwoArgumentLists) {
    const ProgramFolder program(QStringLiteral("/opt/vestrane"));
    EXPECT_EQ(AddArguments(program, QStringLiteral("/opt/vestrane/temp/vestrane-run-abcdef/My Nokia"),
                           QStringLiteral("My Nokia")),
              (QStringList{QStringLiteral("a"), QStringLiteral("-o+"), QStringLiteral("-ep1"), QStringLiteral("-r"),
                           QStringLiteral("-dw"), QStringLiteral("back/My Nokia.rsis"),
                           QStringLiteral("/opt/vestrane/temp/vestrane-run-abcdef/My Nokia/*")}));
    // Extraction: x, overwrite, the archive, and the firmware folder as the destination.
    EXPECT_EQ(ExtractArguments(program, QStringLiteral("Calc"), QStringLiteral("/fw")),
              (QStringList{QStringLiteral("x"), QStringLiteral("-o+"), QStringLiteral("back/Calc.rsis"),
                           QStringLiteral("/fw")}));
}

TEST(ArchiverPathTest, ASettingNamesAnotherArchiver) {
    TempTree tree;
    const ProgramFolder program(tree.Root());
    // Without a setting, the archiver is vestrane-rar in the given directory.
    EXPECT_EQ(ArchiverPath(program, QStringLiteral("/usr/lib/vestrane")),
              QStringLiteral("/usr/lib/vestrane/vestrane-rar"));
    // The Archiver key in the KVL-config section of config.ini, with CRLF line endings, names
    // another archiver.
    tree.Write(QStringLiteral("config.ini"), "[KVL-config]\r\nArchiver=/usr/local/bin/rar\r\n");
    EXPECT_EQ(ArchiverPath(program, QStringLiteral("/usr/lib/vestrane")), QStringLiteral("/usr/local/bin/rar"));
}

}  // namespace
}  // namespace vestrane

namespace vestrane {
namespace {

TEST_F(BackupTest, AFileThatCannotBeStagedFailsTheBackup) {
    test::FaultyFileSystem full(disk);
    // Both ways of staging calc_reg.rsc fail with no space left, so the file cannot reach the
    // staging folder at all.
    full.Fail(test::FsCall::CopyFile, QStringLiteral("calc_reg.rsc"), std::errc::no_space_on_device)
        .Fail(test::FsCall::LinkOrCopyFile, QStringLiteral("calc_reg.rsc"), std::errc::no_space_on_device);
    const ArchiveRunResult result = Backup(setup, full, firmware, Ticked({u"Calc"}));
    ASSERT_EQ(result.archives.size(), 1u);
    // A copy that failed is no archiver failure.
    EXPECT_EQ(result.archives[0].status, ArchiveOutcome::Status::Failed);
    // The message counts the files and gives the firmware path with the system's error text.
    EXPECT_EQ(ArchiveMessage(HeldTexts(), result.archives[0]),
              QStringLiteral("Calc.rsis: could not copy 1 file: ") + firmware +
                  QStringLiteral("/Private/10003A3F/Apps/calc_reg.rsc: No space left on device"));
    // No archive is left behind that could pass for a whole one.
    EXPECT_FALSE(QFile::exists(result.archives[0].archive));  // no archive that passes for whole
}

TEST(ArchiveMessageTest, CountsFailuresOnOneLineNamingTheFirstFew) {
    const struct {
        QStringList failures;
        const char* text;
    } cases[] = {
        {{QStringLiteral("a: Permission denied")}, "could not put back 1 file: a: Permission denied"},
        {{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}, "could not put back 3 files: a; b; c"},
        {{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d"), QStringLiteral("e")},
         "could not put back 5 files: a; b; c and 2 more"},
        // A name holding a line break does not break the line.
        {{QStringLiteral("two\nlines\r")}, "could not put back 1 file: two lines "},
    };
    // Up to three failures are named, joined by "; ", and the rest are counted, so 5 gives "a; b;
    // c and 2 more". Line breaks and carriage returns become spaces.
    for (const auto& c : cases)
        EXPECT_EQ(CountedFailures(QStringLiteral("could not put back"), c.failures), QString::fromUtf8(c.text));
}

TEST_F(BackupTest, ReturnCountsTheEntriesItCouldNotPutBackInOneLine) {
    // Five entries whose places in the firmware are taken by folders.
    std::vector<std::pair<QByteArray, QByteArray>> entries;
    // Each data/fN entry has a folder fN/sub in its place in the firmware, so the file cannot be
    // written there.
    for (int i = 1; i <= 5; ++i) {
        entries.emplace_back("data/f" + QByteArray::number(i), "bytes");
        tree.MakeDir(QStringLiteral("fw/data/f%1/sub").arg(i));
    }
    // A sixth entry whose place is free must still be restored.
    entries.emplace_back("data/ok", "fine");
    tree.MakeDir(QStringLiteral("prog/back"));
    WriteZip(tree.Path(QStringLiteral("prog/back/Calc.rsis")), entries);
    const ArchiveRunResult result = Return(setup, disk, firmware, Ticked({u"Calc"}));
    ASSERT_EQ(result.archives.size(), 1u);
    EXPECT_EQ(result.archives[0].status, ArchiveOutcome::Status::Failed);
    const QString message = ArchiveMessage(HeldTexts(), result.archives[0]);
    // Each failure is given as "name (reason)"; five failures name three and count two.
    EXPECT_TRUE(message.startsWith(QStringLiteral("Calc.rsis: could not put back 5 files: data/f1 (") + firmware +
                                   QStringLiteral("/data/f1 is not a file); data/f2 (")))
        << message.toStdString();
    EXPECT_TRUE(message.endsWith(QStringLiteral(" and 2 more"))) << message.toStdString();
    // The whole message stays on one line.
    EXPECT_FALSE(message.contains(u'\n'));
    EXPECT_EQ(tree.Read(QStringLiteral("fw/data/ok")), "fine");
}

TEST_F(BackupTest, AnOutsideArchiverThatWipesNeverReachesTheFirmware) {
    // Overwrites every staged file before deleting it, as a RAR archiver's
    // -dw does, and then writes the archive.
    tree.Write(QStringLiteral("wiping-rar"),
               "#!/bin/sh\nfolder=${7%/*}\n"
               "find \"$folder\" -type f -exec sh -c 'printf WIPED > \"$1\"' _ {} \\;\n"
               "exec " +
                   kArchiver.toUtf8() + " \"$@\"\n");
    QFile::setPermissions(tree.Path(QStringLiteral("wiping-rar")), QFileDevice::ExeOwner | QFileDevice::ReadOwner);
    const auto before = Checksums(tree, QStringLiteral("fw"));
    const ArchiveRunResult result = Backup({program, tree.Path(QStringLiteral("wiping-rar")), true, kArchiver}, disk,
                                           firmware, Ticked({u"Calc", u"filebrowser"}));
    // What it archived is wiped copies, which the read-back catches.
    ASSERT_EQ(result.archives.size(), 2u);
    // archives[1] is Calc. Reading the archive back finds bytes that differ from the firmware's.
    EXPECT_TRUE(result.archives[1].detail.contains(QStringLiteral("other bytes for")))
        << result.archives[1].detail.toStdString();
    // The firmware is unchanged although the script overwrote every staged file.
    EXPECT_EQ(Checksums(tree, QStringLiteral("fw")), before);
}

TEST_F(BackupTest, ReturnNeverWritesThroughALinkThatLeadsNowhere) {
    ASSERT_TRUE(Backup(setup, disk, firmware, Ticked({u"Calc"})).Succeeded());
    DeleteAll(Ticked({u"Calc"}));
    tree.MakeDir(QStringLiteral("elsewhere"));
    // calc.exe is now a link to a file that does not exist in elsewhere.
    ASSERT_TRUE(QFile::link(tree.Path(QStringLiteral("elsewhere/planted.exe")),
                            tree.Path(QStringLiteral("fw/SYS/Bin/calc.exe"))));
    const ArchiveRunResult result = Return(setup, disk, firmware, Ticked({u"Calc"}));
    EXPECT_FALSE(result.Succeeded());
    // The link's target was never created, so nothing was written through the link.
    EXPECT_FALSE(tree.Exists(QStringLiteral("elsewhere/planted.exe")));
}

TEST_F(BackupTest, NamesThatLeaveTheProgramFolderAreRefused) {
    tree.Write(QStringLiteral("victim/sub/doc"), "precious");
    // Names that climb out with .. or hold a slash are refused, by both Backup and Return.
    for (const QString& name : {QStringLiteral("../victim"), QStringLiteral("../../victim"), QStringLiteral("a/b")}) {
        for (const ArchiveRunResult& result :
             {Backup(setup, disk, firmware, Ticked({}, {name})), Return(setup, disk, firmware, Ticked({}, {name}))}) {
            // The run ends with an error naming the refused list, before any archive is made.
            EXPECT_TRUE(result.end.error.contains(name)) << result.end.error.toStdString();
            EXPECT_TRUE(result.archives.empty());
        }
    }
    // The file outside the program folder keeps its bytes.
    EXPECT_EQ(tree.Read(QStringLiteral("victim/sub/doc")), QByteArray("precious"));
}

TEST_F(BackupTest, AnUnreadableListEndsTheRunAndKeepsTheArchivesMadeBefore) {
    // Before, the error was thrown and the archive already written was lost
    // to the caller.
    const ArchiveRunResult result = Backup(setup, disk, firmware, Ticked({u"Calc"}, {QStringLiteral("Gone")}));
    // The run ends on Gone.txt, yet Calc's archive, written first, is still in the result.
    EXPECT_TRUE(result.end.error.contains(QStringLiteral("Gone.txt"))) << result.end.error.toStdString();
    EXPECT_FALSE(result.Succeeded());
    ASSERT_EQ(result.archives.size(), 1u);
    EXPECT_EQ(result.archives[0].status, ArchiveOutcome::Status::Written);
}

TEST_F(BackupTest, ACancelStopsBetweenApplicationsAndKeepsWhatWasDone) {
    std::atomic<bool> cancel{false};
    std::vector<WorkStep> steps;
    const Work work(
        [&](const WorkStep& step) {
            steps.push_back(step);
            if (step.done == 1) cancel = true;  // once the first application is done
        },
        &cancel);
    // The second application is already under way beside the first: it is
    // stopped, or done if it ended first; either way each archive is whole.
    const auto stoppedOrDone = [](const ArchiveRunResult& result) {
        return std::all_of(result.archives.begin(), result.archives.end(), [](const ArchiveOutcome& outcome) {
            return outcome.Succeeded() || outcome.status == ArchiveOutcome::Status::Stopped;
        });
    };
    const ArchiveRunResult backup = Backup(setup, disk, firmware, Ticked({u"Calc", u"filebrowser"}), work);
    EXPECT_TRUE(backup.end.cancelled);
    ASSERT_GE(backup.archives.size(), 1u);
    EXPECT_TRUE(backup.archives[0].Succeeded());
    EXPECT_TRUE(stoppedOrDone(backup));
    // The first step reports a total of 2, one for each ticked application.
    ASSERT_GE(steps.size(), 2u);
    EXPECT_EQ(steps[0].total, 2);

    // Reset so that Return also runs until its first application is done.
    cancel = false;
    steps.clear();
    const ArchiveRunResult restored = Return(setup, disk, firmware, Ticked({u"Calc", u"filebrowser"}), work);
    EXPECT_TRUE(restored.end.cancelled);
    ASSERT_GE(restored.archives.size(), 1u);
    EXPECT_TRUE(restored.archives[0].Succeeded());
    // A second Backup stopped before its archive was made leaves Return nothing
    // to read for it, which it may find before the Cancel arrives.
    const bool secondArchived = backup.archives.size() > 1 && backup.archives[1].Succeeded();
    for (std::size_t i = 1; i < restored.archives.size(); ++i) {
        const ArchiveOutcome& outcome = restored.archives[i];
        EXPECT_TRUE(outcome.Succeeded() || outcome.status == ArchiveOutcome::Status::Stopped ||
                    (!secondArchived && outcome.status == ArchiveOutcome::Status::Missing))
            << outcome.name.toStdString() << ": " << outcome.detail.toStdString();
    }
}

TEST_F(BackupTest, ACancelWhileTheArchiverRunsStopsItAndLeavesNoArchive) {
    // An archiver that never ends unless stopped.
    tree.Write(QStringLiteral("slow-rar"), "#!/bin/sh\nwhile :; do sleep 0.05; done\n");
    QFile::setPermissions(tree.Path(QStringLiteral("slow-rar")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const ArchiveSetup slow{program, tree.Path(QStringLiteral("slow-rar")), true, kArchiver};
    std::atomic<bool> cancel{false};
    QElapsedTimer clock;
    clock.start();
    const Work late([](const WorkStep&) {}, &cancel);
    // Requests the cancel from another thread after 300 ms, while Backup is waiting on the
    // archiver.
    std::thread stopper([&] {
        QThread::msleep(300);
        cancel = true;
    });
    const ArchiveRunResult result = Backup(slow, disk, firmware, Ticked({u"Calc"}), late);
    stopper.join();
    EXPECT_TRUE(result.end.cancelled);
    ASSERT_EQ(result.archives.size(), 1u);
    EXPECT_EQ(result.archives[0].status, ArchiveOutcome::Status::Stopped);
    // Under 20 seconds, so the archiver was stopped rather than waited for.
    EXPECT_LT(clock.elapsed(), 20000);
    // No Calc archive is left behind from the stopped run.
    EXPECT_FALSE(QFile::exists(ArchivePath(program, QStringLiteral("Calc"))));
}

// Two archivers at once, one per core: each waits for the other to start
// before it does its work, so a run that started them one after the other
// would fail here (after ten seconds) instead of meeting.
TEST_F(BackupTest, TwoArchivesAreWorkedOnAtOnceAndReportedInOrder) {
    tree.MakeDir(QStringLiteral("met"));
    const QString met = tree.Path(QStringLiteral("met"));
    // Each archiver makes met/<its pid>, then polls until two entries exist. It gives up with exit
    // 3 after 200 × 0.05 s, which is 10 s, and otherwise runs the real archiver.
    const QByteArray meet = "mkdir \"" + met.toUtf8() + "/$$\"\n" + "i=0\n" + "while [ $(ls \"" + met.toUtf8() +
                            "\" | wc -l) -lt 2 ]; do\n" + "  i=$((i+1)); [ $i -gt 200 ] && exit 3; sleep 0.05\n" +
                            "done\n" + "exec \"" + kArchiver.toUtf8() + "\" \"$@\"\n";
    tree.Write(QStringLiteral("meeting-rar"), "#!/bin/sh\n" + meet);
    QFile::setPermissions(tree.Path(QStringLiteral("meeting-rar")), QFile::ReadOwner | QFile::ExeOwner);
    const ArchiveSetup meeting{program, tree.Path(QStringLiteral("meeting-rar")), true, kArchiver};
    const auto before = Checksums(tree, QStringLiteral("fw"));

    const ArchiveRunResult backup = Backup(meeting, disk, firmware, Ticked({u"Calc", u"filebrowser"}));
    ASSERT_TRUE(backup.Succeeded()) << ArchiveMessage(HeldTexts(), backup.archives.front()).toStdString();
    // In the order of the lists, whichever archiver ended first.
    EXPECT_EQ(Names(backup), (QStringList{QStringLiteral("filebrowser"), QStringLiteral("Calc")}));
    DeleteAll(Ticked({u"Calc", u"filebrowser"}));
    QDir(met).removeRecursively();
    // met is emptied so that Return's two extractors must meet again.
    tree.MakeDir(QStringLiteral("met"));
    const ArchiveRunResult restored = Return(meeting, disk, firmware, Ticked({u"Calc", u"filebrowser"}));
    ASSERT_TRUE(restored.Succeeded()) << ArchiveMessage(HeldTexts(), restored.archives.front()).toStdString();
    EXPECT_EQ(Checksums(tree, QStringLiteral("fw")), before);

    // A cancel with both in flight stops both; each archive is as it was.
    tree.Write(QStringLiteral("slow-rar"),
               "#!/bin/sh\nmkdir \"" + met.toUtf8() + "/$$\"\nwhile :; do sleep 0.05; done\n");
    QFile::setPermissions(tree.Path(QStringLiteral("slow-rar")), QFile::ReadOwner | QFile::ExeOwner);
    QDir(met).removeRecursively();
    tree.MakeDir(QStringLiteral("met"));
    // Calc's archive bytes are saved to show the stopped run leaves it as it was.
    const QByteArray calc = tree.Read(QStringLiteral("prog/back/Calc.rsis"));
    std::atomic<bool> cancel{false};
    std::thread stopper([&] {
        // Waits up to 400 × 50 ms for both archivers to announce themselves, then cancels.
        for (int i = 0; i < 400 && QDir(met).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size() < 2; ++i)
            QThread::msleep(50);
        cancel = true;
    });
    const ArchiveRunResult stopped =
        Backup({program, tree.Path(QStringLiteral("slow-rar")), true, kArchiver}, disk, firmware,
               Ticked({u"Calc", u"filebrowser"}), Work([](const WorkStep&) {}, &cancel));
    stopper.join();
    EXPECT_TRUE(stopped.end.cancelled);
    ASSERT_EQ(stopped.archives.size(), 2u);
    EXPECT_EQ(Names(stopped), Names(backup));
    for (const ArchiveOutcome& outcome : stopped.archives)
        EXPECT_EQ(outcome.status, ArchiveOutcome::Status::Stopped) << outcome.name.toStdString();
    // The older Calc archive is unchanged, and no staged files remain in temp.
    EXPECT_EQ(tree.Read(QStringLiteral("prog/back/Calc.rsis")), calc);
    EXPECT_TRUE(tree.Files().filter(QStringLiteral("prog/temp/")).isEmpty());
}

}  // namespace
}  // namespace vestrane

namespace vestrane {
namespace {

// A cancel that comes once the archive is written, while the archiver
// cleans up, cannot unwrite it: a whole archive is kept, and one that is
// not is set aside under a name the message gives.
TEST_F(BackupTest, ACancelAfterTheArchiveIsWrittenKeepsAWholeArchiveOrSaysWhereItWent) {
    ASSERT_TRUE(Backup(setup, disk, firmware, Ticked({u"Calc"})).Succeeded());
    const QByteArray before = tree.Read(QStringLiteral("prog/back/Calc.rsis"));
    // The firmware changes, so a newly written whole archive differs from before.
    tree.Write(QStringLiteral("fw/SYS/Bin/calc.exe"), "changed since");
    // A marker file the script creates once it has acted on the archive; the stopper waits for it.
    const QString written = tree.Path(QStringLiteral("written"));
    struct Case {
        const char* name;
        QByteArray write;  // what the archiver does to the archive ($6) before it hangs
        bool kept;
    };
    // $6 is the archive path, the sixth argument after a, -o+, -ep1, -r and -dw. "whole" writes a
    // real archive there; "cut" writes a few bytes of a zip header.
    for (const Case& c : {Case{"whole", "\"" + kArchiver.toUtf8() + "\" \"$@\" >/dev/null", true},
                          Case{"cut", "printf 'PK\\003\\004 cut short' > \"$6\"", false}}) {
        SCOPED_TRACE(c.name);
        tree.Write(QStringLiteral("late-rar"),
                   "#!/bin/sh\n" + c.write + "\n: > \"" + written.toUtf8() + "\"\nwhile :; do sleep 0.05; done\n");
        QFile::setPermissions(tree.Path(QStringLiteral("late-rar")), QFile::ReadOwner | QFile::ExeOwner);
        QFile::remove(written);
        std::atomic<bool> cancel{false};
        std::thread stopper([&] {
            // Waits up to 20 s for the marker, then cancels.
            for (int i = 0; i < 400 && !QFile::exists(written); ++i) QThread::msleep(50);
            cancel = true;
        });
        const ArchiveSetup late{program, tree.Path(QStringLiteral("late-rar")), true, kArchiver};
        const ArchiveRunResult result =
            Backup(late, disk, firmware, Ticked({u"Calc"}), Work([](const WorkStep&) {}, &cancel));
        stopper.join();
        EXPECT_TRUE(result.end.cancelled);
        ASSERT_EQ(result.archives.size(), 1u);
        const ArchiveOutcome& outcome = result.archives.front();
        if (c.kept) {
            // A whole archive written before the cancel is kept as Written and replaces the older
            // one.
            EXPECT_EQ(outcome.status, ArchiveOutcome::Status::Written) << outcome.detail.toStdString();
            EXPECT_NE(tree.Read(QStringLiteral("prog/back/Calc.rsis")), before);
            EXPECT_FALSE(tree.Exists(QStringLiteral("prog/back/Calc.rsis.bad")));
        } else {
            // A cut archive is moved aside to Calc.rsis.bad, and the message gives that path in
            // native form.
            EXPECT_EQ(outcome.status, ArchiveOutcome::Status::Failed);
            const QString message = ArchiveMessage(HeldTexts(), outcome);
            EXPECT_TRUE(message.contains(QStringLiteral("stopped after"))) << message.toStdString();
            EXPECT_TRUE(
                message.contains(QDir::toNativeSeparators(tree.Path(QStringLiteral("prog/back/Calc.rsis.bad")))))
                << message.toStdString();
            EXPECT_EQ(tree.Read(QStringLiteral("prog/back/Calc.rsis.bad")), "PK\003\004 cut short");
        }
    }
    // The one kept is the one written last; the first run's went when it was replaced.
    EXPECT_TRUE(tree.Files().filter(QStringLiteral("prog/temp/")).isEmpty());
}

// Across file systems a move into the firmware goes through a temporary
// file beside its target; Return notes each folder before it moves files
// there, and the run after one killed meanwhile removes those files.
TEST_F(BackupTest, TheRunAfterAKilledReturnRemovesItsTemporaryFilesFromTheFirmware) {
    ASSERT_TRUE(Backup(setup, disk, firmware, Ticked({u"Calc"})).Succeeded());
    DeleteAll(Ticked({u"Calc"}));
    const QString note = tree.Path(QStringLiteral("prog/back/.vestrane-put-back"));
    QStringList unnoted;
    test::FaultyFileSystem watched(disk);
    // Every move into the firmware must find its target folder already in the note, as a
    // NUL-terminated encoded path.
    watched.Watch([&](test::FsCall call, const QString& path) {
        if (call != test::FsCall::MoveFile || !path.startsWith(firmware)) return;
        QFile file(note);
        // The folder is the path up to its last slash, encoded as the note stores it.
        const QByteArray folder = QFile::encodeName(path.left(path.lastIndexOf(u'/'))) + '\0';
        if (!file.open(QIODevice::ReadOnly) || !file.readAll().contains(folder)) unnoted.append(path);
    });
    const ArchiveRunResult restored = Return(setup, watched, firmware, Ticked({u"Calc"}));
    ASSERT_TRUE(restored.Succeeded()) << ArchiveMessage(HeldTexts(), restored.archives.front()).toStdString();
    EXPECT_EQ(unnoted, QStringList{});
    // Moves did happen, so the empty unnoted list shows a real result.
    EXPECT_GT(watched.Calls(test::FsCall::MoveFile), 0);
    EXPECT_FALSE(QFile::exists(note)) << "the note goes when the moves are over";
    EXPECT_EQ(restored.notes, QStringList{});

    // As a kill in the middle of a move leaves it: the note, and the file
    // under its temporary name. Names of other forms are not ours.
    const QString bin = tree.Path(QStringLiteral("fw/SYS/Bin"));
    // A planted note listing the firmware, a folder that no longer exists, and SYS/Bin, as a
    // Return killed midway would leave it.
    tree.Write(QStringLiteral("prog/back/.vestrane-put-back"),
               QFile::encodeName(firmware) + '\0' + QFile::encodeName(tree.Path(QStringLiteral("fw/gone"))) + '\0' +
                   QFile::encodeName(bin) + '\0');
    // .vst- followed by six letters or digits is the temporary form. The four names below differ
    // by length, suffix, an underscore or the missing dot, and must stay.
    tree.Write(QStringLiteral("fw/SYS/Bin/.vst-Ab12Cd"), "half of calc.exe");
    for (const char* mine : {".vst-Ab12C", ".vst-Ab12Cd.txt", ".vst-Ab_2Cd", "vst-Ab12Cde"})
        tree.Write(QStringLiteral("fw/SYS/Bin/") + QLatin1String(mine), "the user's");
    const auto before = Checksums(tree, QStringLiteral("fw"));
    // Run 0 is a Return that removes the leftover and reports it. Run 1 is a Backup that finds the
    // note gone and has nothing to say.
    for (int run = 0; run < 2; ++run) {
        const ArchiveRunResult next = run == 0 ? Return(setup, disk, firmware, Ticked({u"Calc"}))
                                               : Backup(setup, disk, firmware, Ticked({u"Calc"}));
        ASSERT_TRUE(next.Succeeded());
        EXPECT_FALSE(tree.Exists(QStringLiteral("fw/SYS/Bin/.vst-Ab12Cd")));
        EXPECT_FALSE(QFile::exists(note));
        if (run == 1) {
            EXPECT_EQ(next.notes, QStringList{}) << "said once";
            break;
        }
        ASSERT_EQ(next.notes.size(), 1);
        // The note names the removed file in native form and says it came from an interrupted
        // Return.
        EXPECT_TRUE(next.notes.front().contains(QDir::toNativeSeparators(bin + QStringLiteral("/.vst-Ab12Cd"))))
            << next.notes.front().toStdString();
        EXPECT_TRUE(next.notes.front().contains(QStringLiteral("interrupted Return")));
        auto expected = before;
        expected.remove(QStringLiteral("fw/SYS/Bin/.vst-Ab12Cd"));
        // Only the temporary file went; the four look-alike files and all else are unchanged.
        EXPECT_EQ(Checksums(tree, QStringLiteral("fw")), expected);
    }
}

TEST_F(BackupTest, AFirmwareInsideTempOrBackIsRefusedAndKept) {
    for (const QString& inside : {QStringLiteral("prog/temp/fw"), QStringLiteral("prog/back/fw")}) {
        // A copy of the firmware placed inside the program's temp or back folder.
        tree.CopyIn(firmware, inside);
        const auto before = Checksums(tree, inside);
        const ArchiveRunResult backup = Backup(setup, disk, tree.Path(inside), Ticked({u"Calc", u"filebrowser"}));
        const ArchiveRunResult restore = Return(setup, disk, tree.Path(inside), Ticked({u"Calc"}));
        for (const ArchiveRunResult* result : {&backup, &restore}) {
            // Both runs refuse with an error saying "inside" and make no archives.
            EXPECT_TRUE(result->end.error.contains(QStringLiteral("inside"))) << inside.toStdString();
            EXPECT_TRUE(result->archives.empty()) << inside.toStdString();
        }
        // The copy inside is left exactly as it was.
        EXPECT_EQ(Checksums(tree, inside), before);
    }
}

TEST_F(BackupTest, ARunRemovesOnlyWhatItMadeInTemp) {
    // The user's own files, and the folder of a run going on beside this one.
    tree.Write(QStringLiteral("prog/temp/notes.txt"), "mine");
    tree.Write(QStringLiteral("prog/temp/Calc/sys/bin/calc.exe"), "mine too");
    // A folder in the form of another run's, which this run must not touch.
    tree.Write(QStringLiteral("prog/temp/vestrane-run-other1/Calc/sys/bin/calc.exe"), "staged by the other run");
    const QStringList before = tree.Files().filter(QStringLiteral("prog/temp/"));
    ASSERT_TRUE(Backup(setup, disk, firmware, Ticked({u"Calc", u"filebrowser"})).Succeeded());
    DeleteAll(Ticked({u"Calc", u"filebrowser"}));
    ASSERT_TRUE(Return(setup, disk, firmware, Ticked({u"Calc", u"filebrowser"})).Succeeded());
    // After Backup and Return, temp holds exactly the files it held before.
    EXPECT_EQ(tree.Files().filter(QStringLiteral("prog/temp/")), before);
    EXPECT_EQ(tree.Read(QStringLiteral("prog/temp/Calc/sys/bin/calc.exe")), QByteArray("mine too"));
}

TEST_F(BackupTest, ALinkInPlaceOfTempLeadsNothingOutside) {
    tree.Write(QStringLiteral("outside/Calc/keep.txt"), "precious");
    // prog/temp is a link to a folder outside the program folder.
    ASSERT_TRUE(QFile::link(tree.Path(QStringLiteral("outside")), tree.Path(QStringLiteral("prog/temp"))));
    ASSERT_TRUE(Backup(setup, disk, firmware, Ticked({u"Calc"})).Succeeded());
    ASSERT_TRUE(Return(setup, disk, firmware, Ticked({u"Calc"})).Succeeded());
    // Only keep.txt remains there; nothing of the run was left or removed through the link.
    EXPECT_EQ(tree.Files().filter(QStringLiteral("outside/")), QStringList{QStringLiteral("outside/Calc/keep.txt")});
}

TEST_F(BackupTest, NamesUpToTheSystemLimitComeBack) {
    // The longest names a folder may hold, and the longest list name whose
    // archive name still fits.
    QStringList lines;
    // Each name is length − 4 copies of one letter plus ".dat", so its length is exactly the given
    // number. For example, 255 gives 251 of 'a' + 255 % 26, which is 'v', then ".dat".
    for (int length : {239, 250, 255}) {
        const QString name =
            QString(length - 4, QChar(static_cast<char16_t>(u'a' + length % 26))) + QStringLiteral(".dat");
        tree.Write(QStringLiteral("fw/data/") + name, QByteArray::number(length));
        lines.append(QStringLiteral("\\data\\") + name);
    }
    // 250 letters plus ".rsis" makes an archive name of 255 characters.
    const QString list = QString(250, u'L');
    tree.WriteList(QStringLiteral("prog/MyApp/") + list + QStringLiteral(".txt"), lines);
    const auto before = Checksums(tree, QStringLiteral("fw"));
    const ArchiveRunResult backup = Backup(setup, disk, firmware, Ticked({}, {list}));
    ASSERT_TRUE(backup.Succeeded()) << ArchiveMessage(HeldTexts(), backup.archives.front()).toStdString();
    DeleteAll(Ticked({}, {list}));
    // The delete really removed the files, so the final equality shows Return put them back.
    EXPECT_NE(Checksums(tree, QStringLiteral("fw")), before);
    const ArchiveRunResult restored = Return(setup, disk, firmware, Ticked({}, {list}));
    ASSERT_TRUE(restored.Succeeded()) << ArchiveMessage(HeldTexts(), restored.archives.front()).toStdString();
    EXPECT_EQ(Checksums(tree, QStringLiteral("fw")), before);
}

}  // namespace
}  // namespace vestrane

namespace vestrane {
namespace {

/// An archiver that does the real work and spoils it before or after,
/// reporting success.
class ArchiveCheckedTest : public BackupTest {
protected:
    QString Script(const QString& name, const QByteArray& body) {
        // Each script starts by setting folder to the staged folder from the seventh argument, as
        // in the wiping archiver above.
        tree.Write(name, "#!/bin/sh\nfolder=${7%/*}\n" + body);
        QFile::setPermissions(tree.Path(name), QFileDevice::ExeOwner | QFileDevice::ReadOwner);
        return tree.Path(name);
    }
    // Runs the real archiver between the before and afterwards steps. It passes on the archiver's
    // own failure, and otherwise exits 0 whatever the afterwards step did.
    ArchiveSetup Spoiling(const QByteArray& before, const QByteArray& afterwards) {
        return {program,
                Script(QStringLiteral("spoiling-rar"),
                       before + "\"" + kArchiver.toUtf8() + "\" \"$@\" || exit $?\n" + afterwards + "\nexit 0\n"),
                true, kArchiver};
    }
    // Files in prog/back, to check which archives and .bad copies exist.
    QStringList Back() const { return tree.Files().filter(QStringLiteral("prog/back/")); }
};

TEST_F(ArchiveCheckedTest, ABadArchiveIsCaughtKeptAsBadAndTheGoodOneStays) {
    ASSERT_TRUE(Backup(setup, disk, firmware, Ticked({u"Calc"})).Succeeded());
    const QByteArray good = tree.Read(QStringLiteral("prog/back/Calc.rsis"));
    // The firmware moved on since, so the older archive no longer holds
    // this file as it is now.
    tree.Write(QStringLiteral("fw/Private/10003A3F/Apps/calc_reg.rsc"), "reg, newer");
    const auto before = Checksums(tree, QStringLiteral("fw"));
    // Overwrites the first byte of each staged .exe with 'Z' in place; conv=notrunc keeps the size
    // unchanged.
    const QByteArray spoilExe =
        "find \"$folder\" -name '*.exe' -exec sh -c 'printf Z | dd of=\"$1\" bs=1 seek=0 conv=notrunc 2>/dev/null' _ "
        "{} \\;\n";
    const struct {
        const char* what;
        QByteArray before;
        QByteArray afterwards;
        const char* named;  // what the failure must say
    } cases[] = {
        // The older archive's copy of it stays in: the archiver adds.
        {"drops a staged file",
         "find \"$folder\" -name calc_reg.rsc -delete\n",
         {},
         "other bytes for 1 file: Private/10003A3F/Apps/calc_reg.rsc"},
        {"stores other bytes", spoilExe, {}, "other bytes for 1 file: SYS/Bin/calc.exe"},
        {"removes the archive", {}, "rm -f \"$6\"", "there is no archive"},
        {"leaves junk", {}, "printf 'not an archive' > \"$6\"", "does not read back"},
    };
    // Each case must fail with its reason, leave the good archive in place and leave the firmware
    // untouched.
    for (const auto& c : cases) {
        const ArchiveRunResult result = Backup(Spoiling(c.before, c.afterwards), disk, firmware, Ticked({u"Calc"}));
        ASSERT_EQ(result.archives.size(), 1u) << c.what;
        EXPECT_EQ(result.archives[0].status, ArchiveOutcome::Status::Failed) << c.what;
        EXPECT_TRUE(result.archives[0].detail.contains(QString::fromLatin1(c.named)))
            << c.what << ": " << result.archives[0].detail.toStdString();
        EXPECT_EQ(tree.Read(QStringLiteral("prog/back/Calc.rsis")), good) << c.what;
        EXPECT_EQ(Checksums(tree, QStringLiteral("fw")), before) << c.what;
    }
    // After four failed runs a single Calc.rsis.bad exists, so each bad archive takes the place of
    // the one before.
    EXPECT_EQ(Back(), (QStringList{QStringLiteral("prog/back/Calc.rsis"), QStringLiteral("prog/back/Calc.rsis.bad")}));

    // An archiver that does nothing and says it did: the older archive is
    // not taken for a new one.
    const ArchiveRunResult idle =
        Backup({program, QStringLiteral("/bin/true"), true, kArchiver}, disk, firmware, Ticked({u"Calc"}));
    // /bin/true exits 0 without writing anything, and the unchanged older archive is not taken as
    // new.
    EXPECT_TRUE(idle.archives[0].detail.contains(QStringLiteral("did not write the archive")))
        << idle.archives[0].detail.toStdString();
    EXPECT_EQ(tree.Read(QStringLiteral("prog/back/Calc.rsis")), good);

    // Without an older archive, a bad one is only kept as .bad; nothing to
    // Return from.
    const ArchiveRunResult dropped =
        Backup(Spoiling("find \"$folder\" -name fb.exe -delete\n", {}), disk, firmware, Ticked({u"filebrowser"}));
    // With no older archive, the dropped file is reported as lacking rather than as having other
    // bytes.
    EXPECT_TRUE(dropped.archives[0].detail.contains(QStringLiteral("lacks 1 file: SYS/Bin/fb.exe")))
        << dropped.archives[0].detail.toStdString();
    EXPECT_FALSE(tree.Exists(QStringLiteral("prog/back/filebrowser.rsis")));
    EXPECT_TRUE(tree.Exists(QStringLiteral("prog/back/filebrowser.rsis.bad")));
    const ArchiveRunResult idleFirst =
        Backup({program, QStringLiteral("/bin/true"), true, kArchiver}, disk, firmware, Ticked({u"filebrowser"}));
    // With no archive at all, an idle archiver is reported as leaving none.
    EXPECT_TRUE(idleFirst.archives[0].detail.contains(QStringLiteral("there is no archive")));

    // The honest archiver then writes a good one over the older.
    ASSERT_TRUE(Backup(setup, disk, firmware, Ticked({u"Calc"})).Succeeded());
    DeleteAll(Ticked({u"Calc"}));
    // After an honest Backup, Return brings the newer calc_reg.rsc.
    ASSERT_TRUE(Return(setup, disk, firmware, Ticked({u"Calc"})).Succeeded());
    EXPECT_EQ(tree.Read(QStringLiteral("fw/Private/10003A3F/Apps/calc_reg.rsc")), QByteArray("reg, newer"));
}

TEST_F(ArchiveCheckedTest, AnArchiverCalledLikeOursIsNotOurs) {
    // Overwrites every staged file before archiving, as a RAR archiver's -dw
    // does; through a second name that would wipe the firmware file.
    tree.MakeDir(QStringLiteral("other"));
    // Only the folder differs from kArchiver's path, so a check on the file name alone would take
    // this script for the project's archiver.
    const QString wiper = Script(QStringLiteral("other/vestrane-rar"),
                                 "find \"$folder\" -type f -exec sh -c 'printf WIPED > \"$1\"' _ {} \\;\n"
                                 "exec " +
                                     kArchiver.toUtf8() + " \"$@\"\n");
    const auto before = Checksums(tree, QStringLiteral("fw"));
    Backup({program, wiper, true, kArchiver}, disk, firmware, Ticked({u"Calc", u"filebrowser"}));
    // The firmware keeps every byte despite the script's overwriting.
    EXPECT_EQ(Checksums(tree, QStringLiteral("fw")), before);
}

TEST_F(ArchiveCheckedTest, ReturnNamesEveryEntryItDidNotPutBack) {
    ASSERT_TRUE(Backup(setup, disk, firmware, Ticked({u"filebrowser"})).Succeeded());
    DeleteAll(Ticked({u"filebrowser"}));
    // An extractor that says it did its work and did none.
    const ArchiveRunResult idle =
        Return({program, QStringLiteral("/bin/true"), true, kArchiver}, disk, firmware, Ticked({u"filebrowser"}));
    ASSERT_EQ(idle.archives.size(), 1u);
    EXPECT_EQ(idle.archives[0].status, ArchiveOutcome::Status::Failed);
    // Each entry the archive lists but which did not arrive is named "(not extracted)".
    EXPECT_EQ(
        idle.archives[0].detail,
        QStringLiteral("could not put back 2 files: SYS/Bin/fb.exe (not extracted); fb root.txt (not extracted)"));

    // A folder whose name is not valid text, in an archive made elsewhere.
    const QByteArray odd = QFile::encodeName(tree.Path(QStringLiteral("src"))) + "/bad\xff\xfe";
    // The folder name holds bytes that are not valid UTF-8, built through encodeName so the raw
    // bytes reach the disk.
    ASSERT_TRUE(QDir().mkpath(QFile::decodeName(odd)));
    QFile file(QFile::decodeName(odd + "/x.dat"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("odd");
    file.close();
    tree.Write(QStringLiteral("src/good.dat"), "good");
    // A tar archive of src under a .rsis name, with entries relative to src.
    ASSERT_EQ(QProcess::execute(QStringLiteral("tar"),
                                {QStringLiteral("-cf"), tree.Path(QStringLiteral("prog/back/Odd.rsis")),
                                 QStringLiteral("-C"), tree.Path(QStringLiteral("src")), QStringLiteral(".")}),
              0);
    // It comes back under the very bytes of its name, or it is named.
    const ArchiveRunResult result = Return(setup, disk, firmware, Ticked({}, {QStringLiteral("Odd")}));
    ASSERT_EQ(result.archives.size(), 1u);
    EXPECT_EQ(result.archives[0].status, ArchiveOutcome::Status::Restored) << result.archives[0].detail.toStdString();
    // The file comes back under the exact bytes of its folder's name.
    EXPECT_TRUE(QFile::exists(QFile::decodeName(QFile::encodeName(firmware) + "/bad\xff\xfe/x.dat")));
    EXPECT_EQ(tree.Read(QStringLiteral("fw/good.dat")), QByteArray("good"));
}

TEST_F(ArchiveCheckedTest, ReturnReadsEachFolderOnceAndLeavesNoTemporaryInTheFirmware) {
    // Many files into one folder, from two archives: no file put back, and
    // no further archive, makes the folder be read again.
    const QStringList lists{QStringLiteral("Many"), QStringLiteral("More")};
    // Two lists of 150 files each, all in fw/many.
    for (int half = 0; half < 2; ++half) {
        QStringList lines;
        for (int i = half * 150; i < half * 150 + 150; ++i) {
            const QString name = QStringLiteral("f%1.dat").arg(i);
            tree.Write(QStringLiteral("fw/many/") + name, QByteArray::number(i));
            lines.append(QStringLiteral("\\many\\") + name);
        }
        tree.WriteList(QStringLiteral("prog/MyApp/") + lists[half] + QStringLiteral(".txt"), lines);
    }
    const auto before = Checksums(tree, QStringLiteral("fw"));
    ASSERT_TRUE(Backup(setup, disk, firmware, Ticked({}, lists)).Succeeded());
    DeleteAll(Ticked({}, lists));
    // fw/many exists but is empty, so Return fills it file by file.
    tree.MakeDir(QStringLiteral("fw/many"));  // listed, and filled file by file

    test::FaultyFileSystem counted(disk);
    int manyListed = 0;
    // Counts each listing of fw/many during Return.
    counted.Watch([&](test::FsCall call, const QString& path) {
        if (call == test::FsCall::List && path.endsWith(QStringLiteral("/many"))) ++manyListed;
    });
    ASSERT_TRUE(Return(setup, counted, firmware, Ticked({}, lists)).Succeeded());
    // A single listing for 300 files across two archives.
    EXPECT_EQ(manyListed, 1);
    EXPECT_EQ(Checksums(tree, QStringLiteral("fw")), before);
    // Each file moved in whole from the run folder: nothing copied in
    // under a temporary name beside it.
    EXPECT_EQ(counted.Calls(test::FsCall::CopyFile), 0);
    // 300 moves and no copies: each file arrives by one move.
    EXPECT_EQ(counted.Calls(test::FsCall::MoveFile), 300);
}

}  // namespace
}  // namespace vestrane
