// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/Language.h"
#include "platform/FileSystem.h"
#include "platform/IniFile.h"
#include "platform/ProgramFolder.h"
#include "support/TempTree.h"

#include <gtest/gtest.h>

#include <set>

namespace vestrane {
namespace {

using namespace Qt::StringLiterals;
using test::TempTree;

// Tests the language layer. ReadHeldTexts fills a HeldTexts from a .lng ini file whose section and
// key names may differ in case from the expected places, and defaults fill whatever the file
// lacks. ListStateWord picks the empty word or the ready word from an item count.
// FindLanguageNames and LanguageFilePath turn the program's lang folder into names and back into
// paths. HeldReads is checked to give each held text a separate section and key pair, compared in
// lower case.
TEST(HeldTexts, FilesSetTheirKeysWithoutRegardToCaseAndDefaultsFillTheRest) {
    TempTree tree;
    // msg_done with an empty value sets done to an empty string instead of keeping the default.
    tree.Write(u"a.lng"_s,
               "[msg]\r\nmsg_done=\r\n[LBL]\r\nwill BE removed=Gone\r\n[Hint]\r\nUnverified list=Check it\r\n");
    const HeldTexts held = ReadHeldTexts(IniFile(tree.Path(u"a.lng"_s)));
    EXPECT_EQ(held.done, QString());
    EXPECT_EQ(held.willBeRemoved, u"Gone"_s);
    EXPECT_EQ(held.unverifiedList, u"Check it"_s);
    // A key the file does not hold keeps its default.
    EXPECT_EQ(held.files, HeldTexts().files);
    // A missing file gives the defaults.
    EXPECT_EQ(ReadHeldTexts(IniFile(tree.Path(u"none.lng"_s))).stopped, HeldTexts().stopped);

    // Every held text has a place of its own.
    std::set<QString> places;
    for (const HeldRead& row : HeldReads()) {
        // Places are lowercased before insertion, so two rows that differ only in case collide and
        // fail the test.
        EXPECT_TRUE(places.insert(row.section.toString().toLower() + u'/' + row.key.toString().toLower()).second)
            << row.key.toString().toStdString();
    }
}

TEST(LanguagePass, ListStateWordFollowsTheItemCount) {
    HeldTexts held;
    held.listReady = u"bereit"_s;
    held.listEmptyWord = u"leer"_s;
    // Only a count of zero picks the empty word; 1 and 70000 alike are ready.
    EXPECT_EQ(ListStateWord(held, 0), u"leer"_s);
    EXPECT_EQ(ListStateWord(held, 1), u"bereit"_s);
    EXPECT_EQ(ListStateWord(held, 70000), u"bereit"_s);
}

TEST(LanguageNames, ListsLngEntriesInEnumerationOrderWithoutTheExtension) {
    TempTree tree;
    // Only names ending in .lng, in any case, count; .txt and .lng.bak do not.
    for (const char* name : {"lang/Russian.lng", "lang/Suomi.2011.lng", "lang/English.lng", "lang/UPPER.LNG",
                             "lang/notes.txt", "lang/English.lng.bak"})
        tree.Write(QString::fromLatin1(name), "[Lbl]\r\nList=Lista\r\n");
    tree.MakeDir(u"lang/dir.lng"_s);  // the search returns folders too
    const ProgramFolder program(tree.Root());
    RealFileSystem fs;
    const QStringList names = FindLanguageNames(fs, program);
    // Only the last extension is stripped, so Suomi.2011 keeps its inner dot.
    EXPECT_EQ(names, (QStringList{u"dir"_s, u"English"_s, u"Russian"_s, u"Suomi.2011"_s, u"UPPER"_s}));

    // A name with a dot is found again under that name.
    EXPECT_EQ(LanguageFilePath(program, names.at(3)), tree.Path(u"lang/Suomi.2011.lng"_s));
    // The file found under that name is the one written, holding List=Lista in [Lbl].
    EXPECT_EQ(IniFile(LanguageFilePath(program, names.at(3))).ReadString(u"Lbl"_s, u"List"_s, {}), u"Lista"_s);
    // No language chosen names a file that is not there.
    EXPECT_FALSE(tree.Exists(u"lang/.lng"_s));
    // An empty name still yields a path, lang/.lng.
    EXPECT_EQ(LanguageFilePath(program, QString()), tree.Path(u"lang/.lng"_s));

    EXPECT_TRUE(FindLanguageNames(fs, ProgramFolder(tree.Path(u"lang"_s))).isEmpty());  // no lang folder
}

}  // namespace
}  // namespace vestrane
