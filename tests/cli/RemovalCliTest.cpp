// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/CliRunner.h"
#include "support/OrdinaryUser.h"
#include "support/TempTree.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>

#include <sys/stat.h>
#include <unistd.h>
#include <cstdio>

#include <gtest/gtest.h>

namespace vestrane {
namespace {

using test::CliRun;
using test::RunCommand;
using test::TempTree;

/// A copy of the sample firmware to trim.
class RemovalCliTest : public ::testing::Test {
protected:
    RemovalCliTest() {
        // Every test gets its own copy of the sample firmware, so deletes never touch the source
        // tree.
        tree.CopyIn(QStringLiteral(VESTRANE_SOURCE_DIR "/examples/firmware"), QStringLiteral("fw"));
        firmware = tree.Path(QStringLiteral("fw"));
    }

    TempTree tree;
    QString firmware;
};

TEST_F(RemovalCliTest, ListCalcAndDeleteTrimTheSample) {
    // Application names are given comma-separated, in a case that differs from the catalogue's.
    const CliRun list =
        RunCommand({QStringLiteral("list"), firmware, QStringLiteral("--apps"), QStringLiteral("CALC,radio")});
    ASSERT_EQ(list.status, 0) << list.err.toStdString();
    ASSERT_FALSE(list.Lines().isEmpty());
    // Each listed path is the firmware folder followed by a backslash path.
    for (const QString& line : list.Lines()) EXPECT_TRUE(line.startsWith(firmware + u'\\')) << line.toStdString();

    const CliRun stage =
        RunCommand({QStringLiteral("list"), firmware, QStringLiteral("--apps"), QStringLiteral("CALC,radio"),
                    QStringLiteral("--target"), QStringLiteral("stage")});
    // `--target stage` lists the same number of files, each as a bare backslash path without the
    // firmware folder.
    ASSERT_EQ(stage.status, 0);
    EXPECT_EQ(stage.Lines().size(), list.Lines().size());
    EXPECT_TRUE(stage.Lines().first().startsWith(u'\\'));

    const CliRun calc =
        RunCommand({QStringLiteral("calc"), firmware, QStringLiteral("--apps"), QStringLiteral("detected")});
    ASSERT_EQ(calc.status, 0) << calc.err.toStdString();
    // Exactly two lines: megabytes freed, then the file count.
    ASSERT_EQ(calc.Lines().size(), 2);
    EXPECT_TRUE(calc.Lines()[0].startsWith(QStringLiteral("Will be freed: "))) << calc.Lines()[0].toStdString();
    EXPECT_TRUE(calc.Lines()[0].endsWith(QStringLiteral(" MB")));
    EXPECT_TRUE(calc.Lines()[1].startsWith(QStringLiteral("Will be removed: ")));
    EXPECT_TRUE(calc.Lines()[1].endsWith(QStringLiteral(" files")));
    EXPECT_NE(calc.Lines()[1], QStringLiteral("Will be removed: 0 files"));

    // The dry run must leave the file set unchanged.
    const QStringList before = tree.Files();
    const CliRun dry =
        RunCommand({QStringLiteral("delete"), firmware, QStringLiteral("--apps"), QStringLiteral("detected"),
                    QStringLiteral("--remove-empty-folders"), QStringLiteral("--dry-run")});
    ASSERT_EQ(dry.status, 0) << dry.err.toStdString();
    EXPECT_EQ(tree.Files(), before);

    const CliRun removal = RunCommand({QStringLiteral("delete"), firmware, QStringLiteral("--apps"),
                                       QStringLiteral("detected"), QStringLiteral("--remove-empty-folders")});
    ASSERT_EQ(removal.status, 0) << removal.err.toStdString();
    // The real delete prints exactly what the dry run announced.
    EXPECT_EQ(removal.Lines(), dry.Lines());
    EXPECT_LT(tree.Files().size(), before.size());
    EXPECT_FALSE(tree.Files().isEmpty());  // files no list names stay

    // After the delete, detection finds nothing, and `calc` over every list reports zero.
    const CliRun after = RunCommand({QStringLiteral("detect"), firmware});
    EXPECT_EQ(after.status, 0);
    EXPECT_TRUE(after.Lines().isEmpty()) << after.Lines().join(u' ').toStdString();
    const CliRun zero = RunCommand({QStringLiteral("calc"), firmware, QStringLiteral("--apps"), QStringLiteral("all")});
    EXPECT_EQ(zero.Lines(),
              (QStringList{QStringLiteral("Will be freed: 0.000 MB"), QStringLiteral("Will be removed: 0 files")}));
}

TEST_F(RemovalCliTest, PathsLeadingOutOfTheFirmwareAreNamedOnStderr) {
    QDir().mkpath(tree.Path(QStringLiteral("outside")));
    // Moves the real `SYS/bin` outside the firmware and leaves a symbolic link to it in its place.
    ASSERT_TRUE(QDir().rename(tree.Path(QStringLiteral("fw/SYS/bin")), tree.Path(QStringLiteral("outside/bin"))));
    ASSERT_TRUE(QFile::link(tree.Path(QStringLiteral("outside/bin")), tree.Path(QStringLiteral("fw/SYS/bin"))));
    const CliRun run =
        RunCommand({QStringLiteral("delete"), firmware, QStringLiteral("--apps"), QStringLiteral("Calc")});
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    // The delete still succeeds but names the file reached through the link. The path is spelt
    // `sys\bin`, as the list names it, while the folder on disk is `SYS`.
    EXPECT_TRUE(run.err.contains(QStringLiteral("vestrane-cli: left alone, leads out of the firmware: ") + firmware +
                                 QStringLiteral("\\sys\\bin\\Calcsoft.exe\n")))
        << run.err.toStdString();
    EXPECT_TRUE(tree.IsFile(QStringLiteral("outside/bin/Calcsoft.exe")));
}

/// Hands a tree to "nobody" when the tests run as root, so an ordinary
/// user may change it; others may pass its folders either way.
void OpenToOrdinaryUser(const TempTree& tree) {
    ::chmod(QFile::encodeName(tree.Root()).constData(), 0755);
    // Non-root runs only need the root opened to 0755 above. Root goes on to hand every entry to
    // the ordinary user.
    if (::geteuid() != 0) return;
    QDirIterator it(tree.Root(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        // `lchown` changes the entry itself, not a link's target. Each failure is recorded as a
        // test failure that does not stop the loop.
        if (::lchown(QFile::encodeName(it.next()).constData(), 65534, 65534) != 0) ADD_FAILURE() << "chown";
    }
}

TEST_F(RemovalCliTest, FoldersThatCannotBeReadAreErrorsNotAbsences) {
    OpenToOrdinaryUser(tree);
    const QString resource = firmware + QStringLiteral("/Resource");
    // Mode 0 makes `Resource` unreadable to the ordinary user, who no longer owns it once root has
    // handed the tree over.
    ASSERT_EQ(::chmod(QFile::encodeName(resource).constData(), 0), 0);
    const QString denied = resource + QStringLiteral(": Permission denied");
    const test::SharedProgramFolder program(QStringLiteral(VESTRANE_PROGRAM_DIR));
    // Shadows `test::RunCommand`, so each run below uses `program.Path()` as its program folder.
    const auto RunCommand = [&program](const QStringList& arguments) {
        return test::RunCommandIn(program.Path(), arguments);
    };
    // `failed` is the number of checks that did not hold inside the ordinary user's run.
    const int failed = test::AsOrdinaryUser([&] {
        // Each check says what went wrong on stderr; the test sees the status.
        const auto expect = [](bool ok, const char* what, const CliRun& run) {
            if (!ok)
                std::fprintf(stderr, "%s: status %d, stderr: %s\n", what, run.status,
                             run.err.toLocal8Bit().constData());
            return ok ? 0 : 1;
        };
        int failures = 0;
        const CliRun detect = RunCommand({QStringLiteral("detect"), firmware});
        // An unreadable folder is reported as an error (status 1) with the system's reason, not
        // treated as nothing found.
        failures += expect(detect.status == 1 && detect.err.contains(denied), "detect", detect);
        const CliRun calc =
            RunCommand({QStringLiteral("calc"), firmware, QStringLiteral("--apps"), QStringLiteral("all")});
        // `calc` still prints its two result lines while failing.
        failures += expect(calc.status == 1 && calc.err.contains(denied) && calc.Lines().size() == 2, "calc", calc);
        const CliRun removal =
            RunCommand({QStringLiteral("delete"), firmware, QStringLiteral("--apps"), QStringLiteral("all")});
        // The line naming the unchecked lists, then the one failure line.
        failures += expect(removal.status == 1 && removal.err.contains(QStringLiteral("could not be deleted: ")) &&
                               removal.err.contains(denied) && removal.err.count(u'\n') == 2 &&
                               removal.err.startsWith(QStringLiteral("vestrane-cli: not checked against")),
                           "delete", removal);
        return failures;
    });
    ::chmod(QFile::encodeName(resource).constData(), 0755);
    EXPECT_EQ(failed, 0);
    // The file under the unreadable folder was not deleted.
    EXPECT_TRUE(tree.IsFile(QStringLiteral("fw/Resource/Apps/Calcsoft.mif")));
}

// The SyncML framework claims two files the Notes list removes (the list as
// it stood when this was found, in a program folder of the test's own).
TEST(PackageGuardCliTest, ADeleteThatBreaksAPackageIsRefusedUnlessAllowedAndCalcAndSizesSayIt) {
    TempTree tree;
    tree.CopyIn(QStringLiteral(VESTRANE_SOURCE_DIR "/data/SISDel"), QStringLiteral("home/SISDel"));
    // Overwrites the catalogue's Notes list in this test's own copy with the three files under
    // test.
    tree.WriteList(
        QStringLiteral("home/SISDel/Notes.txt"),
        {QStringLiteral("\\sys\\bin\\Notepad.exe"), QStringLiteral("\\sys\\bin\\nsmlnotepaddataprovider.dll"),
         QStringLiteral("\\resource\\NSmlNotepadDataStoreFormat.RSC")});
    tree.Write(QStringLiteral("fw/system/install/syncmlfw_stub.sis"),
               test::ReadBytes(QStringLiteral(VESTRANE_SOURCE_DIR "/tests/data/sis-stubs/more/syncmlfw_stub.sis")));
    // Empty files are enough for the check. `nsmlhttp.dll` is not in the Notes list, so it must
    // survive the allowed delete.
    for (const char* file : {"fw/sys/bin/Notepad.exe", "fw/sys/bin/nsmlnotepaddataprovider.dll",
                             "fw/resource/NSmlNotepadDataStoreFormat.RSC", "fw/sys/bin/nsmlhttp.dll"})
        tree.Write(QString::fromLatin1(file));
    const QString home = tree.Path(QStringLiteral("home"));
    const QString firmware = tree.Path(QStringLiteral("fw"));
    const QString broken = QStringLiteral(
        "SyncML Framework (0x20012490), 2/3: \\sys\\bin\\nsmlnotepaddataprovider.dll, "
        "\\resource\\NSmlNotepadDataStoreFormat.RSC\n");
    const QStringList before = tree.Files();

    // The plain and the dry-run delete are both refused, print nothing on stdout and change no
    // file.
    for (const QStringList& extra : {QStringList{}, QStringList{QStringLiteral("--dry-run")}}) {
        SCOPED_TRACE(extra.join(u' ').toStdString());
        const CliRun refused = test::RunCommandAt(
            home,
            QStringList{QStringLiteral("delete"), firmware, QStringLiteral("--apps"), QStringLiteral("Notes")} + extra);
        EXPECT_EQ(refused.status, kExitFailure);
        EXPECT_TRUE(refused.out.isEmpty()) << refused.out.toStdString();
        EXPECT_TRUE(refused.err.contains(QStringLiteral("--allow-broken-packages"))) << refused.err.toStdString();
        EXPECT_TRUE(refused.err.endsWith(broken)) << refused.err.toStdString();
        EXPECT_EQ(tree.Files(), before);
    }
    // `calc` and `sizes` only warn: they succeed and end stderr with the same package line.
    for (const char* command : {"calc", "sizes"}) {
        SCOPED_TRACE(command);
        const CliRun told = test::RunCommandAt(
            home, {QString::fromLatin1(command), firmware, QStringLiteral("--apps"), QStringLiteral("Notes")});
        EXPECT_EQ(told.status, kExitOk) << told.err.toStdString();
        EXPECT_TRUE(told.err.endsWith(broken)) << told.err.toStdString();
    }

    // With `--allow-broken-packages`, the listed files go while the rest of the package stays.
    const CliRun allowed =
        test::RunCommandAt(home, {QStringLiteral("delete"), firmware, QStringLiteral("--apps"), QStringLiteral("Notes"),
                                  QStringLiteral("--allow-broken-packages")});
    EXPECT_EQ(allowed.status, kExitOk) << allowed.err.toStdString();
    EXPECT_FALSE(tree.Exists(QStringLiteral("fw/sys/bin/nsmlnotepaddataprovider.dll")));
    EXPECT_TRUE(tree.Exists(QStringLiteral("fw/sys/bin/nsmlhttp.dll")));
}

// A bad command line is a usage error whatever the folder: one that is
// there, one that holds the program folder (refused by the commands that
// change the firmware) and one that is missing.
TEST(RemovalCliUsageTest, BadSelectionsAreUsageErrorsWhateverTheFolder) {
    const TempTree tree;
    // An existing folder, the folder above the program folder, and a missing one.
    const QString folders[] = {tree.Root(), QStringLiteral(VESTRANE_PROGRAM_DIR "/.."),
                               tree.Path(QStringLiteral("absent"))};
    const QStringList cases[] = {
        {QStringLiteral("calc"), QStringLiteral("{fw}")},
        {QStringLiteral("calc"), QStringLiteral("{fw}"), QStringLiteral("--apps"), QStringLiteral("NoSuchApp")},
        {QStringLiteral("calc"), QStringLiteral("{fw}"), QStringLiteral("--apps"), QStringLiteral("OVI Sync+Switch")},
        {QStringLiteral("list"), QStringLiteral("{fw}"), QStringLiteral("--apps"), QStringLiteral("all"),
         QStringLiteral("--target"), QStringLiteral("x")},
        {QStringLiteral("list"), QStringLiteral("{fw}"), QStringLiteral("--apps"), QStringLiteral("calc,nosuchapp")},
        {QStringLiteral("delete"), QStringLiteral("--apps"), QStringLiteral("all")},
        {QStringLiteral("delete"), QString(), QStringLiteral("--apps"), QStringLiteral("all")},
        {QStringLiteral("delete"), QStringLiteral("{fw}"), QStringLiteral("--apps"), QStringLiteral("NoSuchApp")},
        {QStringLiteral("delete"), QStringLiteral("{fw}"), QStringLiteral("--dry-run")},
        {QStringLiteral("backup"), QStringLiteral("{fw}"), QStringLiteral("--user-lists"),
         QStringLiteral("../../victim")},
        {QStringLiteral("restore"), QStringLiteral("{fw}"), QStringLiteral("--apps"), QStringLiteral("NoSuchApp")},
        {QStringLiteral("sizes"), QStringLiteral("{fw}"), QStringLiteral("--apps"), QStringLiteral("NoSuchApp")},
        {QStringLiteral("verify"), QStringLiteral("{fw}"), QStringLiteral("--user-lists"), QStringLiteral("a/b")},
    };
    for (const QString& folder : folders) {
        for (QStringList arguments : cases) {
            // `arguments` is a copy, so the `{fw}` placeholder stays in `cases` for the next
            // folder.
            arguments.replaceInStrings(QStringLiteral("{fw}"), folder);
            const CliRun run = RunCommand(arguments);
            // Every case must give the usage status whichever folder it names.
            EXPECT_EQ(run.status, kExitUsage) << arguments.join(u' ').toStdString() << "\n" << run.err.toStdString();
        }
    }
}

}  // namespace
}  // namespace vestrane

namespace vestrane {
namespace {

/// Backup and restore write into the program folder: run them on a copy.
class BackupCliTest : public RemovalCliTest {
protected:
    // The base constructor has already copied the firmware. Copying the catalogue into `home` and
    // running there keeps backups under `home/back`, away from the shared program folder.
    BackupCliTest() {
        tree.CopyIn(QStringLiteral(VESTRANE_SOURCE_DIR "/data/SISDel"), QStringLiteral("home/SISDel"));
        home = tree.Path(QStringLiteral("home"));
    }

