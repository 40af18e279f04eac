// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/Settings.h"
#include "platform/Error.h"
#include "platform/IniFile.h"
#include "platform/ProgramFolder.h"
#include "support/TempTree.h"

#include <QDir>

#include <gtest/gtest.h>

namespace vestrane {
namespace {

using namespace Qt::StringLiterals;
using test::TempTree;

// Members are first set away from their defaults, so a member that neither reader assigns would
// surface as "stale" or -5 instead of passing silently as a default.
Settings ReadBoth(const QString& path) {
    const IniFile file(path);
    Settings settings;
    settings.firmwarePath = u"stale"_s;  // every member is read, none kept
    settings.mainWindowWidth = -5;
    ReadPromptSettings(file, settings);
    ReadWindowSettings(file, settings);
    return settings;
}

// With no config.ini in the program folder, every key takes its default, and the last check shows
// that these defaults are exactly those of a default-constructed Settings.
TEST(Settings, FirstStartWithoutAFileTakesTheDefaults) {
    TempTree tree;
    const Settings read = ReadBoth(SettingsPath(ProgramFolder(tree.Root())));
    EXPECT_EQ(read.firmwarePath, QString());
    EXPECT_EQ(read.language, 0);
    EXPECT_EQ(read.mainWindowWidth, 700);
    EXPECT_EQ(read.userListsWidth, 300);
    EXPECT_EQ(read.userListsHeight, 283);
    for (const int width : {read.column1Width, read.column2Width, read.column3Width, read.column4Width,
                            read.commandPanelWidth, read.listPanelWidth})
        EXPECT_EQ(width, 100);
    EXPECT_EQ(read.deletionListHeight, 200);
    EXPECT_FALSE(read.removeEmptyFolders);
    EXPECT_TRUE(read.createLanguagePack);
    EXPECT_EQ(read, Settings{});
}

TEST(Settings, RoundTripWritesEveryKeyInOrderAndKeepsOtherLines) {
    TempTree tree;
    const QString path = SettingsPath(ProgramFolder(tree.Root()));
    // The file already holds a key the writer does not own (Archiver) and a whole foreign section
    // ([Mine]); both must survive the write.
    tree.Write(u"config.ini"_s, "[KVL-config]\r\nArchiver=/opt/rar\r\n\r\n[Mine]\r\nKeep=me\r\n");
    Settings settings;
    settings.firmwarePath = u"/home/user/Прошивка E7"_s;
    settings.language = -1;
    settings.mainWindowWidth = 1024;
    settings.userListsWidth = 310;
    settings.userListsHeight = 290;
    settings.column1Width = 120;
    settings.column2Width = 121;
    settings.column3Width = 122;
    settings.column4Width = 123;
    settings.commandPanelWidth = 200;
    settings.listPanelWidth = 150;
    settings.deletionListHeight = 333;
    settings.removeEmptyFolders = true;
    settings.createLanguagePack = false;
    IniFile file(path);
    QStringList kept;
    WriteSettings(file, settings, kept);
    // An empty list means no value was refused, so every key was written.
    EXPECT_EQ(kept, QStringList{});

    EXPECT_EQ(ReadBoth(path), settings);
    // The expected text shows the layout: own keys are appended after the existing ones in
    // KVL-config, foreign sections stay in place, new sections follow with a blank line between
    // each, lines end in CRLF, and booleans are written as 1 or 0.
    EXPECT_EQ(QString::fromUtf8(tree.Read(u"config.ini"_s)),
              u"[KVL-config]\r\nArchiver=/opt/rar\r\nFW_Path=/home/user/Прошивка E7\r\nLang=-1\r\nWidth=1024\r\n"
              "DelEmptyFolder=1\r\n\r\n"
              "[Mine]\r\nKeep=me\r\n\r\n"
              "[MyApp]\r\nWidth=310\r\nHeight=290\r\n\r\n"
              "[Panel2]\r\nWidth=120\r\n\r\n[Panel3]\r\nWidth=121\r\n\r\n[Panel4]\r\nWidth=122\r\n\r\n"
              "[Panel5]\r\nWidth=123\r\n\r\n[Panel7]\r\nWidth=200\r\n\r\n[Panel8]\r\nWidth=150\r\n\r\n"
              "[ListDel]\r\nHeight=333\r\n\r\n[CreateApp]\r\nLangList=0\r\n"_s);

    // A second close with the same state changes nothing.
    IniFile again(path);
    // Rewriting the same values must leave the file byte-for-byte unchanged.
    const QByteArray before = tree.Read(u"config.ini"_s);
    WriteSettings(again, settings, kept);
    EXPECT_EQ(tree.Read(u"config.ini"_s), before);
}

TEST(Settings, MalformedValuesTakeTheirKeysDefaults) {
    struct Case {
        const char* text;
        int mainWindowWidth;
        int language;
        bool removeEmptyFolders;
        bool createLanguagePack;
    };
    // Section and key names match without regard to case, and hex is read (0x2bd gives 701). Empty
    // or wordy values fall back to the default, and DelEmptyFolder=2 reads as true, so any nonzero
    // number counts as set.
    const Case cases[] = {
        {"[KVL-config]\r\nWidth=wide\r\n", 700, 0, false, true},
        {"[KVL-config]\r\nWidth=0x2BC\r\n", 700, 0, false, true},
        {"[kvl-CONFIG]\r\nwidth=0x2bd\r\nlang=3\r\n", 701, 3, false, true},
        {"[KVL-config]\r\nWidth=\r\nLang=-1\r\nDelEmptyFolder=2\r\n", 700, -1, true, true},
        {"[KVL-config]\r\nLang=English\r\nDelEmptyFolder=yes\r\n[CreateApp]\r\nLangList=no\r\n", 700, 0, false, true},
        {"[CreateApp]\r\nLangList=0\r\n", 700, 0, false, false},
    };
    // A fresh tree per case keeps one case's file from leaking into the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TempTree tree;
        tree.Write(u"config.ini"_s, c.text);
        const Settings read = ReadBoth(tree.Path(u"config.ini"_s));
        EXPECT_EQ(read.mainWindowWidth, c.mainWindowWidth);
        EXPECT_EQ(read.language, c.language);
        EXPECT_EQ(read.removeEmptyFolders, c.removeEmptyFolders);
        EXPECT_EQ(read.createLanguagePack, c.createLanguagePack);
    }
}

// A plain file named "program" stands where the folder should be, so writing config.ini under it
// must fail.
TEST(Settings, UnwritableProgramFolderFailsWithThePath) {
    TempTree tree;
    tree.Write(u"program"_s, "not a folder");
    const QString path = SettingsPath(ProgramFolder(tree.Path(u"program"_s)));
    IniFile file(path);
    try {
        QStringList kept;
        WriteSettings(file, Settings{}, kept);
        ADD_FAILURE() << "no error";
    } catch (const Error& error) {
        // The message names the target path with the platform's own separators.
        EXPECT_EQ(error.Message(), u"Unable to write to "_s + QDir::toNativeSeparators(path));
    }
    // The failed write must not touch the file that blocked it.
    EXPECT_EQ(tree.Read(u"program"_s), QByteArray("not a folder"));
}

// A folder name with a line break would become a key of its own (an
// archiver to run, say): it is kept out, the folder stored before stays, and
// every other key is written.
TEST(Settings, AFirmwareFolderWithALineBreakIsNotStoredAndTheOldOneIsKept) {
    // A NUL character is tried alongside CR, LF and CRLF.
    for (const QString& breaking : {u"\n"_s, u"\r"_s, u"\r\n"_s, QString(QChar(u'\0'))}) {
        SCOPED_TRACE(breaking.toStdString());
        TempTree tree;
        tree.Write(u"config.ini"_s, "[KVL-config]\r\nFW_Path=/old/fw\r\n");
        const QString path = tree.Path(u"config.ini"_s);
        Settings settings;
        // The path carries a section header and an Archiver key after the break, as text that
        // would start new lines if written raw.
        settings.firmwarePath = u"/tmp/fw"_s + breaking + u"[KVL-config]"_s + breaking + u"Archiver=/tmp/evil"_s;
        settings.mainWindowWidth = 900;
        IniFile file(path);
        QStringList kept;
        WriteSettings(file, settings, kept);
        // Exactly one message is expected, for the refused path alone.
        ASSERT_EQ(kept.size(), 1);
        EXPECT_TRUE(kept.first().contains(u"line break"_s)) << kept.first().toStdString();
        EXPECT_FALSE(kept.first().contains(u'\n')) << "the message is one line";
        const IniFile written(path);
        // The earlier FW_Path is still read back, no Archiver key appears (the "none" default
        // comes back), and Width shows that the other keys were still written.
        EXPECT_EQ(written.ReadString(u"KVL-config"_s, u"FW_Path"_s, {}), u"/old/fw"_s);
        EXPECT_EQ(written.ReadString(u"KVL-config"_s, u"Archiver"_s, u"none"_s), u"none"_s);
        EXPECT_EQ(written.ReadInteger(u"KVL-config"_s, u"Width"_s, 0), 900);
    }
}

}  // namespace
}  // namespace vestrane
