// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/Assembly.h"
#include "engine/Removal.h"
#include "engine/UserLists.h"
#include "platform/Error.h"
#include "platform/FileSystem.h"
#include "platform/FirmwareLookup.h"
#include "platform/ProgramFolder.h"
#include "support/FaultyFileSystem.h"
#include "support/TempTree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace vestrane {
namespace {

using test::TempTree;

// Joins the lines with " | " inside brackets for gtest failure messages, so {"\a", "\b"} prints as
// "[\a | \b]" and an empty list prints as "[]".
std::string Show(const QStringList& lines) { return (u'[' + lines.join(QStringLiteral(" | ")) + u']').toStdString(); }

// Builds the QString straight from UTF-16, so the backslashes and non-Latin letters of an expected
// line keep their exact code units and never pass through a narrow-character encoding.
QString Bs(const char16_t* text) { return QString::fromUtf16(text); }

/// Puts the current directory back, so a test that moves it cannot leak.
class CurrentDirectoryGuard {
public:
    // The path is saved at construction, so the guard has to exist before the test changes
    // directory.
    CurrentDirectoryGuard() : saved_(QDir::currentPath()) {}
    // Runs on every way out of the test, including an ASSERT that returns early. The result of
    // setCurrent is not checked.
    ~CurrentDirectoryGuard() { QDir::setCurrent(saved_); }

private:
    QString saved_;
};

/// Shows a folder as the root of the file system, to scan "/" without
/// walking the real one.
class RootedFileSystem final : public FileSystemDecorator {
public:
    // Only Stat and List are given the mapped path, which is all a scan of "/" needs here.
    RootedFileSystem(FileSystem& inner, QString base) : FileSystemDecorator(inner), base_(std::move(base)) {}
    EntryInfo Stat(const QString& path, std::error_code& error) override { return inner_.Stat(Map(path), error); }
    bool List(const QString& folder, std::vector<DirEntry>& entries, std::error_code& error) override {
        return inner_.List(Map(folder), entries, error);
    }

private:
    // Only the exact path "/" becomes the base itself. Any other path is appended to the base, so
    // a base of "/t/src" and the path "/sys" give "/t/src/sys".
    QString Map(const QString& path) const { return path == u'/' ? base_ : base_ + path; }
    QString base_;
};

// Each test gets a fresh TempTree and reads the real disk through Scan.
class ScanFolderTreeTest : public ::testing::Test {
protected:
    QStringList Scan(const QString& root) { return ScanFolderTree(disk, root); }

