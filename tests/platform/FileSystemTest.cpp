// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/FileSystem.h"
#include "support/OrdinaryUser.h"
#include "support/TempTree.h"

#include <QFile>
#include <QStringList>

#include <sys/stat.h>

#include <gtest/gtest.h>

namespace vestrane {
namespace {

using test::TempTree;
using namespace Qt::StringLiterals;

// Turns a std::errc into the system's message for it, decoded from the local 8-bit encoding, so
// expected failure texts match whatever language the C library answers in.
QString Reason(std::errc reason) { return QString::fromLocal8Bit(std::make_error_code(reason).message()); }

// Each RealFileSystem call must let IsMissing tell "nothing there" apart from any other failure,
// and Stat must report a missing entry as a type rather than as an error.
TEST(RealFileSystemTest, TellsMissingFromEveryOtherFailure) {
    TempTree tree;
    tree.Write(QStringLiteral("dir/file.bin"), "12345");
    tree.Write(QStringLiteral("full/x"));
    ASSERT_TRUE(QFile::link(tree.Path(QStringLiteral("nowhere")), tree.Path(QStringLiteral("dangling"))));
    RealFileSystem disk;
    // Starting from a set error means a call that forgot to clear it would fail the checks below.
    std::error_code error = std::make_error_code(std::errc::io_error);  // every call sets or clears it

    const struct {
        const char* path;
        EntryType type;
        qint64 size;
    } stats[] = {
        {"dir/file.bin", EntryType::File, 5},          {"dir", EntryType::Directory, 0},
        {"dangling", EntryType::Symlink, 0},           {"no-such", EntryType::Missing, 0},
        {"dir/file.bin/below", EntryType::Missing, 0},  // ENOTDIR is missing too
    };
    for (const auto& c : stats) {
        // Reset before every Stat so that a clear error afterwards proves this call cleared it.
        error = std::make_error_code(std::errc::io_error);
        // The dangling link comes back as Symlink, so Stat does not follow links.
        const EntryInfo info = disk.Stat(tree.Path(QString::fromLatin1(c.path)), error);
        EXPECT_EQ(info.type, c.type) << c.path;
        EXPECT_EQ(info.size, c.size) << c.path;
        // Missing is an answer, not a failure: error stays clear for "no-such" and for the path
        // below a file.
        EXPECT_FALSE(error) << c.path << ": " << error.message();
    }

    std::vector<DirEntry> entries;
    EXPECT_FALSE(disk.List(tree.Path(QStringLiteral("no-such")), entries, error));
    EXPECT_TRUE(IsMissing(error));
    // Listing a regular file fails the same way as listing a name that does not exist.
    EXPECT_FALSE(disk.List(tree.Path(QStringLiteral("dir/file.bin")), entries, error));
    EXPECT_TRUE(IsMissing(error));  // not a folder: no folder of that name
    EXPECT_TRUE(disk.List(tree.Path(QStringLiteral("dir")), entries, error));
    EXPECT_FALSE(error);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, QStringLiteral("file.bin"));

    EXPECT_FALSE(disk.RemoveFile(tree.Path(QStringLiteral("no-such")), error));
    EXPECT_TRUE(IsMissing(error));
    // Something is there, so the failure is an error that IsMissing rejects.
    EXPECT_FALSE(disk.RemoveFile(tree.Path(QStringLiteral("dir")), error));
    EXPECT_TRUE(error && !IsMissing(error));
    // RemoveDirectory removes only empty folders, and "full" still holds "x".
    EXPECT_FALSE(disk.RemoveDirectory(tree.Path(QStringLiteral("full")), error));
    EXPECT_EQ(error, std::errc::directory_not_empty);
    // A false return means nothing was removed; the clear error that follows means nothing went
    // wrong.
    EXPECT_FALSE(disk.RemoveTree(tree.Path(QStringLiteral("no-such")), error));
    EXPECT_FALSE(error);  // nothing there is no failure
    EXPECT_TRUE(disk.RemoveTree(tree.Path(QStringLiteral("full")), error));
    EXPECT_FALSE(error);

    // A file in the middle of the path stops MakePath with an error.
    EXPECT_FALSE(disk.MakePath(tree.Path(QStringLiteral("dir/file.bin/sub")), error));
    EXPECT_TRUE(error);
    EXPECT_TRUE(disk.MakePath(tree.Path(QStringLiteral("made/a/b")), error));
    EXPECT_FALSE(error);

    EXPECT_FALSE(disk.CopyFile(tree.Path(QStringLiteral("no-such")), tree.Path(QStringLiteral("copy")), error));
    EXPECT_TRUE(IsMissing(error));
    EXPECT_FALSE(tree.Exists(QStringLiteral("copy")));
    EXPECT_TRUE(disk.CopyFile(tree.Path(QStringLiteral("dir/file.bin")), tree.Path(QStringLiteral("copy")), error));
    EXPECT_EQ(tree.Read(QStringLiteral("copy")), QByteArray("12345"));

