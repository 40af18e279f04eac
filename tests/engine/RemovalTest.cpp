// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/Assembly.h"
#include "engine/Removal.h"
#include "platform/Error.h"
#include "platform/FileSystem.h"
#include "platform/FirmwareLookup.h"
#include "platform/ProgramFolder.h"
#include "support/FaultyFileSystem.h"
#include "support/TempTree.h"

#include <QFile>

#include <atomic>

#include <gtest/gtest.h>

namespace vestrane {
namespace {

using test::TempTree;

TEST(FormatMegabytesTest, FourSignificantDigitsThreeDecimals) {
    constexpr qint64 kMiB = 1024 * 1024;
    // Results keep four significant digits and three decimals, so 12.3456 rounds to 12.35 and
    // prints as 12.350. Once the rounded value reaches 10000 the text switches to mantissa and
    // exponent: 999.96 gives 1000.000, but 9999.6 rounds to 10000 and gives 1.000E+04.
    const struct {
        double megabytes;
        const char* text;
    } cases[] = {
        {0, "0.000"},
        {1.23456, "1.235"},
        {12.3456, "12.350"},
        {123.456, "123.500"},
        {1234.56, "1235.000"},
        {9999.4, "9999.000"},
        {0.0004, "0.000"},
        {0.0006, "0.001"},
        {999.96, "1000.000"},
        {9999.6, "1.000E+04"},
        {12345.0, "1.235E+04"},
        {2.5e6, "2.500E+06"},
        // Rounded once to four significant digits, not first to a whole number.
        {10014.5, "1.001E+04"},
        {99994.5, "9.999E+04"},
        {99995.0, "1.000E+05"},
    };
    for (const auto& c : cases) {
        const auto bytes = static_cast<qint64>(std::llround(c.megabytes * kMiB));
        EXPECT_EQ(FormatMegabytes(bytes, QStringLiteral(".")), QString::fromLatin1(c.text)) << c.megabytes;
    }
    // The cast truncates instead of rounding; the second argument is the decimal separator, here a
    // comma.
    EXPECT_EQ(FormatMegabytes(static_cast<qint64>(12.3456 * kMiB), QStringLiteral(",")), QStringLiteral("12,350"));
    // Default-constructed texts supply the "Will be freed" and "Will be removed" wording.
    const HeldTexts texts;
    EXPECT_EQ(FreedText(texts, 0, QStringLiteral(".")), QStringLiteral("Will be freed: 0.000 MB"));
    EXPECT_EQ(RemovedText(texts, 57), QStringLiteral("Will be removed: 57 files"));
}

class CalculateTest : public ::testing::Test {
protected:
    // lookup is built from disk in the initialiser list; this works because disk is declared
    // before lookup and so is constructed first.
    CalculateTest() : lookup(disk) {
        firmware = tree.Path(QStringLiteral("fw"));
        // a.exe of 1000 bytes and b.exe of 24 sit inside fw; outside.bin of 5000 bytes sits beside
        // fw and is reachable only by climbing out with "..".
        tree.Write(QStringLiteral("fw/sys/bin/a.exe"), QByteArray(1000, 'a'));
        tree.Write(QStringLiteral("fw/sys/bin/b.exe"), QByteArray(24, 'b'));
        tree.Write(QStringLiteral("outside.bin"), QByteArray(5000, 'o'));
    }

    // Pairs each line with the firmware folder, the form that Calculate and DeleteListed take.
    std::vector<ListEntry> Entries(std::initializer_list<const char16_t*> lines) {
        std::vector<ListEntry> list;
        for (const char16_t* line : lines) list.push_back({firmware, QString::fromUtf16(line)});
        return list;
    }