    TempTree tree;
    RealFileSystem disk;
};

// Lines are relative to the root, start with a backslash and use backslashes throughout. A
// folder's own files come first; after them, each subfolder is listed whole before the next one
// starts, as "\sys\z.ini" comes before everything in "\sys\bin".
TEST_F(ScanFolderTreeTest, FilesOfAFolderComeBeforeItsSubfoldersEachWalkedCompletely) {
    for (const char* file : {"src/b.dll", "src/A.exe", "src/sys/z.ini", "src/sys/bin/x.exe", "src/sys/bin/deeper/y",
                             "src/Data/d1", "src/data2/e", "src/Data/имя файла.txt"})
        tree.Write(QString::fromUtf8(file));
    // An empty folder chain adds no line at all.
    tree.MakeDir(QStringLiteral("src/empty/inner"));

    const QStringList expected{
        Bs(u"\\A.exe"),    Bs(u"\\b.dll"),      Bs(u"\\Data\\d1"),        Bs(u"\\Data\\имя файла.txt"),
        Bs(u"\\data2\\e"), Bs(u"\\sys\\z.ini"), Bs(u"\\sys\\bin\\x.exe"), Bs(u"\\sys\\bin\\deeper\\y")};
    const QStringList lines = Scan(tree.Path(QStringLiteral("src")));
    EXPECT_EQ(lines, expected) << Show(lines);
}

// Only "\keep" and "\sub\ok" may remain. Dot-named files and folders go, along with everything
// under them, and links of every kind and the named pipe go too.
TEST_F(ScanFolderTreeTest, HiddenEntriesLinksAndSpecialFilesAreLeftOut) {
    tree.Write(QStringLiteral("src/keep"));
    tree.Write(QStringLiteral("src/.hidden"));
    tree.Write(QStringLiteral("src/.git/config"));
    tree.Write(QStringLiteral("src/sub/.profile"));
    tree.Write(QStringLiteral("src/sub/ok"));
    tree.Write(QStringLiteral("outside/secret"));
    tree.MakeDir(QStringLiteral("src/inner"));
    ASSERT_TRUE(QFile::link(tree.Path(QStringLiteral("src/keep")), tree.Path(QStringLiteral("src/link-to-file"))));
    ASSERT_TRUE(QFile::link(tree.Path(QStringLiteral("outside")), tree.Path(QStringLiteral("src/link-to-dir"))));
    // A link back to src would make the scan loop forever if links were followed.
    ASSERT_TRUE(QFile::link(tree.Path(QStringLiteral("src")), tree.Path(QStringLiteral("src/inner/loop"))));
    // The target "gone" is never created, so this link dangles.
    ASSERT_TRUE(QFile::link(tree.Path(QStringLiteral("gone")), tree.Path(QStringLiteral("src/dangling"))));
    // A named pipe with mode 0600; a scanner that opened it for reading could block.
    ASSERT_EQ(::mkfifo(QFile::encodeName(tree.Path(QStringLiteral("src/fifo"))).constData(), 0600), 0);

    const QStringList lines = Scan(tree.Path(QStringLiteral("src")));
    EXPECT_EQ(lines, (QStringList{Bs(u"\\keep"), Bs(u"\\sub\\ok")})) << Show(lines);
}

// Besides giving the same lines, no spelling of the root may change the process's current
// directory.
TEST_F(ScanFolderTreeTest, EveryWayOfTypingTheRootGivesTheSameLines) {
    tree.Write(QStringLiteral("src/a.txt"));
    tree.Write(QStringLiteral("src/sys/a.txt"));
    // A link given as the root itself is followed, unlike the links found inside the tree in the
    // test above.
    ASSERT_TRUE(QFile::link(tree.Path(QStringLiteral("src")), tree.Path(QStringLiteral("src-link"))));
    const QStringList expected{Bs(u"\\a.txt"), Bs(u"\\sys\\a.txt")};
    const QString root = tree.Path(QStringLiteral("src"));

    // Declared before setCurrent so the directory is put back even when an ASSERT below ends the
    // test.
    CurrentDirectoryGuard guard;
    ASSERT_TRUE(QDir::setCurrent(tree.Root()));
    // The comparison value is read back from Qt after the move rather than taken from tree.Root().
    const QString current = QDir::currentPath();
    // The relative variants resolve against tree.Root(). "/../src" leaves src and comes back in,
    // and "//" and "/./" add empty and dot segments.
    const QString variants[] = {root,
                                root + u'/',
                                root + QStringLiteral("//"),
                                root + QStringLiteral("/./"),
                                root + QStringLiteral("/../src"),
                                QStringLiteral("src"),
                                QStringLiteral("./src/"),
                                QStringLiteral("src-link")};
    for (const QString& variant : variants) {
        const QStringList lines = Scan(variant);
        EXPECT_EQ(lines, expected) << variant.toStdString() << " gave " << Show(lines);
        EXPECT_EQ(QDir::currentPath(), current) << "the scan moved the current directory";
    }

    // The root "/" already ends in a separator, yet the lines must still come out as "\a.txt" with
    // a single leading backslash.
    RootedFileSystem rooted(disk, root);
    const QStringList lines = ScanFolderTree(rooted, QStringLiteral("/"));
    EXPECT_EQ(lines, expected) << "file-system root gave " << Show(lines);
}

// The message must name the folder that failed, which for a nested lock is that inner folder and
// not the root. It must also avoid the wording "cannot be read".
TEST_F(ScanFolderTreeTest, AFolderThatCannotBeOpenedIsNamedInTheError) {
    tree.Write(QStringLiteral("src/a"));
    tree.Write(QStringLiteral("src/sub/locked/b"));
    tree.Write(QStringLiteral("file"));
    // root is what gets scanned, named is the folder the message must name, and locked is the
    // folder FaultyFileSystem refuses to open; an empty locked means nothing is locked.
    struct Case {
        QString root;
        QString named;
        QString locked;
    };
    // The four roots are a missing path, a plain file, a tree with a locked inner folder and a
    // locked root.
    const Case cases[] = {
        {tree.Path(QStringLiteral("missing")), tree.Path(QStringLiteral("missing")), {}},
        {tree.Path(QStringLiteral("file")), tree.Path(QStringLiteral("file")), {}},
        {tree.Path(QStringLiteral("src")), tree.Path(QStringLiteral("src/sub/locked")),
         tree.Path(QStringLiteral("src/sub/locked"))},
        {tree.Path(QStringLiteral("src")), tree.Path(QStringLiteral("src")), tree.Path(QStringLiteral("src"))},
    };
    // Taken once, so every case, including those that throw, must leave the current directory
    // where it was.
    const QString before = QDir::currentPath();
    for (const Case& c : cases) {
        // A new FaultyFileSystem for each case, so a lock never carries over to the next one.
        test::FaultyFileSystem fs(disk);
        if (!c.locked.isEmpty()) fs.Lock(c.locked);
        try {
            const QStringList lines = ScanFolderTree(fs, c.root);
            // Getting here means nothing was thrown. ADD_FAILURE records that and lets the
            // remaining cases run.
            ADD_FAILURE() << "no error for " << c.root.toStdString() << ", got " << Show(lines);
        } catch (const Error& error) {
            EXPECT_TRUE(error.Message().startsWith(QStringLiteral("Cannot open folder ") + c.named + u':'))
                << error.Message().toStdString();
            EXPECT_FALSE(error.Message().contains(QStringLiteral("cannot be read"))) << error.Message().toStdString();
        }
        EXPECT_EQ(QDir::currentPath(), before);
    }
}

// Only a lower-case "r" with ASCII digits near the end counts, judged on the tail of the line. The
// cut keeps everything before the first ".r" in the whole line, even one inside a folder name, and
// is empty when there is none.
TEST(SplitLanguageLinesTest, TheEndingRuleAndTheCutAtTheFirstDotR) {
    struct Case {
        QString line;
        bool language;
        QString cut;  // the language line when it is one
    };
    const Case cases[] = {
        {Bs(u"\\resource\\apps\\app.r01"), true, Bs(u"\\resource\\apps\\app")},
        {Bs(u"\\resource\\apps\\app.r159"), true, Bs(u"\\resource\\apps\\app")},
        {Bs(u"\\resource\\apps\\app.r5"), false, {}},
        {Bs(u"\\resource\\apps\\app.R01"), false, {}},
        {Bs(u"\\resource\\apps\\app.rsc"), false, {}},
        {Bs(u"\\resource\\apps\\app.r٠١"), false, {}},    // digits of another script are no digits here
        {Bs(u"\\sys\\bin\\timer55"), true, {}},           // no ".r" to cut at: an empty line
        {Bs(u"\\data\\a.r1x"), true, Bs(u"\\data\\a")},   // the last character is not examined
        {Bs(u"\\res.rom\\app.r01"), true, Bs(u"\\res")},  // cut at the folder's ".r"
        {QStringLiteral("r12"), true, {}},
        {QStringLiteral("r1"), false, {}},
        {QString(), false, {}},
    };
    for (const Case& c : cases) {
        // A one-line list makes the in-place split visible. A language line leaves the list empty
        // and returns one cut; any other line stays put and nothing is returned.
        QStringList lines{c.line};
        const QStringList language = SplitLanguageLines(lines);
        if (c.language) {
            EXPECT_TRUE(lines.isEmpty()) << c.line.toStdString();
            EXPECT_EQ(language, QStringList{c.cut}) << c.line.toStdString() << " gave " << Show(language);
        } else {
            EXPECT_EQ(lines, QStringList{c.line}) << c.line.toStdString();
            EXPECT_TRUE(language.isEmpty()) << c.line.toStdString();
        }
    }
}

// Language lines are taken out of the list in place, and the cuts come back in input order.
// Repeats such as the three "\x" are all kept here.
TEST(SplitLanguageLinesTest, EveryLineIsExaminedOnceAndBothSidesKeepTheirOrder) {
    QStringList lines{Bs(u"\\x.r01"), Bs(u"\\x.r02"), Bs(u"\\a"), Bs(u"\\y.r01"),
                      Bs(u"\\b"),     Bs(u"\\x.r03"), Bs(u"\\c"), Bs(u"\\z.r159")};
    const QStringList language = SplitLanguageLines(lines);
    EXPECT_EQ(lines, (QStringList{Bs(u"\\a"), Bs(u"\\b"), Bs(u"\\c")})) << Show(lines);
    EXPECT_EQ(language, (QStringList{Bs(u"\\x"), Bs(u"\\x"), Bs(u"\\y"), Bs(u"\\x"), Bs(u"\\z")})) << Show(language);
}

// Comparison ignores case, Cyrillic "Б"/"б" included. Empty strings are treated as ordinary lines,
// so the second one goes too.
TEST(RemoveDuplicateLinesTest, TheFirstOfLinesEqualInAnyCaseStaysWhereItWas) {
    const QStringList lines{Bs(u"\\Res\\App"), Bs(u"\\b"), Bs(u"\\res\\app"), QString(), Bs(u"\\Б"),
                            Bs(u"\\RES\\APP"), Bs(u"\\B"), Bs(u"\\б"),        QString(), Bs(u"\\c")};
    const QStringList kept = RemoveDuplicateLines(lines);
    EXPECT_EQ(kept, (QStringList{Bs(u"\\Res\\App"), Bs(u"\\b"), QString(), Bs(u"\\Б"), Bs(u"\\c")})) << Show(kept);
    // Letters equal only unit by unit upper-cased: the long s is no "s",
    // sharp s no "SS".
    const QStringList distinct{Bs(u"\\sys"), Bs(u"\\ſys"), Bs(u"\\strasse"), Bs(u"\\straße"), Bs(u"\\STRAßE")};
    // Of the five names, only "\STRAßE" is dropped, as a repeat of "\straße"; mid(0, 4) is the
    // first four.
    EXPECT_EQ(RemoveDuplicateLines(distinct), distinct.mid(0, 4)) << Show(RemoveDuplicateLines(distinct));
}

// Inner and leading spaces, a leading dot and non-Latin letters are all accepted. Separators, a
// drive colon, wildcard and quote characters, "<>|", control characters including DEL and U+0085,
// "." and "..", and a trailing dot or space are refused.
TEST(CheckListNameTest, NamesThatAreNoFileNamesAreRefused) {
    for (const QString& name : {QStringLiteral("MyApp"), QStringLiteral("My App 2"), QStringLiteral(".hidden"),
                                QStringLiteral("a.b"), QStringLiteral(" lead"), Bs(u"Приложение")})
        EXPECT_EQ(CheckListName(name), ListNameProblem::None) << name.toStdString();
    EXPECT_EQ(CheckListName(QString()), ListNameProblem::Empty);
    for (const QString& name :
         {QStringLiteral("a\\b"), QStringLiteral("a/b"), QStringLiteral("../up"), QStringLiteral("c:x"),
          QStringLiteral("a*"), QStringLiteral("a?"), QStringLiteral("say\"hi\""), QStringLiteral("<a>"),
          QStringLiteral("a|b"), QStringLiteral("tab\there"), QStringLiteral("line\nbreak"), Bs(u"del\u007F"),
          Bs(u"c1\u0085"), QStringLiteral("."), QStringLiteral(".."), QStringLiteral("name."), QStringLiteral("name ")})
        EXPECT_EQ(CheckListName(name), ListNameProblem::BadName) << name.toStdString();
}

// The tests below find lists at prog/MyApp/<name>.txt and language lists at
// prog/MyApp/lang/<name>.txt.
class CreateUserListTest : public ::testing::Test {
protected:
    // program is built from tree in the initializer list, which works only because tree is
    // declared before program and members are initialized in declaration order.
    CreateUserListTest() : program(tree.Path(QStringLiteral("prog"))) { tree.MakeDir(QStringLiteral("prog")); }

