// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ProgramFolder.h"

#include <QDir>
#include <QFileInfo>

#include "support/TempTree.h"

#include <gtest/gtest.h>

#include <optional>

namespace vestrane {
namespace {

using namespace Qt::StringLiterals;

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
public:
    // The old value is recorded only when the variable is set, so a variable that was unset before
    // is unset again afterwards rather than left empty.
    ScopedEnv(const char* name, const QByteArray& value) : name_(name) {
        if (qEnvironmentVariableIsSet(name)) old_ = qgetenv(name);
        qputenv(name, value);
    }
    // Puts back the saved value, or removes the variable when there was none.
    ~ScopedEnv() {
        if (old_)
            qputenv(name_, *old_);
        else
            qunsetenv(name_);
    }
    // Copying is deleted because each copy would restore the variable again in its own destructor.
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    // Only the pointer is kept, so the name must outlive the object. Every use here passes a
    // string literal.
    const char* name_;
    // Empty when the variable was not set before the object was built.
    std::optional<QByteArray> old_;
};

// Without a "user-data-in-home" file, every path, including Path itself, lies in the program
// folder. Backslashes in relative names become slashes.
TEST(ProgramFolder, PortableLayoutKeepsEverythingInTheProgramFolder) {
    test::TempTree tree;
    tree.MakeDir(u"prog"_s);
    const QString prog = tree.Path(u"prog"_s);
    const ProgramFolder folder = ProgramFolder::ForInstalled(prog);
    EXPECT_FALSE(folder.UserDataInHome());
    EXPECT_EQ(folder.Path(), prog);
    EXPECT_EQ(folder.ProgramPath(), prog);
    EXPECT_EQ(folder.File(u"config.ini"_s), prog + u"/config.ini"_s);
    EXPECT_EQ(folder.File(u"back\\calc.rsis"_s), prog + u"/back/calc.rsis"_s);
    EXPECT_EQ(folder.File(u"SISDel\\lang\\Calc.txt"_s), prog + u"/SISDel/lang/Calc.txt"_s);
    // A user list goes into MyApp with ".txt" appended to its name.
    EXPECT_EQ(folder.UserList(u"mine"_s), prog + u"/MyApp/mine.txt"_s);
}

// An empty "user-data-in-home" file in the program folder moves user data into "vestrane" folders
// under the XDG data and config homes. ForInstalled creates both folders.
TEST(ProgramFolder, MarkedInstallPutsUserDataInTheXdgFoldersAndReadsListsFromTheProgram) {
    test::TempTree tree;
    tree.Write(u"prog/user-data-in-home"_s, "");
    const QString prog = tree.Path(u"prog"_s);
    const ScopedEnv dataHome("XDG_DATA_HOME", tree.Path(u"data"_s).toUtf8());
    const ScopedEnv configHome("XDG_CONFIG_HOME", tree.Path(u"config"_s).toUtf8());
    const ProgramFolder folder = ProgramFolder::ForInstalled(prog);

    const QString data = tree.Path(u"data/vestrane"_s);
    EXPECT_TRUE(folder.UserDataInHome());
    EXPECT_EQ(folder.ProgramPath(), prog);
    EXPECT_EQ(folder.Path(), data);
    EXPECT_TRUE(QFileInfo(data).isDir());
    EXPECT_TRUE(QFileInfo(tree.Path(u"config/vestrane"_s)).isDir());

    // config.ini, in any letter case, goes to the config folder. Names under MyApp, back and temp
    // go to the data folder. SISDel and lang, in any case, are read from the program folder.
    const struct {
        QString relative;
        QString expected;
    } cases[] = {
        {u"config.ini"_s, tree.Path(u"config/vestrane/config.ini"_s)},
        {u"CONFIG.INI"_s, tree.Path(u"config/vestrane/CONFIG.INI"_s)},
        {u"MyApp\\lang\\mine.txt"_s, data + u"/MyApp/lang/mine.txt"_s},
        {u"back"_s, data + u"/back"_s},
        {u"temp/vestrane-run-1"_s, data + u"/temp/vestrane-run-1"_s},
        {u"SISDel\\Calc.txt"_s, prog + u"/SISDel/Calc.txt"_s},
        {u"sisdel\\lang\\Calc.txt"_s, prog + u"/sisdel/lang/Calc.txt"_s},
        {u"lang\\English.lng"_s, prog + u"/lang/English.lng"_s},
        // Climbing out of SISDel is not a way into another folder's files.
        {u"SISDel\\..\\back"_s, data + u"/back"_s},
    };
    // The streamed relative name shows which case failed.
    for (const auto& c : cases) EXPECT_EQ(folder.File(c.relative), c.expected) << c.relative.toStdString();
    EXPECT_EQ(folder.CatalogueList(u"Calc"_s), prog + u"/SISDel/Calc.txt"_s);
    EXPECT_EQ(folder.CatalogueLanguageList(u"Calc"_s), prog + u"/SISDel/lang/Calc.txt"_s);
    // User lists follow the data folder, while the catalogue lists above stay in the program
    // folder.
    EXPECT_EQ(folder.UserList(u"mine"_s), data + u"/MyApp/mine.txt"_s);
    EXPECT_EQ(folder.UserLanguageList(u"mine"_s), data + u"/MyApp/lang/mine.txt"_s);
}

// A relative XDG_DATA_HOME and an empty XDG_CONFIG_HOME are both ignored. The folders then fall
// back to .local/share and .config under HOME.
TEST(ProgramFolder, RelativeOrEmptyXdgFoldersFallBackToTheHomeFolder) {
    test::TempTree tree;
    tree.Write(u"prog/user-data-in-home"_s, "");
    tree.MakeDir(u"home"_s);
    const ScopedEnv home("HOME", tree.Path(u"home"_s).toUtf8());
    const ScopedEnv dataHome("XDG_DATA_HOME", "relative/data");
    const ScopedEnv configHome("XDG_CONFIG_HOME", "");
    const ProgramFolder folder = ProgramFolder::ForInstalled(tree.Path(u"prog"_s));
    EXPECT_EQ(folder.Path(), tree.Path(u"home/.local/share/vestrane"_s));
    EXPECT_EQ(folder.File(u"config.ini"_s), tree.Path(u"home/.config/vestrane/config.ini"_s));
}

// Each existing level of a name is found whatever its letter case, and an exact spelling is
// preferred. The part that does not exist keeps the spelling asked for and is appended below the
// deepest match.
TEST(ProgramFolder, FindsEveryDataFileWhateverItsLetterCase) {
    test::TempTree tree;
    tree.Write(u"sisdel/CALC.TXT"_s);
    tree.Write(u"sisdel/LANG/Calc.txt"_s);
    tree.Write(u"myapp/Mine.TXT"_s);
    tree.Write(u"myapp/Lang/mine.TXT"_s);
    tree.Write(u"myapp/Twice.TXT"_s);
    tree.Write(u"myapp/Twice.txt"_s);
    tree.Write(u"Lang/Russian.LNG"_s);
    tree.Write(u"Back/radio.RSIS"_s);
    tree.Write(u"Config.INI"_s);
    // The folder is built straight from the path, so every lookup resolves inside tree.Root().
    const ProgramFolder program(tree.Root());
    const QString root = tree.Root() + u'/';
    const struct {
        QString asked;
        QString found;  // relative to the program folder
    } cases[] = {
        {program.CatalogueList(u"Calc"_s), u"sisdel/CALC.TXT"_s},
        {program.CatalogueLanguageList(u"calc"_s), u"sisdel/LANG/Calc.txt"_s},
        {program.UserList(u"Mine"_s), u"myapp/Mine.TXT"_s},
        {program.UserLanguageList(u"MINE"_s), u"myapp/Lang/mine.TXT"_s},
        {program.File(u"lang\\Russian.lng"_s), u"Lang/Russian.LNG"_s},
        {program.File(u"back/Radio.rsis"_s), u"Back/radio.RSIS"_s},
        {program.File(u"config.ini"_s), u"Config.INI"_s},
        // The exact spelling wins over another that exists as well.
        {program.UserList(u"Twice"_s), u"myapp/Twice.txt"_s},
        // What does not exist keeps the spelling asked for, below what does.
        {program.UserList(u"New"_s), u"myapp/New.txt"_s},
        {program.File(u"Sisdel/lang/none/x.txt"_s), u"sisdel/LANG/none/x.txt"_s},
        {program.File(u"temp/x"_s), u"temp/x"_s},
    };
    // In "Sisdel/lang/none/x.txt", "sisdel" and "LANG" are found on disk while "none/x.txt" is
    // kept as asked. "temp/x" matches nothing and is kept whole.
    for (const auto& c : cases) EXPECT_EQ(c.asked, root + c.found);
}

}  // namespace
}  // namespace vestrane