    // A link whose target does not exist has no canonical path, yet that is no error.
    EXPECT_TRUE(disk.CanonicalPath(tree.Path(QStringLiteral("dangling")), error).isEmpty());
    EXPECT_FALSE(error);
    // "." components resolve away, so both spellings give the same canonical path.
    EXPECT_EQ(disk.CanonicalPath(tree.Path(QStringLiteral("dir/./file.bin")), error),
              disk.CanonicalPath(tree.Path(QStringLiteral("dir/file.bin")), error));

    // FailureText is the path, then ": ", then the system message for the error.
    EXPECT_EQ(FailureText(QStringLiteral("/fw/a.r01"), std::make_error_code(std::errc::permission_denied)),
              QStringLiteral("/fw/a.r01: ") + Reason(std::errc::permission_denied));
}

TEST(RealFileSystemTest, AFolderThatCannotBeReadIsAnErrorNeverMissing) {
    TempTree tree;
    tree.Write(QStringLiteral("listless/inside.bin"), "abc");
    tree.Write(QStringLiteral("sealed/inside.bin"));
    // Others may pass the tree; "listless" lets them in but not list it,
    // "sealed" lets them do neither.
    ASSERT_EQ(::chmod(QFile::encodeName(tree.Root()).constData(), 0755), 0);
    // Mode 0311 gives the owner write and search, and everyone else search only, so the exact
    // names inside can be reached but not listed.
    ASSERT_EQ(::chmod(QFile::encodeName(tree.Path(QStringLiteral("listless"))).constData(), 0311), 0);
    // Mode 0 allows neither listing nor entering.
    ASSERT_EQ(::chmod(QFile::encodeName(tree.Path(QStringLiteral("sealed"))).constData(), 0), 0);
    const QString listless = tree.Path(QStringLiteral("listless"));
    const QString sealed = tree.Path(QStringLiteral("sealed"));

    // AsOrdinaryUser returns the number of the first failing check, or 0 when every check passed.
    const int failed = test::AsOrdinaryUser([&] {
        RealFileSystem disk;
        std::error_code error;
        std::vector<DirEntry> entries;
        // An unlistable folder must fail with permission_denied, never read as empty or missing.
        if (disk.List(listless, entries, error) || error != std::errc::permission_denied) return 1;
        // The search bit still lets the exact name through: the size is 3, from "abc".
        if (disk.Stat(listless + QStringLiteral("/inside.bin"), error).size != 3 || error) return 2;
        // The type alone reads Missing here, so callers must look at error to tell denial from
        // absence.
        if (disk.Stat(sealed + QStringLiteral("/inside.bin"), error).type != EntryType::Missing ||
            error != std::errc::permission_denied)
            return 3;
        if (!disk.CanonicalPath(sealed + QStringLiteral("/inside.bin"), error).isEmpty() ||
            error != std::errc::permission_denied)
            return 4;
        // The file's removal is refused with an error that IsMissing does not accept.
        if (disk.RemoveFile(sealed + QStringLiteral("/inside.bin"), error) || IsMissing(error)) return 5;
        return 0;
    });
    ::chmod(QFile::encodeName(listless).constData(), 0755);
    ::chmod(QFile::encodeName(sealed).constData(), 0755);
    EXPECT_EQ(failed, 0) << "check " << failed << " failed";
}

// DryRunFileSystem answers as if recorded removals had happened, leaves the disk alone, and
// refuses anything that would create.
TEST(RealFileSystemTest, ADryRunRecordsRemovalsAndRefusesWrites) {
    TempTree tree;
    tree.Write(QStringLiteral("a/b.bin"));
    RealFileSystem disk;
    DryRunFileSystem dry(disk);
    std::error_code error;
    EXPECT_TRUE(dry.RemoveFile(tree.Path(QStringLiteral("a/b.bin")), error));
    // After the recorded removal, Stat through the dry run answers Missing with no error, though
    // the file is still on disk.
    EXPECT_EQ(dry.Stat(tree.Path(QStringLiteral("a/b.bin")), error).type, EntryType::Missing);
    EXPECT_FALSE(error);
    EXPECT_TRUE(dry.RemoveDirectory(tree.Path(QStringLiteral("a")), error));
    // Once "a" is recorded removed, the file below it is missing too.
    EXPECT_FALSE(dry.RemoveFile(tree.Path(QStringLiteral("a/b.bin")), error));
    EXPECT_TRUE(IsMissing(error));
    // Creation is refused with read_only_file_system rather than faked.
    EXPECT_FALSE(dry.MakePath(tree.Path(QStringLiteral("new")), error));
    EXPECT_EQ(error, std::errc::read_only_file_system);
    // The real tree is untouched by every dry-run call.
    EXPECT_TRUE(tree.IsFile(QStringLiteral("a/b.bin")));
    EXPECT_FALSE(tree.Exists(QStringLiteral("new")));
}

TEST(RealFileSystemTest, SortedListingComparesUpperCasedCodeUnits) {
    // Upper-cased, "_" (0x5F) comes after the letters and "ab" before "a_b";
    // Cyrillic "Ё" (0x401) before "Я" (0x42F), though "ё" (0x451) lies after
    // "я" (0x44F). Names that differ only in case keep one order too.
    TempTree tree;
    for (const QString& name : {QStringLiteral("b"), QStringLiteral("_x"), QStringLiteral("a_b"), QStringLiteral("яма"),
                                QStringLiteral("ab"), QStringLiteral("ёж"), QStringLiteral("A"), QStringLiteral("AB")})
        tree.Write(name);
    RealFileSystem disk;
    QStringList names;
    std::error_code error;
    // SortedListing lists through the given file system and reports failure through error.
    for (const DirEntry& entry : SortedListing(disk, tree.Root(), error)) names.append(entry.name);
    EXPECT_FALSE(error);
    // "AB" and "ab" are equal once upper-cased; the tie ends with "AB" first.
    EXPECT_EQ(names,
              (QStringList{QStringLiteral("A"), QStringLiteral("AB"), QStringLiteral("ab"), QStringLiteral("a_b"),
                           QStringLiteral("b"), QStringLiteral("_x"), QStringLiteral("ёж"), QStringLiteral("яма")}));
}

// DeleteSilently removes a whole tree, links included, without following them into their targets.
TEST(RealFileSystemTest, DeleteSilentlyRemovesTreesButNotWhatLinksPointTo) {
    TempTree tree;
    tree.Write(QStringLiteral("keep/precious.txt"));
    tree.Write(QStringLiteral("temp/a/b/c.txt"));
    ASSERT_TRUE(QFile::link(tree.Path(QStringLiteral("keep")), tree.Path(QStringLiteral("temp/a/link"))));
    EXPECT_TRUE(DeleteSilently(tree.Path(QStringLiteral("temp"))));
    EXPECT_FALSE(tree.Exists(QStringLiteral("temp")));
    EXPECT_TRUE(tree.IsFile(QStringLiteral("keep/precious.txt")));

    ASSERT_TRUE(QFile::link(tree.Path(QStringLiteral("keep")), tree.Path(QStringLiteral("alias"))));
    // Deleting a link removes the link only; the folder it names keeps its file.
    EXPECT_TRUE(DeleteSilently(tree.Path(QStringLiteral("alias"))));
    EXPECT_TRUE(tree.IsFile(QStringLiteral("keep/precious.txt")));

    // Nothing to delete gives false.
    EXPECT_FALSE(DeleteSilently(tree.Path(QStringLiteral("never-was"))));
}

// Settings, language and list files are read whole: only regular files,
// and only up to a limit. A named pipe must not hang the reader, a link to
// /dev/zero must not fill the memory.
TEST(ReadRegularFileTest, ReadsRegularFilesUpToTheLimitAndNothingElse) {
    TempTree tree;
    tree.Write(u"small"_s, "0123456789");
    // At 11 bytes this file is one over the limit of 10, while "small" at exactly 10 is accepted,
    // so the limit is inclusive.
    tree.Write(u"large"_s, QByteArray(11, 'x'));
    tree.MakeDir(u"folder"_s);
    // Opening a pipe to read would block until a writer came, so ReadRegularFile must reject it by
    // its type.
    ASSERT_EQ(::mkfifo(QFile::encodeName(tree.Path(u"pipe"_s)).constData(), 0644), 0);
    // The link is followed, so it is reported as the character device it leads to.
    ASSERT_TRUE(QFile::link(u"/dev/zero"_s, tree.Path(u"zeros"_s)));
    ASSERT_TRUE(QFile::link(tree.Path(u"small"_s), tree.Path(u"link"_s)));
    const struct {
        const char* name;
        ReadProblem problem;
        const char* reason;
    } cases[] = {
        {"small", ReadProblem::None, ""},
        {"link", ReadProblem::None, ""},
        {"large", ReadProblem::TooLarge, "larger than"},
        {"folder", ReadProblem::NotRegular, "a folder"},
        {"pipe", ReadProblem::NotRegular, "a named pipe"},
        {"zeros", ReadProblem::NotRegular, "a character device"},
        {"absent", ReadProblem::Missing, "No such file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starting from "stale" shows that every refusal empties bytes and every success replaces
        // them.
        QByteArray bytes("stale");
        QString reason;
        EXPECT_EQ(ReadRegularFile(tree.Path(QString::fromLatin1(c.name)), 10, bytes, reason), c.problem);
        // The empty reason is contained in any text, so success cases pass this check whatever
        // reason holds.
        EXPECT_TRUE(reason.contains(QString::fromLatin1(c.reason))) << reason.toStdString();
        EXPECT_EQ(bytes, c.problem == ReadProblem::None ? QByteArray("0123456789") : QByteArray());
    }
}

}  // namespace
}  // namespace vestrane