    TempTree tree;
    RealFileSystem disk;
    FirmwareLookup lookup;
    QString firmware;
};

TEST_F(CalculateTest, CountsListedFilesAsOftenAsListedAndNothingElse) {
    // a.exe listed twice in different cases counts twice: 2 × 1000 + 24 = 2024 bytes in 3 files.
    // The missing file, the folder and the ".." path add nothing.
    const Estimate estimate = Calculate(Entries({u"\\SYS\\bin\\a.exe", u"\\sys\\bin\\a.exe", u"\\sys\\bin\\b.exe",
                                                 u"\\sys\\bin\\missing.exe", u"\\sys\\bin", u"\\..\\outside.bin"}),
                                        lookup);
    EXPECT_EQ(estimate.bytes, 2024);
    EXPECT_EQ(estimate.files, 3);
}

TEST_F(CalculateTest, CountsFilesOfTwoGibibytesAndMoreInFull) {
    QFile big(tree.Path(QStringLiteral("fw/data/big.bin")));
    tree.MakeDir(QStringLiteral("fw/data"));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    // 3 GiB + 5 is past what a 32-bit count holds, so the size must pass through in 64 bits. The 5
    // extra bytes vanish at three decimals, leaving 3072.000.
    ASSERT_TRUE(big.resize(3LL * 1024 * 1024 * 1024 + 5));  // sparse: no real space used
    big.close();
    const Estimate estimate = Calculate(Entries({u"\\data\\big.bin"}), lookup);
    EXPECT_EQ(estimate.bytes, 3LL * 1024 * 1024 * 1024 + 5);
    EXPECT_EQ(FormatMegabytes(estimate.bytes, QStringLiteral(".")), QStringLiteral("3072.000"));
}

TEST_F(CalculateTest, ReportsAsItGoesAndACancelStopsBeforeTheNextEntry) {
    std::vector<ListEntry> list;
    // 600 entries alternate a.exe and a missing "\x", so each even index adds one 1000-byte file.
    for (int i = 0; i < 600; ++i)
        list.push_back({firmware, i % 2 == 0 ? QStringLiteral("\\sys\\bin\\a.exe") : QStringLiteral("\\x")});

    std::vector<WorkStep> steps;
    const Estimate whole = Calculate(list, lookup, Work([&](const WorkStep& step) { steps.push_back(step); }));
    EXPECT_TRUE(whole.end.Completed());
    EXPECT_EQ(whole.files, 300);
    ASSERT_GE(steps.size(), 2u);
    EXPECT_EQ(steps.front().done, 0);
    // The first step names the first entry as the firmware path joined directly to the list line,
    // with its backslashes kept.
    EXPECT_EQ(steps.front().what, firmware + QStringLiteral("\\sys\\bin\\a.exe"));
    EXPECT_EQ(steps.back().done, 600);
    // total is always the entry count, while done counts finished entries.
    for (const WorkStep& step : steps) EXPECT_EQ(step.total, 600);

    // When a step reports done == 256, the callback raises the flag. Entries 0 to 255 hold 128
    // copies of a.exe, so the run measures 128 files and 128000 bytes. Cancelling at 0 measures
    // nothing. This relies on a step being reported with done equal to each value tried.
    for (qint64 cancelAt : {0, 256}) {
        std::atomic<bool> cancel{false};
        // A new lookup for each run, as each separate pass in these tests gets.
        FirmwareLookup fresh(disk);
        const Estimate part = Calculate(list, fresh,
                                        Work(
                                            [&](const WorkStep& step) {
                                                if (step.done == cancelAt) cancel = true;
                                            },
                                            &cancel));
        // A cancel ends the run without an error text.
        EXPECT_TRUE(part.end.cancelled);
        EXPECT_TRUE(part.end.error.isEmpty());
        EXPECT_EQ(part.files, cancelAt / 2) << "what was measured before the cancel, nothing after";
        EXPECT_EQ(part.bytes, cancelAt / 2 * 1000);
    }
}

class DeleteTest : public CalculateTest {
protected:
    // Extra folders that application ticks reach, plus a help folder spelled in upper case on
    // disk; each file gets TempTree's default content.
    DeleteTest() {
        for (const char* path : {"fw/data/system/quickoffice/licenses/AdobeIvalo/l.dat",
                                 "fw/data/system/quickoffice/licenses/AdobeTheodore/l.dat",
                                 "fw/data/system/quickoffice/licenses/AdobeSaga/l.dat",
                                 "fw/data/system/quickoffice/licenses/Quickoffice62Pro/l.dat",
                                 "fw/private/200002c3/q.dat", "fw/system/data/quickoffice/q.dat",
                                 "fw/resource/xhtml/index.htm", "fw/RESOURCE/applicationhelps/h.hlp"}) {
            tree.Write(QString::fromLatin1(path));
        }
    }