    CliRun Home(const QStringList& arguments) { return test::RunCommandAt(home, arguments); }

    QString home;
};

TEST_F(BackupCliTest, BacksUpAndRestoresTheSample) {
    // Maps each firmware file's relative path to its bytes; files outside `fw/` are ignored.
    const auto snapshot = [this] {
        QMap<QString, QByteArray> files;
        for (const QString& file : tree.Files()) {
            if (file.startsWith(QStringLiteral("fw/"))) files.insert(file, tree.Read(file));
        }
        return files;
    };
    const auto before = snapshot();
    const CliRun backup =
        Home({QStringLiteral("backup"), firmware, QStringLiteral("--apps"), QStringLiteral("detected")});
    ASSERT_EQ(backup.status, 0) << backup.err.toStdString();
    EXPECT_EQ(backup.Lines().size(), 11);
    EXPECT_TRUE(backup.Lines().contains(home + QStringLiteral("/back/Calc.rsis")))
        << backup.Lines().join(u' ').toStdString();
    // The backup must not leave a `temp` folder behind under `home`.
    EXPECT_FALSE(tree.Exists(QStringLiteral("home/temp")));

    ASSERT_EQ(Home({QStringLiteral("delete"), firmware, QStringLiteral("--apps"), QStringLiteral("all")}).status, 0);
    EXPECT_NE(snapshot(), before);

    const CliRun restore =
        Home({QStringLiteral("restore"), firmware, QStringLiteral("--apps"), QStringLiteral("detected")});
    EXPECT_EQ(restore.status, 0);  // nothing detected after the delete: nothing to restore
    EXPECT_TRUE(restore.Lines().isEmpty());

    // `restore` with every application fails for those without an archive, yet still restores the
    // ones backed up, such as Calc.
    const CliRun missing = Home({QStringLiteral("restore"), firmware, QStringLiteral("--apps"), QStringLiteral("all")});
    EXPECT_EQ(missing.status, 1);  // most applications were never backed up
    EXPECT_TRUE(missing.err.contains(
        QStringLiteral("vestrane-cli: settingwizard.rsis - Package for the recovery can not be found!")));
    EXPECT_TRUE(missing.Lines().contains(home + QStringLiteral("/back/Calc.rsis")));
    // The extra folders Delete removed with Adobe Reader, Quick Office and Help
    // belong to no archive; everything listed is back byte for byte.
    const auto after = snapshot();
    int compared = 0;
    // Only files present both before and after are compared, and each must match byte for byte.
    for (auto it = before.begin(); it != before.end(); ++it) {
        if (!after.contains(it.key())) continue;
        EXPECT_EQ(after.value(it.key()), it.value()) << it.key().toStdString();
        ++compared;
    }
    // More than half must come back; with 40 files before, at least 21 must match.
    EXPECT_GT(compared, before.size() / 2);
}

TEST_F(BackupCliTest, DeleteWithAnEmptyDeletionListIsRefusedAndRemovesNoExtraFolder) {
    // Both the main and the `lang` list for this application are empty.
    tree.WriteList(QStringLiteral("home/SISDel/adobereader.txt"), {});
    tree.WriteList(QStringLiteral("home/SISDel/lang/adobereader.txt"), {});
    // A file in an extra folder the delete could remove; it must still exist after the refusal.
    tree.Write(QStringLiteral("fw/data/system/quickoffice/licenses/AdobeIvalo/l.dat"));
    const CliRun run =
        Home({QStringLiteral("delete"), firmware, QStringLiteral("--apps"), QStringLiteral("adobereader")});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, QStringLiteral("vestrane-cli: List to remove empty!\n"));
    EXPECT_TRUE(tree.IsFile(QStringLiteral("fw/data/system/quickoffice/licenses/AdobeIvalo/l.dat")));
}

// A Delete that would remove the sample's Calculator's executable but not
// its registration is refused, naming the application, and calc says it.
TEST(PackageGuardCliTest, ADeleteThatSplitsAnApplicationIsRefusedUnlessAllowed) {
    TempTree tree;
    tree.CopyIn(QStringLiteral(VESTRANE_SOURCE_DIR "/data/SISDel"), QStringLiteral("home/SISDel"));
    // A user list naming the executable without its registration file.
    tree.WriteList(QStringLiteral("home/MyApp/Calc exe.txt"), {QStringLiteral("\\sys\\bin\\Calcsoft.exe")});
    tree.CopyIn(QStringLiteral(VESTRANE_SOURCE_DIR "/examples/firmware"), QStringLiteral("fw"));
    const QString home = tree.Path(QStringLiteral("home"));
    const QString firmware = tree.Path(QStringLiteral("fw"));
    const QString split = QStringLiteral(
        "Calculator (0x10005902): removes \\sys\\bin\\Calcsoft.exe, leaves "
        "\\private\\10003a3f\\apps\\CalcSoft_reg.rsc\n");
    const QStringList before = tree.Files();
    const QStringList selection{QStringLiteral("--user-lists"), QStringLiteral("Calc exe")};

    const CliRun refused = test::RunCommandAt(home, QStringList{QStringLiteral("delete"), firmware} + selection);
    EXPECT_EQ(refused.status, kExitFailure);
    EXPECT_TRUE(refused.err.contains(QStringLiteral("--allow-broken-packages"))) << refused.err.toStdString();
    EXPECT_TRUE(refused.err.endsWith(split)) << refused.err.toStdString();
    EXPECT_EQ(tree.Files(), before);
    // `calc` succeeds but ends stderr with the same split warning.
    const CliRun told = test::RunCommandAt(home, QStringList{QStringLiteral("calc"), firmware} + selection);
    EXPECT_EQ(told.status, kExitOk) << told.err.toStdString();
    EXPECT_TRUE(told.err.endsWith(split)) << told.err.toStdString();

    // The catalogue's lists name both files of every sample application.
    const CliRun whole = test::RunCommandAt(home, {QStringLiteral("delete"), firmware, QStringLiteral("--apps"),
                                                   QStringLiteral("all"), QStringLiteral("--dry-run")});
    // Deleting every catalogue application passes the check, since each list names both files.
    EXPECT_EQ(whole.status, kExitOk) << whole.err.toStdString();

    const CliRun allowed = test::RunCommandAt(home, QStringList{QStringLiteral("delete"), firmware} + selection +
                                                        QStringList{QStringLiteral("--allow-broken-packages")});
    EXPECT_EQ(allowed.status, kExitOk) << allowed.err.toStdString();
    // The executable goes, the registration stays. Paths keep the sample's mixed case on disk.
    EXPECT_FALSE(tree.Exists(QStringLiteral("fw/SYS/bin/Calcsoft.exe")));
    EXPECT_TRUE(tree.Exists(QStringLiteral("fw/Private/10003A3F/APPS/CalcSoft_reg.rsc")));
}

}  // namespace
}  // namespace vestrane