    // Passes the fixture's disk and program folder on to CreateUserList.
    CreatedList Create(const QString& name, const QString& folder, bool languagePack) {
        return CreateUserList(disk, program, name, folder, languagePack);
    }

    TempTree tree;
    RealFileSystem disk;
    ProgramFolder program;
};

TEST_F(CreateUserListTest, WritesTheListAndTheLanguageListInTheListFormatReplacingOldOnes) {
    // Old contents are written first so the test can tell a replaced list from one that was
    // appended to.
    tree.WriteList(QStringLiteral("prog/MyApp/Foo.txt"), {QStringLiteral("\\old")});
    tree.WriteList(QStringLiteral("prog/MyApp/lang/Foo.txt"), {QStringLiteral("\\old\\lang")});
    // The three "foo.r…" resources under apps all cut to the same language line. foo.rsc is no
    // language file, and the capital "R" keeps plugins/foo.R01 in the main list.
    for (const char* file : {"app/sys/bin/foo.exe", "app/resource/apps/foo.r159", "app/resource/apps/foo.r02",
                             "app/resource/apps/FOO.r01", "app/resource/apps/foo.rsc", "app/resource/plugins/foo.R01"})
        tree.Write(QString::fromUtf8(file));

    const CreatedList created = Create(QStringLiteral("Foo"), tree.Path(QStringLiteral("app")), true);
    EXPECT_EQ(created.problem, CreateListProblem::None);
    EXPECT_EQ(created.listPath, tree.Path(QStringLiteral("prog/MyApp/Foo.txt")));
    ASSERT_TRUE(created.languagePath.has_value());
    EXPECT_EQ(*created.languagePath, tree.Path(QStringLiteral("prog/MyApp/lang/Foo.txt")));
    // The three remaining lines appear in scan order, each ending in CR LF.
    EXPECT_EQ(tree.Read(QStringLiteral("prog/MyApp/Foo.txt")),
              QByteArray("\\resource\\apps\\foo.rsc\r\n\\resource\\plugins\\foo.R01\r\n\\sys\\bin\\foo.exe\r\n"));
    // FOO.r01 is found first, so its case is the one kept.
    EXPECT_EQ(tree.Read(QStringLiteral("prog/MyApp/lang/Foo.txt")), QByteArray("\\resource\\apps\\FOO\r\n"));
    // listLines returns the same lines that were written to the file.
    EXPECT_EQ(created.listLines.size(), 3);
    EXPECT_EQ(created.languageLines, QStringList{Bs(u"\\resource\\apps\\FOO")});

    // A folder without visible files empties both.
    tree.Write(QStringLiteral("bare/.only-hidden"));
    // A folder holding only a hidden file gives both lists with no lines, and the files are
    // emptied rather than deleted.
    Create(QStringLiteral("Foo"), tree.Path(QStringLiteral("bare")), true);
    EXPECT_TRUE(tree.IsFile(QStringLiteral("prog/MyApp/Foo.txt")));
    EXPECT_EQ(tree.Read(QStringLiteral("prog/MyApp/Foo.txt")), QByteArray());
    EXPECT_EQ(tree.Read(QStringLiteral("prog/MyApp/lang/Foo.txt")), QByteArray());
    // The files present are exactly the sources plus the two lists, so no file used while writing
    // may be left.
    EXPECT_EQ(tree.Files(),
              (QStringList{QStringLiteral("app/resource/apps/FOO.r01"), QStringLiteral("app/resource/apps/foo.r02"),
                           QStringLiteral("app/resource/apps/foo.r159"), QStringLiteral("app/resource/apps/foo.rsc"),
                           QStringLiteral("app/resource/plugins/foo.R01"), QStringLiteral("app/sys/bin/foo.exe"),
                           QStringLiteral("bare/.only-hidden"), QStringLiteral("prog/MyApp/Foo.txt"),
                           QStringLiteral("prog/MyApp/lang/Foo.txt")}))
        << "no temporary file may stay behind: " << Show(tree.Files());
}

// With the pack turned off, the ".r01" line stays whole in the main list.
TEST_F(CreateUserListTest, WithoutTheLanguagePackTheSuffixesStayAndNoLanguageListIsWritten) {
    tree.Write(QStringLiteral("app/a.r01"));
    tree.Write(QStringLiteral("app/b"));
    const CreatedList created = Create(QStringLiteral("Bar"), tree.Path(QStringLiteral("app")), false);
    EXPECT_FALSE(created.languagePath.has_value());
    EXPECT_EQ(tree.Read(QStringLiteral("prog/MyApp/Bar.txt")), QByteArray("\\a.r01\r\n\\b\r\n"));
    EXPECT_TRUE(QDir(tree.Path(QStringLiteral("prog/MyApp/lang"))).exists());  // made all the same
    EXPECT_FALSE(tree.Exists(QStringLiteral("prog/MyApp/lang/Bar.txt")));

    // A language list from an earlier list of that name would still apply to
    // the new one: replacing the list removes it.
    tree.WriteList(QStringLiteral("prog/MyApp/lang/Bar.txt"), {QStringLiteral("\\earlier")});
    // An empty end.error means the run succeeded; here that includes removing the earlier language
    // list.
    EXPECT_TRUE(Create(QStringLiteral("Bar"), tree.Path(QStringLiteral("app")), false).end.error.isEmpty());
    EXPECT_FALSE(tree.Exists(QStringLiteral("prog/MyApp/lang/Bar.txt")));

    // One that cannot be removed is an error naming it; the list is written.
    tree.Write(QStringLiteral("prog/MyApp/lang/Bar.txt/inside"));
    const CreatedList stuck = Create(QStringLiteral("Bar"), tree.Path(QStringLiteral("app")), false);
    EXPECT_TRUE(stuck.end.error.contains(tree.Path(QStringLiteral("prog/MyApp/lang/Bar.txt")) +
                                         QStringLiteral(": Is a directory")))
        << stuck.end.error.toStdString();
    // The main list is still written and reported even though that removal failed.
    EXPECT_EQ(stuck.listPath, tree.Path(QStringLiteral("prog/MyApp/Bar.txt")));
}

TEST_F(CreateUserListTest, RefusalsAndScanFailuresLeaveTheProgramFolderAlone) {
    tree.Write(QStringLiteral("app/a"));
    tree.Write(QStringLiteral("app/sub/locked/b"));
    const QString app = tree.Path(QStringLiteral("app"));
    struct Case {
        QString name;
        QString folder;
        CreateListProblem problem;
    };
    // An empty name is reported before an empty folder. With a name given, the empty folder is
    // reported before the name is checked, which is why "../Foo" without a folder yields NoFolder.
    const Case refusals[] = {
        {QString(), app, CreateListProblem::NoName},
        {QString(), QString(), CreateListProblem::NoName},
        {QStringLiteral("Foo"), QString(), CreateListProblem::NoFolder},
        {QStringLiteral("../Foo"), QString(), CreateListProblem::NoFolder},
        {QStringLiteral("../Foo"), app, CreateListProblem::BadName},
        {QStringLiteral("/tmp/Foo"), app, CreateListProblem::BadName},
        {QStringLiteral(".."), app, CreateListProblem::BadName},
        {QStringLiteral("Foo "), app, CreateListProblem::BadName},
    };
    for (const Case& c : refusals) {
        const CreatedList created = Create(c.name, c.folder, true);
        EXPECT_EQ(created.problem, c.problem) << c.name.toStdString();
        EXPECT_TRUE(created.listPath.isEmpty());
        // Every refusal has some message, while None has none.
        EXPECT_FALSE(CreateListMessage(HeldTexts(), c.problem).isEmpty());
    }
    EXPECT_TRUE(CreateListMessage(HeldTexts(), CreateListProblem::None).isEmpty());
    EXPECT_EQ(CreateListMessage(HeldTexts(), CreateListProblem::BadName),
              QStringLiteral("The list name can not be used as a file name!"));

    // The first run fails midway through the scan and the second fails at the root; neither may
    // write a list.
    test::FaultyFileSystem locked(disk);
    locked.Lock(tree.Path(QStringLiteral("app/sub/locked")));
    for (const CreatedList& failed : {CreateUserList(locked, program, QStringLiteral("Foo"), app, true),
                                      Create(QStringLiteral("Foo"), tree.Path(QStringLiteral("missing")), true)}) {
        EXPECT_TRUE(failed.end.error.startsWith(QStringLiteral("Cannot open folder")))
            << failed.end.error.toStdString();
        EXPECT_TRUE(failed.listPath.isEmpty());
    }

    // Only the two source files remain anywhere in the tree, and the MyApp folder was never made.
    EXPECT_EQ(tree.Files(), (QStringList{QStringLiteral("app/a"), QStringLiteral("app/sub/locked/b")}))
        << Show(tree.Files());
    EXPECT_FALSE(tree.Exists(QStringLiteral("prog/MyApp")));
    EXPECT_FALSE(tree.Exists(QStringLiteral("Foo.txt")));
}

TEST_F(CreateUserListTest, AFileThatCannotBeWrittenIsNamedAndTheOldOneStaysWhole) {
    tree.Write(QStringLiteral("app/a"));
    tree.WriteList(QStringLiteral("prog/MyApp/Foo.txt"), {QStringLiteral("\\old")});
    // The folder stands where the language list has to be written.
    tree.MakeDir(QStringLiteral("prog/MyApp/lang/Foo.txt"));  // a folder where the language list belongs
    const CreatedList created = Create(QStringLiteral("Foo"), tree.Path(QStringLiteral("app")), true);
    EXPECT_TRUE(created.end.error.contains(tree.Path(QStringLiteral("prog/MyApp/lang/Foo.txt"))))
        << created.end.error.toStdString();
    // The main list replaces the old one before the language list fails, and no language path is
    // reported.
    EXPECT_EQ(created.listPath, tree.Path(QStringLiteral("prog/MyApp/Foo.txt")));  // written before the failure
    EXPECT_FALSE(created.languagePath.has_value());

    // Here the main list itself is blocked, so no list path is given and the language list is
    // never tried.
    tree.MakeDir(QStringLiteral("prog/MyApp/Bar.txt"));
    const CreatedList refused = Create(QStringLiteral("Bar"), tree.Path(QStringLiteral("app")), true);
    EXPECT_TRUE(refused.end.error.contains(tree.Path(QStringLiteral("prog/MyApp/Bar.txt"))))
        << refused.end.error.toStdString();
    EXPECT_TRUE(refused.listPath.isEmpty());
    EXPECT_FALSE(tree.Exists(QStringLiteral("prog/MyApp/lang/Bar.txt")));
    // lang/Foo.txt and Bar.txt are folders and do not show up as files, and no temporary file is
    // left behind.
    EXPECT_EQ(tree.Files(), (QStringList{QStringLiteral("app/a"), QStringLiteral("prog/MyApp/Foo.txt")}))
        << Show(tree.Files());
}

// Each entry of MyApp whose name ends in ".txt", in any case, counts, whether it is a file, a
// folder or a link, and gives its name without the suffix. ".txt" alone, other suffixes and the
// lang folder give nothing.
TEST(FindUserListsTest, TxtEntriesOfAnyKindInListingOrderAndMergedWithoutRepeats) {
    TempTree tree;
    RealFileSystem disk;
    const ProgramFolder program(tree.Path(QStringLiteral("prog")));
    // A missing MyApp folder yields an empty list, not an error.
    EXPECT_TRUE(FindUserLists(disk, program).isEmpty());  // no MyApp folder

    for (const char* file : {"Beta.txt", "alpha.TXT", ".txt", "notes.doc", "x.txt.bak", "lang/Beta.txt"})
        tree.Write(QStringLiteral("prog/MyApp/") + QString::fromUtf8(file));
    tree.MakeDir(QStringLiteral("prog/MyApp/dir.txt"));
    ASSERT_TRUE(QFile::link(tree.Path(QStringLiteral("prog/MyApp/Beta.txt")),
                            tree.Path(QStringLiteral("prog/MyApp/link.txt"))));
    const QStringList found = FindUserLists(disk, program);
    EXPECT_EQ(found, (QStringList{QStringLiteral("alpha"), QStringLiteral("Beta"), QStringLiteral("dir"),
                                  QStringLiteral("link")}))
        << Show(found);

    // Held names keep their order. A found name is appended only when no held name matches it
    // exactly, so "Beta" is added next to "beta" while "alpha" is not repeated.
    QStringList held{QStringLiteral("Gamma"), QStringLiteral("beta"), QStringLiteral("alpha")};
    MergeUserLists(held, found);
    const QStringList merged{QStringLiteral("Gamma"), QStringLiteral("beta"), QStringLiteral("alpha"),
                             QStringLiteral("Beta"),  QStringLiteral("dir"),  QStringLiteral("link")};
    EXPECT_EQ(held, merged) << Show(held);
    // A second merge of the same names changes nothing.
    MergeUserLists(held, found);
    EXPECT_EQ(held, merged) << Show(held);
}

TEST(FindUserListsTest, ANewListIsAppendedAfterTheOnesAlreadyHeld) {
    TempTree tree;
    RealFileSystem disk;
    const ProgramFolder program(tree.Path(QStringLiteral("prog")));
    tree.Write(QStringLiteral("app/a"));
    // Zeta is made before Alpha, yet the lookup returns Alpha first.
    for (const char* name : {"Zeta", "Alpha"})
        CreateUserList(disk, program, QString::fromUtf8(name), tree.Path(QStringLiteral("app")), true);
    QStringList held = FindUserLists(disk, program);
    EXPECT_EQ(held, (QStringList{QStringLiteral("Alpha"), QStringLiteral("Zeta")})) << Show(held);

    CreateUserList(disk, program, QStringLiteral("Beta"), tree.Path(QStringLiteral("app")), true);
    // Recreating Zeta adds no second entry; only Beta is appended, after the names already held.
    CreateUserList(disk, program, QStringLiteral("Zeta"), tree.Path(QStringLiteral("app")), true);
    MergeUserLists(held, FindUserLists(disk, program));
    EXPECT_EQ(held, (QStringList{QStringLiteral("Alpha"), QStringLiteral("Zeta"), QStringLiteral("Beta")}))
        << Show(held);
}

TEST(UserListRemovalTest, ACreatedListIsMeasuredAndDeletedLikeACatalogueApplication) {
    TempTree tree;
    RealFileSystem disk;
    const ProgramFolder program(tree.Path(QStringLiteral("prog")));
    // The application as unpacked: one language of its resources is enough,
    // the language list stands for all of them.
    for (const char* file : {"app/sys/bin/mine.exe", "app/private/1234/data.dat", "app/resource/apps/mine.r01"})
        tree.Write(QString::fromUtf8(file));
    const CreatedList created =
        CreateUserList(disk, program, QStringLiteral("Mine"), tree.Path(QStringLiteral("app")), true);
    ASSERT_EQ(created.problem, CreateListProblem::None);

    // The avkon and "other" files share no list line and have to survive both the estimate and the
    // deletion.
    tree.Write(QStringLiteral("fw/resource/avkon.r01"));
    tree.Write(QStringLiteral("fw/resource/avkon.r16"));
    tree.Write(QStringLiteral("fw/sys/bin/mine.exe"), QByteArray(100, 'x'));
    tree.Write(QStringLiteral("fw/private/1234/data.dat"), QByteArray(50, 'x'));
    tree.Write(QStringLiteral("fw/resource/apps/mine.r01"), QByteArray(10, 'x'));
    tree.Write(QStringLiteral("fw/resource/apps/mine.r16"), QByteArray(20, 'x'));
    tree.Write(QStringLiteral("fw/resource/apps/other.r01"));
    tree.Write(QStringLiteral("fw/sys/bin/other.exe"));
    const QString firmware = tree.Path(QStringLiteral("fw"));
    // The selection holds default Ticks and the one found list, Mine.
    const Selection selection{Ticks(), FindUserLists(disk, program)};
    ASSERT_EQ(selection.userLists, QStringList{QStringLiteral("Mine")});

    FirmwareLookup lookup(disk);
    ListAssembler assembler(program, lookup, firmware);
    std::vector<ListEntry> estimateList;
    // The same assembler serves both targets; this first pass only measures.
    assembler.CollectCheckedApps(selection, ListTarget::Estimate, estimateList);
    const Estimate estimate = Calculate(estimateList, lookup);
    // 100 (mine.exe) + 50 (data.dat) + 10 (mine.r01) + 20 (mine.r16) gives 180 bytes over 4 files.
    EXPECT_EQ(estimate.bytes, 180);
    EXPECT_EQ(estimate.files, 4);

    std::vector<ListEntry> deletionList;
    assembler.CollectCheckedApps(selection, ListTarget::Deletion, deletionList);
    // The failure message is built only if the check fails, to show which files stayed.
    const DeleteResult result = DeleteListed(deletionList, firmware, selection.ticks, lookup, DeleteOptions{});
    EXPECT_TRUE(result.Succeeded()) << NotDeletedMessage(HeldTexts(), result).toStdString();
    QStringList left;
    // Only firmware files are kept in left, so the unpacked app and the lists do not count.
    for (const QString& file : tree.Files()) {
        if (file.startsWith(QStringLiteral("fw/"))) left.append(file);
    }
    EXPECT_EQ(left, (QStringList{QStringLiteral("fw/resource/apps/other.r01"), QStringLiteral("fw/resource/avkon.r01"),
                                 QStringLiteral("fw/resource/avkon.r16"), QStringLiteral("fw/sys/bin/other.exe")}))
        << Show(left);
}

}  // namespace
}  // namespace vestrane