    // Builds a tick set in which each named application base is ticked.
    Ticks TicksOf(std::initializer_list<QStringView> applications) {
        Ticks ticks;
        for (QStringView base : applications) ticks.Set(base, true);
        return ticks;
    }
};

TEST_F(DeleteTest, RemovesListedFilesAndTheExtraFoldersOfTickedApplications) {
    // Each case gives the applications ticked, the paths that must be gone and the files that must
    // remain. With only one of Adobe Reader and Quickoffice ticked, system/data/quickoffice stays;
    // only both ticks together remove it.
    const struct {
        std::initializer_list<QStringView> applications;
        std::initializer_list<const char*> gone;
        std::initializer_list<const char*> kept;
    } cases[] = {
        {{},
         {},
         {"data/system/quickoffice/licenses/AdobeIvalo/l.dat", "private/200002c3/q.dat", "resource/xhtml/index.htm"}},
        {{kAdobeReaderBase},
         {"data/system/quickoffice/licenses/AdobeIvalo", "data/system/quickoffice/licenses/AdobeTheodore",
          "data/system/quickoffice/licenses/AdobeSaga"},
         {"data/system/quickoffice/licenses/Quickoffice62Pro/l.dat", "system/data/quickoffice/q.dat"}},
        {{kQuickOfficeBase},
         {"data/system/quickoffice/licenses/Quickoffice62Pro", "private/200002c3"},
         {"data/system/quickoffice/licenses/AdobeSaga/l.dat", "system/data/quickoffice/q.dat"}},
        {{kAdobeReaderBase, kQuickOfficeBase}, {"system/data/quickoffice", "private/200002c3"}, {}},
        {{kHelpBase}, {"resource/xhtml", "RESOURCE/applicationhelps"}, {"private/200002c3/q.dat"}},
    };
    for (const auto& c : cases) {
        TempTree fresh;
        // Each case on its own copy of the fixture.
        for (const QString& file : tree.Files()) fresh.Write(file, tree.Read(file));
        const QString fw = fresh.Path(QStringLiteral("fw"));
        // A new lookup tied to this case's copy.
        FirmwareLookup freshLookup(disk);
        // The listed "A.EXE" removes a.exe, so lookups ignore letter case; b.exe is not listed and
        // stays.
        const DeleteResult result =
            DeleteListed({{fw, QStringLiteral("\\sys\\bin\\A.EXE")}}, fw, TicksOf(c.applications), freshLookup, {});
        EXPECT_TRUE(result.Succeeded());
        EXPECT_FALSE(fresh.Exists(QStringLiteral("fw/sys/bin/a.exe")));
        EXPECT_TRUE(fresh.IsFile(QStringLiteral("fw/sys/bin/b.exe")));
        for (const char* gone : c.gone)
            EXPECT_FALSE(fresh.Exists(QStringLiteral("fw/") + QString::fromLatin1(gone))) << gone;
        for (const char* kept : c.kept)
            EXPECT_TRUE(fresh.IsFile(QStringLiteral("fw/") + QString::fromLatin1(kept))) << kept;
    }
}

TEST_F(DeleteTest, ProgressReachesItsEndOnlyAfterTheExtraFoldersAndTheEmptyFolderPass) {
    // Files() copies only files, so this empty folder has to be made again in each copy below.
    tree.MakeDir(QStringLiteral("fw/empty/deeper"));
    for (bool emptyFolders : {false, true}) {
        TempTree fresh;
        for (const QString& file : tree.Files()) fresh.Write(file, tree.Read(file));
        fresh.MakeDir(QStringLiteral("fw/empty/deeper"));
        const QString fw = fresh.Path(QStringLiteral("fw"));
        QStringList log;
        std::vector<WorkStep> steps;
        // Every removal goes into the log that the progress steps share.
        test::FaultyFileSystem logging(disk);
        // RemoveFile and RemoveTree both log as "rm" and RemoveDirectory as "rmdir", interleaved
        // with the steps in the order of the calls.
        logging.Watch([&log](test::FsCall call, const QString& path) {
            if (call == test::FsCall::RemoveFile || call == test::FsCall::RemoveTree)
                log.append(QStringLiteral("rm ") + path);
            if (call == test::FsCall::RemoveDirectory) log.append(QStringLiteral("rmdir ") + path);
        });
        FirmwareLookup logged(logging);
        const Work work([&](const WorkStep& step) {
            steps.push_back(step);
            log.append(QStringLiteral("step %1/%2").arg(step.done).arg(step.total));
        });
        // The designated initialiser sets removeEmptyFolders and leaves every other option at its
        // default.
        const DeleteResult result =
            DeleteListed({{fw, QStringLiteral("\\sys\\bin\\a.exe")}, {fw, QStringLiteral("\\sys\\bin\\b.exe")}}, fw,
                         TicksOf({kHelpBase}), logged, {.removeEmptyFolders = emptyFolders}, work);
        EXPECT_TRUE(result.Succeeded()) << emptyFolders;
        ASSERT_FALSE(steps.empty());
        // The last thing that happens is the step that says "all done"; no
        // earlier step says so, and none goes past its total.
        EXPECT_TRUE(log.last().startsWith(QStringLiteral("step"))) << log.join(u'\n').toStdString();
        // The final step has done equal to total; every earlier step stays below it, and done
        // never falls.
        EXPECT_EQ(steps.back().done, steps.back().total);
        for (size_t i = 0; i + 1 < steps.size(); ++i) {
            EXPECT_LT(steps[i].done, steps[i].total) << log.join(u'\n').toStdString();
            EXPECT_LE(steps[i].done, steps[i + 1].done);
        }
        // The help folder is removed under its on-disk spelling RESOURCE, joined to fw with a
        // forward slash.
        EXPECT_TRUE(log.contains(QStringLiteral("rm ") + fw + QStringLiteral("/RESOURCE/applicationhelps")));
        if (emptyFolders) {
            EXPECT_FALSE(fresh.Exists(QStringLiteral("fw/empty")));
            // Two files, two extra folders, and the folders the pass walked.
            EXPECT_GT(steps.back().total, 4);
        } else {
            // Without the empty-folder pass the total is exactly 4: a.exe, b.exe, resource/xhtml
            // and RESOURCE/applicationhelps.
            EXPECT_EQ(steps.back().total, 4);
        }
    }
}

TEST_F(DeleteTest, ASecondDeleteIsNoFailureAndFoldersStay) {
    // A file, a folder and a missing path; only the file is removed.
    const auto list = Entries({u"\\sys\\bin\\a.exe", u"\\sys\\bin", u"\\nothing\\here.txt"});
    const Ticks ticks = TicksOf({kAdobeReaderBase, kQuickOfficeBase, kHelpBase});
    DeleteResult first = DeleteListed(list, firmware, ticks, lookup, {});
    EXPECT_TRUE(first.Succeeded());
    // One listed file, six extra folders for the Adobe Reader and Quickoffice ticks, and two help
    // folders.
    EXPECT_EQ(first.removed.size(), 1 + 6 + 2);
    EXPECT_TRUE(tree.IsFile(QStringLiteral("fw/sys/bin/b.exe")));  // the listed folder is left alone

    FirmwareLookup again(disk);
    // Everything is already gone, so nothing is removed, and paths that are absent do not count as
    // failures.
    const DeleteResult second = DeleteListed(list, firmware, ticks, again, {});
    EXPECT_TRUE(second.Succeeded());
    EXPECT_TRUE(second.removed.isEmpty());
}

TEST_F(DeleteTest, TellsWhichExistingFilesStayed) {
    // As a read-only folder would for a user.
    test::FaultyFileSystem stubborn(disk);
    // Removing a path matched by "a.exe" fails with permission_denied, while b.exe is removed
    // normally.
    stubborn.Fail(test::FsCall::RemoveFile, QStringLiteral("a.exe"), std::errc::permission_denied);
    FirmwareLookup stubbornLookup(stubborn);
    const DeleteResult result =
        DeleteListed(Entries({u"\\sys\\bin\\a.exe", u"\\sys\\bin\\b.exe"}), firmware, {}, stubbornLookup, {});
    EXPECT_FALSE(result.Succeeded());
    ASSERT_EQ(result.failed.size(), 1);
    // The failure names the file with forward slashes, followed by the system's wording for the
    // error.
    EXPECT_EQ(result.failed[0].Text(), firmware + QStringLiteral("/sys/bin/a.exe: Permission denied"));
    EXPECT_EQ(result.removed, QStringList{firmware + QStringLiteral("/sys/bin/b.exe")});
    // The message gives the count on its first line, then each failure.
    EXPECT_EQ(NotDeletedMessage(HeldTexts(), result), QStringLiteral("Some files could not be deleted: 1\n") +
                                                          firmware +
                                                          QStringLiteral("/sys/bin/a.exe: Permission denied"));
}

TEST_F(DeleteTest, ActsOnThePathTheListShows) {
    // "fw" + "sys\bin\a.exe" is "fwsys\bin\a.exe", beside the firmware: it
    // leads out, and so does an empty language line ("fw" + ".r01"). A
    // separator after a file name names no file.
    tree.Write(QStringLiteral("fwsys/bin/a.exe"));
    tree.Write(QStringLiteral("fw/.r01"));
    const std::vector<ListEntry> list = Entries({u"sys\\bin\\a.exe", u".r01", u"\\sys\\bin\\a.exe\\"});
    const Estimate estimate = Calculate(list, lookup);
    // None of the three entries is measured.
    EXPECT_EQ(estimate.files, 0);
    EXPECT_EQ(estimate.bytes, 0);

    const DeleteResult result = DeleteListed(list, firmware, {}, lookup, {});
    // The two lines that lead out are reported as left alone, spelled exactly as joined; the
    // trailing-separator line is neither removed nor listed there.
    EXPECT_EQ(result.leftAlone,
              (QStringList{firmware + QStringLiteral("sys\\bin\\a.exe"), firmware + QStringLiteral(".r01")}));
    EXPECT_TRUE(result.removed.isEmpty());
    for (const char* kept : {"fwsys/bin/a.exe", "fw/.r01", "fw/sys/bin/a.exe"})
        EXPECT_TRUE(tree.IsFile(QString::fromLatin1(kept))) << kept;
}

TEST_F(DeleteTest, NeverTouchesAnythingOutsideTheFirmware) {
    tree.Write(QStringLiteral("elsewhere/keep/x.dat"));
    // A folder link to elsewhere, a file link to outside.bin, and, inside the otherwise empty
    // fw/data/empty, a link to elsewhere/keep.
    ASSERT_TRUE(QFile::link(tree.Path(QStringLiteral("elsewhere")), tree.Path(QStringLiteral("fw/private/link"))));
    ASSERT_TRUE(QFile::link(tree.Path(QStringLiteral("outside.bin")), tree.Path(QStringLiteral("fw/sys/bin/out.lnk"))));
    tree.MakeDir(QStringLiteral("fw/data/empty"));
    ASSERT_TRUE(
        QFile::link(tree.Path(QStringLiteral("elsewhere/keep")), tree.Path(QStringLiteral("fw/data/empty/keeplink"))));
    const DeleteResult result = DeleteListed(Entries({u"\\..\\outside.bin", u"\\sys\\..\\..\\outside.bin",
                                                      u"\\private\\link\\keep\\x.dat", u"\\sys\\bin\\out.lnk"}),
                                             firmware, {}, lookup, {.removeEmptyFolders = true});
    // All four entries are left alone: two climb out with "..", one passes through a folder link,
    // and one names a file link.
    EXPECT_EQ(result.leftAlone.size(), 4);
    // Leaving entries alone is not a failure.
    EXPECT_TRUE(result.Succeeded());
    EXPECT_TRUE(tree.IsFile(QStringLiteral("outside.bin")));
    EXPECT_TRUE(tree.IsFile(QStringLiteral("elsewhere/keep/x.dat")));
    // Links are content for empty-folder removal, never a way down.
    EXPECT_TRUE(tree.Exists(QStringLiteral("fw/data/empty/keeplink")));
}

TEST(RemoveEmptyFoldersTest, RemovesEmptySubtreesDeepestFirstAndKeepsDotFiles) {
    TempTree tree;
    // a/b/c and a/d are empty chains; keep holds a file; dotted/inner holds only a dot file;
    // .dotdir is dot-named.
    tree.MakeDir(QStringLiteral("fw/a/b/c"));
    tree.MakeDir(QStringLiteral("fw/a/d"));
    tree.Write(QStringLiteral("fw/keep/file.txt"));
    tree.Write(QStringLiteral("fw/dotted/inner/.hidden"));
    tree.MakeDir(QStringLiteral("fw/dotted/empty"));
    tree.MakeDir(QStringLiteral("fw/.dotdir/empty"));
    RealFileSystem disk;
    QStringList removed;
    QStringList unreadable;
    const QString root = tree.Path(QStringLiteral("fw"));
    // false here means the root itself remains.
    EXPECT_FALSE(RemoveEmptyFolders(disk, root, removed, unreadable));
    EXPECT_TRUE(unreadable.isEmpty());
    // Each folder follows its subfolders, so a/b/c precedes a/b, and both a/b and a/d precede a.
    EXPECT_EQ(removed, (QStringList{root + QStringLiteral("/a/b/c"), root + QStringLiteral("/a/b"),
                                    root + QStringLiteral("/a/d"), root + QStringLiteral("/a"),
                                    root + QStringLiteral("/dotted/empty")}));
    EXPECT_TRUE(tree.Exists(QStringLiteral("fw/dotted/inner/.hidden")));
    EXPECT_TRUE(tree.Exists(QStringLiteral("fw/.dotdir/empty")));  // dot-named: not visited
    EXPECT_TRUE(tree.IsFile(QStringLiteral("fw/keep/file.txt")));

    TempTree bare;
    bare.MakeDir(QStringLiteral("fw/x/y"));
    QStringList all;
    // true when the starting folder itself is removed, here after x/y and x.
    EXPECT_TRUE(RemoveEmptyFolders(disk, bare.Path(QStringLiteral("fw")), all, unreadable));
    EXPECT_FALSE(bare.Exists(QStringLiteral("fw")));  // the starting folder goes too
}

TEST_F(DeleteTest, ADryRunReportsTheSameAndChangesNothing) {
    tree.MakeDir(QStringLiteral("fw/empty/deeper"));
    const auto list = Entries({u"\\sys\\bin\\a.exe", u"\\sys\\bin\\b.exe"});
    const Ticks ticks = TicksOf({kHelpBase});
    const QStringList before = tree.Files();

    // DryRunFileSystem wraps disk so that nothing on disk changes, yet the plan must still match
    // the real run below.
    DryRunFileSystem dry(disk);
    FirmwareLookup dryLookup(dry);
    const DeleteResult planned = DeleteListed(list, firmware, ticks, dryLookup, {.removeEmptyFolders = true});
    EXPECT_EQ(tree.Files(), before);
    EXPECT_TRUE(tree.Exists(QStringLiteral("fw/empty/deeper")));

    const DeleteResult done = DeleteListed(list, firmware, ticks, lookup, {.removeEmptyFolders = true});
    EXPECT_EQ(planned.removed, done.removed);
    // sys/bin holds only a.exe and b.exe, so the empty-folder pass sees it empty only after both
    // are gone; the dry run must count its own planned removals to list it too.
    EXPECT_TRUE(done.removed.contains(firmware + QStringLiteral("/sys/bin")));  // emptied by the delete itself
    EXPECT_FALSE(tree.Exists(QStringLiteral("fw/empty")));
}

}  // namespace
}  // namespace vestrane

