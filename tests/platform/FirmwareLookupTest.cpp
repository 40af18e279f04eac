#include "platform/FileSystem.h"
#include "platform/FirmwareLookup.h"
#include "platform/PathText.h"
#include "platform/Process.h"
#include "support/TempTree.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace vestrane {
namespace {

using test::TempTree;

/// Counts listings and stats, to show the cache at work.
class CountingFileSystem : public FileSystemDecorator {
public:
    using FileSystemDecorator::FileSystemDecorator;
    EntryInfo Stat(const QString& path) override { ++stats; return inner_.Stat(path); }
    bool List(const QString& folder, std::vector<DirEntry>& entries) override {
        ++lists;
        return inner_.List(folder, entries);
    }
    int stats = 0;
    int lists = 0;
};

class FirmwareLookupTest : public ::testing::Test {
protected:
    FirmwareLookupTest() {
        tree.Write(QStringLiteral("fw/Resource/xhtml/index.htm"));
        tree.Write(QStringLiteral("fw/resource/avkon.r01"));
        tree.Write(QStringLiteral("fw/SYS/bin/calc.exe"));
        tree.MakeDir(QStringLiteral("fw/private/10003a3f/apps"));
        tree.Write(QStringLiteral("outside/secret.txt"));
        firmware = tree.Path(QStringLiteral("fw"));
    }