namespace vestrane {
namespace {

// A newline in a name would split into extra list lines when written, as with the name that
// carries "\sys\bin\Calcsoft.exe" after its line break. Such names are left out and reported with
// their full paths, and a folder with such a name is reported once, without its contents.
TEST(CreateUserListNamesTest, NamesThatCannotBeListLinesAreLeftOutAndReported) {
    test::TempTree tree;
    tree.MakeDir(QStringLiteral("prog"));
    const QStringList odd = {QStringLiteral("app2\n\\sys\\bin\\Calcsoft.exe"), QStringLiteral("cr\rname"),
                             QStringLiteral("back\\slash.txt")};
    tree.Write(QStringLiteral("app/odd\nfolder/inside.txt"));
    tree.Write(QStringLiteral("app/sys/plain.txt"));
    // Written by hand: the tree takes a backslash for a separator.
    for (const QString& name : odd) test::WriteBytes(tree.Root() + QStringLiteral("/app/sys/") + name, "x");
    RealFileSystem disk;
    const CreatedList created = CreateUserList(disk, ProgramFolder(tree.Path(QStringLiteral("prog"))),
                                               QStringLiteral("Foo"), tree.Path(QStringLiteral("app")), true);
    // plain.txt is the only line; nothing inside the odd folder is listed.
    EXPECT_EQ(created.listLines, QStringList{QStringLiteral("\\sys\\plain.txt")});
    EXPECT_EQ(tree.Read(QStringLiteral("prog/MyApp/Foo.txt")), QByteArray("\\sys\\plain.txt\r\n"));
    QStringList expected{tree.Path(QStringLiteral("app/odd\nfolder"))};
    for (const QString& name : odd) expected.append(tree.Root() + QStringLiteral("/app/sys/") + name);
    // The order of skipped is not what is tested, so both sides are sorted first.
    QStringList skipped = created.skipped;
    skipped.sort();
    expected.sort();
    EXPECT_EQ(skipped, expected);
}

// A link at either list path is replaced by a regular file, and the file it pointed to keeps its
// bytes.
TEST(CreateUserListNamesTest, LinksInPlaceOfTheListFilesAreReplacedNotWrittenThrough) {
    test::TempTree tree;
    tree.Write(QStringLiteral("app/a.r01"));
    tree.Write(QStringLiteral("app/b"));
    tree.Write(QStringLiteral("outside/list.txt"), "keep list");
    tree.Write(QStringLiteral("outside/lang.txt"), "keep lang");
    tree.MakeDir(QStringLiteral("prog/MyApp/lang"));
    ASSERT_TRUE(
        QFile::link(tree.Path(QStringLiteral("outside/list.txt")), tree.Path(QStringLiteral("prog/MyApp/Foo.txt"))));
    ASSERT_TRUE(QFile::link(tree.Path(QStringLiteral("outside/lang.txt")),
                            tree.Path(QStringLiteral("prog/MyApp/lang/Foo.txt"))));
    RealFileSystem disk;
    CreateUserList(disk, ProgramFolder(tree.Path(QStringLiteral("prog"))), QStringLiteral("Foo"),
                   tree.Path(QStringLiteral("app")), true);
    EXPECT_EQ(tree.Read(QStringLiteral("outside/list.txt")), QByteArray("keep list"));
    EXPECT_EQ(tree.Read(QStringLiteral("outside/lang.txt")), QByteArray("keep lang"));
    // "\b" goes to the main list and "\a" from a.r01 to the language list, proving both lists were
    // written fresh.
    EXPECT_EQ(tree.Read(QStringLiteral("prog/MyApp/Foo.txt")), QByteArray("\\b\r\n"));
    EXPECT_EQ(tree.Read(QStringLiteral("prog/MyApp/lang/Foo.txt")), QByteArray("\\a\r\n"));
    // The list path now holds a file of its own rather than a link.
    EXPECT_FALSE(QFileInfo(tree.Path(QStringLiteral("prog/MyApp/Foo.txt"))).isSymLink());
}

}  // namespace
}  // namespace vestrane