namespace vestrane {
namespace {

TEST(RefusalTest, CommandsNeedAFirmwareFolderAndDeleteAList) {
    // An empty firmware path is refused; a nonempty one passes.
    EXPECT_EQ(FirmwareRefusal(QString()), Refusal::NoFirmwarePath);
    EXPECT_EQ(FirmwareRefusal(QStringLiteral("/fw")), Refusal::None);
    // With an empty list and no path, the empty list is reported first.
    EXPECT_EQ(DeleteRefusal(true, QString()), Refusal::EmptyDeletionList);
    EXPECT_EQ(DeleteRefusal(false, QString()), Refusal::NoFirmwarePath);
    EXPECT_EQ(DeleteRefusal(false, QStringLiteral("/fw")), Refusal::None);
}

}  // namespace
}  // namespace vestrane

namespace vestrane {
namespace {

// Builds the expected text: the path, ": ", and the platform's message for permission_denied
// decoded as local 8-bit, the same wording the file-system errors carry.
QString Denied(const QString& path) {
    return path + QStringLiteral(": ") +
           QString::fromLocal8Bit(std::make_error_code(std::errc::permission_denied).message());
}

TEST_F(CalculateTest, SaysWhichFoldersCouldNotBeReadAndCountsNothingFromThem) {
    // c.dat, 7 bytes, sits in data, a folder whose listing works.
    tree.Write(QStringLiteral("fw/data/c.dat"), QByteArray(7, 'c'));
    const QString bin = firmware + QStringLiteral("/sys/bin");
    // Listing refused, as for an ordinary user on a folder of mode 311: the
    // exact spelling still reaches a.exe, the other spelling cannot be told.
    test::FaultyFileSystem listless(disk);
    // Only listing sys/bin fails; opening a path by its exact name still works.
    listless.Fail(test::FsCall::List, bin, std::errc::permission_denied);
    FirmwareLookup listlessLookup(listless);
    const Estimate estimate =
        Calculate(Entries({u"\\sys\\bin\\a.exe", u"\\sys\\bin\\B.EXE", u"\\sys\\bin\\gone.exe", u"\\data\\c.dat"}),
                  listlessLookup);
    // a.exe by its exact spelling (1000) plus c.dat (7) gives 1007 in 2 files. B.EXE would need
    // the listing to match b.exe, and gone.exe is absent.
    EXPECT_EQ(estimate.bytes, 1007);
    EXPECT_EQ(estimate.files, 2);
    // The refused folder is named once, however many entries run into it.
    EXPECT_EQ(estimate.unreadable, QStringList{Denied(bin)});
    EXPECT_FALSE(estimate.Complete());

    // With a working lookup, a name that differs in case and a missing path still leave the
    // estimate complete; only unreadable folders make it incomplete.
    const Estimate whole = Calculate(Entries({u"\\sys\\bin\\B.EXE", u"\\nothing\\here"}), lookup);
    EXPECT_TRUE(whole.Complete());
}

TEST_F(DeleteTest, CountsWhatItCouldNotExamineAndNamesTheFolder) {
    const QString bin = firmware + QStringLiteral("/sys/bin");
    test::FaultyFileSystem locked(disk);
    // Unlike the refused listing above, here even the exact spelling a.exe is not reached.
    locked.Lock(bin);
    FirmwareLookup lockedLookup(locked);
    const DeleteResult result =
        DeleteListed(Entries({u"\\sys\\bin\\a.exe", u"\\SYS\\BIN\\b.exe", u"\\private\\200002c3\\q.dat"}), firmware,
                     TicksOf({kHelpBase}), lockedLookup, {.removeEmptyFolders = true});
    EXPECT_FALSE(result.Succeeded());
    // Each entry that could not be examined keeps its list spelling and carries the folder's
    // error.
    EXPECT_EQ(result.unexamined, (QList<PathFailure>{{firmware + QStringLiteral("\\sys\\bin\\a.exe"), Denied(bin)},
                                                     {firmware + QStringLiteral("\\SYS\\BIN\\b.exe"), Denied(bin)}}));
    EXPECT_EQ(result.unreadable, QStringList{Denied(bin)});
    // The two unexamined entries count as not deleted.
    EXPECT_EQ(result.NotDeleted(), 2);
    EXPECT_TRUE(tree.IsFile(QStringLiteral("fw/sys/bin/a.exe")));
    EXPECT_FALSE(tree.Exists(QStringLiteral("fw/private/200002c3/q.dat")));
    EXPECT_FALSE(tree.Exists(QStringLiteral("fw/resource/xhtml")));
    // fw/sys stays because it holds sys/bin, which could not be read, even with the empty-folder
    // pass on.
    EXPECT_TRUE(tree.Exists(QStringLiteral("fw/sys")));  // holds what could not be read
    // The message gives the count and names the locked folder once, not once per file.
    EXPECT_EQ(NotDeletedMessage(HeldTexts(), result),
              QStringLiteral("Some files could not be deleted: 2\n") + Denied(bin));
}

TEST(RemoveEmptyFoldersTest, AFolderThatCannotBeListedStaysWithItsParents) {
    TempTree tree;
    tree.MakeDir(QStringLiteral("fw/a/locked/inner"));
    tree.MakeDir(QStringLiteral("fw/b/c"));
    const QString root = tree.Path(QStringLiteral("fw"));
    test::FaultyFileSystem fs;
    // Listing a/locked fails, so neither it nor a nor the root can be judged empty.
    fs.Fail(test::FsCall::List, QStringLiteral("a/locked"), std::errc::permission_denied);
    QStringList removed;
    QStringList unreadable;
    EXPECT_FALSE(RemoveEmptyFolders(fs, root, removed, unreadable));
    // Only the b branch, fully listed and empty, is removed.
    EXPECT_EQ(removed, (QStringList{root + QStringLiteral("/b/c"), root + QStringLiteral("/b")}));
    EXPECT_EQ(unreadable, QStringList{Denied(root + QStringLiteral("/a/locked"))});
    EXPECT_TRUE(tree.Exists(QStringLiteral("fw/a/locked/inner")));

    // Cut short: the entries read so far are not the whole folder.
    test::FaultyFileSystem cut;
    // The listing of fw/b stops after 0 entries while b now holds d and keep.txt; a listing short
    // of the folder's content counts as unreadable, and nothing is removed.
    cut.CutListing(QStringLiteral("fw/b"), 0);
    tree.MakeDir(QStringLiteral("fw/b/d"));
    tree.Write(QStringLiteral("fw/b/keep.txt"));
    removed.clear();
    unreadable.clear();
    EXPECT_FALSE(RemoveEmptyFolders(cut, root + QStringLiteral("/b"), removed, unreadable));
    EXPECT_TRUE(removed.isEmpty());
    EXPECT_EQ(unreadable.size(), 1);
}

TEST_F(DeleteTest, AnEmptyDeletionListIsRefusedAndNothingIsRemoved) {
    const QStringList before = tree.Files();
    // Even with every tick and the empty-folder pass on, an empty list is refused before any
    // removal.
    const DeleteResult result = DeleteListed({}, firmware, TicksOf({kAdobeReaderBase, kQuickOfficeBase, kHelpBase}),
                                             lookup, {.removeEmptyFolders = true});
    EXPECT_EQ(result.refusal, Refusal::EmptyDeletionList);
    EXPECT_FALSE(result.Succeeded());
    EXPECT_TRUE(result.removed.isEmpty());
    // The tree's files are exactly what they were before the call.
    EXPECT_EQ(tree.Files(), before);
}

}  // namespace
}  // namespace vestrane