    TempTree tree;
    RealFileSystem disk;
    QString firmware;
};

TEST_F(FirmwareLookupTest, MatchesEveryComponentWithoutRegardToCase) {
    FirmwareLookup lookup(disk);
    struct Case {
        const char16_t* line;
        EntryType type;
        const char16_t* onDisk;  // relative to fw
    };
    const Case cases[] = {
        {u"\\sys\\bin\\calc.exe", EntryType::File, u"SYS/bin/calc.exe"},
        {u"\\SYS\\BIN\\CALC.EXE", EntryType::File, u"SYS/bin/calc.exe"},
        // Two spellings of one folder, as an image from a case-blind file
        // system leaves them: each path is found in the folder that holds it.
        {u"\\resource\\avkon.r01", EntryType::File, u"resource/avkon.r01"},
        {u"\\RESOURCE\\avkon.r01", EntryType::File, u"resource/avkon.r01"},
        {u"\\resource\\xhtml\\index.htm", EntryType::File, u"Resource/xhtml/index.htm"},
        {u"\\Private\\10003A3F\\apps", EntryType::Directory, u"private/10003a3f/apps"},
        {u"\\sys\\bin\\missing.exe", EntryType::Missing, u"SYS/bin/missing.exe"},
        {u"\\sys\\bin\\calc.exe\\below", EntryType::Missing, u"SYS/bin/calc.exe/below"},
        {u"", EntryType::Directory, u""},
        {u"\\sys\\.\\bin\\..\\bin\\calc.exe", EntryType::File, u"SYS/bin/calc.exe"},
    };
    for (const Case& c : cases) {
        const QString line = QString::fromUtf16(c.line);
        const auto resolved = lookup.Resolve(firmware, line);
        ASSERT_TRUE(resolved.has_value()) << line.toStdString();
        EXPECT_EQ(resolved->type, c.type) << line.toStdString();
        const QString expected = QString::fromUtf16(c.onDisk);
        EXPECT_EQ(resolved->path, expected.isEmpty() ? firmware : firmware + u'/' + expected) << line.toStdString();
    }
}

TEST_F(FirmwareLookupTest, ExactSpellingWinsWhenBothExist) {
    tree.Write(QStringLiteral("fw/data/Notes.txt"), "upper");
    tree.Write(QStringLiteral("fw/data/notes.txt"), "lower");
    FirmwareLookup lookup(disk);
    EXPECT_EQ(lookup.Resolve(firmware, QStringLiteral("\\data\\notes.txt"))->path, firmware + QStringLiteral("/data/notes.txt"));
    EXPECT_EQ(lookup.Resolve(firmware, QStringLiteral("\\data\\Notes.txt"))->path, firmware + QStringLiteral("/data/Notes.txt"));
}

TEST_F(FirmwareLookupTest, PresentMeansAnExistingRegularFile) {
    FirmwareLookup lookup(disk);
    EXPECT_TRUE(lookup.IsPresent(firmware, QStringLiteral("\\sys\\bin\\calc.exe")));
    EXPECT_FALSE(lookup.IsPresent(firmware, QStringLiteral("\\sys\\bin")));  // a folder
    EXPECT_FALSE(lookup.IsPresent(firmware, QStringLiteral("")));           // the firmware folder itself
    EXPECT_FALSE(lookup.IsPresent(firmware, QStringLiteral("\\nothing")));
    EXPECT_FALSE(lookup.IsPresent(QString(), QStringLiteral("\\sys\\bin\\calc.exe")));  // no firmware folder
}

TEST_F(FirmwareLookupTest, NeverLeavesTheFirmwareFolder) {
    ASSERT_TRUE(QFile::link(tree.Path(QStringLiteral("outside")), tree.Path(QStringLiteral("fw/escape"))));
    ASSERT_TRUE(QFile::link(tree.Path(QStringLiteral("outside/secret.txt")), tree.Path(QStringLiteral("fw/secret-link"))));
    ASSERT_TRUE(QFile::link(tree.Path(QStringLiteral("fw/SYS")), tree.Path(QStringLiteral("fw/inner"))));
    FirmwareLookup lookup(disk);
    for (const char16_t* line : {u"\\..\\outside\\secret.txt", u"\\sys\\..\\..\\outside\\secret.txt",
                                 u"\\escape\\secret.txt", u"\\ESCAPE\\secret.txt", u"\\secret-link"}) {
        EXPECT_FALSE(lookup.Resolve(firmware, QString::fromUtf16(line)).has_value()) << QString::fromUtf16(line).toStdString();
    }
    // A link that stays inside the firmware is followed.
    EXPECT_TRUE(lookup.IsPresent(firmware, QStringLiteral("\\inner\\bin\\calc.exe")));
}

TEST_F(FirmwareLookupTest, WhatIsSafeForOneFirmwareFolderIsNotTakenForAnother) {
    // A firmware folder given as a link is the user's choice; below another
    // firmware folder the same link leads out.
    tree.Write(QStringLiteral("outside/sub/file"));
    ASSERT_TRUE(QFile::link(tree.Path(QStringLiteral("outside")), tree.Path(QStringLiteral("fw/l"))));
    FirmwareLookup lookup(disk);
    EXPECT_TRUE(lookup.IsPresent(tree.Path(QStringLiteral("fw/l")), QStringLiteral("\\sub\\file")));
    EXPECT_FALSE(lookup.Resolve(firmware, QStringLiteral("\\l\\sub\\file")).has_value());
    // A link to nothing could be written through to anywhere.
    ASSERT_TRUE(QFile::link(tree.Path(QStringLiteral("nowhere/x")), tree.Path(QStringLiteral("fw/dangling"))));
    FirmwareLookup fresh(disk);
    EXPECT_FALSE(fresh.Resolve(firmware, QStringLiteral("\\dangling")).has_value());
}

TEST_F(FirmwareLookupTest, ListsEachFolderOnceAndStaysTrueAfterChanges) {
    CountingFileSystem counting(disk);
    FirmwareLookup lookup(counting);
    for (int i = 0; i < 50; ++i) {
        EXPECT_TRUE(lookup.IsPresent(firmware, QStringLiteral("\\SYS\\bin\\calc.exe")));
        EXPECT_FALSE(lookup.IsPresent(firmware, QStringLiteral("\\sys\\bin\\calc.r%1").arg(i)));
    }
    EXPECT_EQ(counting.lists, 3);  // fw, fw/SYS, fw/SYS/bin
    EXPECT_LE(counting.stats, 100);  // at most the one try of the exact spelling per probe

    const QString path = lookup.Resolve(firmware, QStringLiteral("\\sys\\bin\\calc.exe"))->path;
    ASSERT_TRUE(disk.RemoveFile(path));
    lookup.NoteRemoved(path);
    EXPECT_FALSE(lookup.IsPresent(firmware, QStringLiteral("\\sys\\bin\\calc.exe")));

    tree.Write(QStringLiteral("fw/SYS/bin/calc.exe"));
    lookup.NoteCreated(path, EntryType::File);
    EXPECT_TRUE(lookup.IsPresent(firmware, QStringLiteral("\\sys\\bin\\calc.exe")));

    tree.Write(QStringLiteral("fw/SYS/bin/new.exe"));
    lookup.NoteCreated(firmware + QStringLiteral("/SYS/bin/new.exe"), EntryType::File);
    EXPECT_TRUE(lookup.IsPresent(firmware, QStringLiteral("\\sys\\bin\\NEW.exe")));
}

TEST(FileSystemTest, SortedListingIgnoresCase) {
    TempTree tree;
    for (const char* name : {"beta.lng", "Alpha.lng", "alpha2.lng", "Gamma.lng", "_x.lng"}) tree.Write(QString::fromLatin1(name));
    RealFileSystem disk;
    QStringList names;
    for (const DirEntry& entry : SortedListing(disk, tree.Root())) names.append(entry.name);
    EXPECT_EQ(names, (QStringList{QStringLiteral("_x.lng"), QStringLiteral("Alpha.lng"), QStringLiteral("alpha2.lng"),
                                  QStringLiteral("beta.lng"), QStringLiteral("Gamma.lng")}));
}

TEST(FileSystemTest, DeleteSilentlyRemovesTreesButNotWhatLinksPointTo) {
    TempTree tree;
    tree.Write(QStringLiteral("keep/precious.txt"));
    tree.Write(QStringLiteral("temp/a/b/c.txt"));
    ASSERT_TRUE(QFile::link(tree.Path(QStringLiteral("keep")), tree.Path(QStringLiteral("temp/a/link"))));
    EXPECT_TRUE(DeleteSilently(tree.Path(QStringLiteral("temp"))));
    EXPECT_FALSE(tree.Exists(QStringLiteral("temp")));
    EXPECT_TRUE(tree.IsFile(QStringLiteral("keep/precious.txt")));

    ASSERT_TRUE(QFile::link(tree.Path(QStringLiteral("keep")), tree.Path(QStringLiteral("alias"))));
    EXPECT_TRUE(DeleteSilently(tree.Path(QStringLiteral("alias"))));
    EXPECT_TRUE(tree.IsFile(QStringLiteral("keep/precious.txt")));

    EXPECT_FALSE(DeleteSilently(tree.Path(QStringLiteral("never-was"))));
}

TEST(PathTextTest, JoinsByConcatenationAndConvertsSeparatorsAtTheDisk) {
    EXPECT_EQ(JoinListLine(QStringLiteral("/fw"), QStringLiteral("\\sys\\bin\\a.exe")), QStringLiteral("/fw\\sys\\bin\\a.exe"));
    EXPECT_EQ(JoinListLine(QStringLiteral("/fw"), QString()), QStringLiteral("/fw"));
    EXPECT_EQ(ToNativePath(QStringLiteral("/fw\\sys\\bin\\a.exe")), QStringLiteral("/fw/sys/bin/a.exe"));
    EXPECT_EQ(DirectoryPart(QStringLiteral("\\sys\\bin\\a.exe")), QStringLiteral("\\sys\\bin"));
    EXPECT_EQ(DirectoryPart(QStringLiteral("\\a.exe")), QStringLiteral("\\"));
}

TEST(ProcessTest, PassesEachArgumentAsItIsAndReportsTheExitStatus) {
    TempTree tree;
    const QString tricky = QStringLiteral("a \"quoted\" name; $(touch %1/pwned) & |").arg(tree.Root());
    const ProcessResult echo = RunAndWait(QStringLiteral("/bin/sh"),
                                          {QStringLiteral("-c"), QStringLiteral("printf '%s' \"$1\" > out.txt"),
                                           QStringLiteral("sh"), tricky},
                                          tree.Root());
    EXPECT_TRUE(echo.Succeeded());
    EXPECT_EQ(QString::fromUtf8(tree.Read(QStringLiteral("out.txt"))), tricky);
    EXPECT_FALSE(tree.Exists(QStringLiteral("pwned")));

    const ProcessResult failing = RunAndWait(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("exit 3")}, tree.Root());
    EXPECT_TRUE(failing.started);
    EXPECT_EQ(failing.exitCode, 3);
    EXPECT_FALSE(failing.Succeeded());

    const ProcessResult missing = RunAndWait(tree.Path(QStringLiteral("no-such-program")), {}, tree.Root());
    EXPECT_FALSE(missing.started);
    EXPECT_FALSE(missing.errorText.isEmpty());
}

}  // namespace
}  // namespace vestrane
