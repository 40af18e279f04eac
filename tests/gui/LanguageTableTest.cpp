// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/Catalogue.h"
#include "gui/ApplicationBoxes.h"
#include "gui/LanguageTable.h"
#include "platform/FileSystem.h"
#include "platform/IniFile.h"
#include "platform/ListFile.h"
#include "support/TempTree.h"

#include <QMap>
#include <QSet>

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace vestrane {
namespace {

using namespace Qt::StringLiterals;
using test::TempTree;

// Section and key as the reader matches them: without regard to case.
QString Name(QStringView section, QStringView key) {
    // Lower-cases both parts, so section "LBL" with key "will BE removed" becomes "lbl/will be
    // removed", the same name as "[Lbl]" with "Will be removed".
    return section.toString().toLower() + u'/' + key.toString().toLower();
}

// Every key the program reads, with every default it carries for it.
QMap<QString, QSet<QString>> TableKeys() {
    QMap<QString, QSet<QString>> keys;
    // A key may be read by more than one table with different defaults, so each name collects a
    // set; the English file only has to match one member of it.
    for (const auto reads : {LanguagePassReads(), PromptReads(), PackageReads()}) {
        for (const LanguageRead& row : reads) {
            // ListState rows are left out because their applied value is built from the held words
            // listEmptyWord and listReady, not from a default text of their own.
            if (row.target != LanguageTarget::ListState)
                keys[Name(row.section, row.key)].insert(row.defaultText.toString());
        }
    }
    // A default-constructed HeldTexts carries the initial values; row.held is a pointer to member,
    // so defaults.*row.held reads that field's default.
    const HeldTexts defaults;
    for (const HeldRead& row : HeldReads()) keys[Name(row.section, row.key)].insert(defaults.*row.held);
    return keys;
}

// Name is already normalised by Name(); value is the raw text after the first '='.
struct FileKey {
    QString name;
    QString value;
};

// The keys of a shipped language file in file order; fails on a file that is
// not UTF-16 LE with a byte-order mark.
std::vector<FileKey> ShippedKeys(const QString& language) {
    const QByteArray bytes = test::ReadBytes(QStringLiteral(VESTRANE_SOURCE_DIR "/data/lang/") + language + u".lng"_s);
    // EXPECT rather than ASSERT, so the keys are still parsed and reported when the mark is
    // absent.
    EXPECT_TRUE(bytes.startsWith("\xFF\xFE")) << language.toStdString() << " has no UTF-16 LE mark";
    std::vector<FileKey> keys;
    QString section;
    for (const QString& line : SplitListLines(DecodeListText(bytes))) {
        if (line.startsWith(u'[')) {
            // Drops the first and last character, which takes the line to end in ']'.
            section = line.mid(1, line.size() - 2);
        } else if (const qsizetype equals = line.indexOf(u'='); equals > 0) {
            // Splits at the first '=', so a value may itself contain '='; equals > 0 sends a line
            // that starts with '=' to the stray-line check.
            keys.push_back({Name(section, line.left(equals)), line.mid(equals + 1)});
        } else {
            // Only blank lines may be neither a section nor a key.
            EXPECT_TRUE(line.isEmpty()) << "stray line in " << language.toStdString() << ": " << line.toStdString();
        }
    }
    return keys;
}

// Checks both directions: each file key is read with one of its defaults and appears once, and
// each table key appears in the file.
TEST(LanguageFiles, EnglishHoldsExactlyTheTableKeysWithTheirDefaults) {
    const QMap<QString, QSet<QString>> table = TableKeys();
    QSet<QString> seen;
    for (const FileKey& key : ShippedKeys(u"English"_s)) {
        EXPECT_TRUE(table.contains(key.name)) << "not read by the program: " << key.name.toStdString();
        EXPECT_TRUE(table.value(key.name).contains(key.value))
            << key.name.toStdString() << " = " << key.value.toStdString() << " is not a default";
        EXPECT_FALSE(seen.contains(key.name)) << "twice: " << key.name.toStdString();
        seen.insert(key.name);
    }
    // Reverse direction: a key the program reads but the file lacks.
    for (auto it = table.begin(); it != table.end(); ++it)
        EXPECT_TRUE(seen.contains(it.key())) << "missing: " << it.key().toStdString();
}

// Because sets are compared, only the key names must match; order and repeats in the Russian file
// are not checked here.
TEST(LanguageFiles, RussianHoldsEveryKeyWithATranslation) {
    QSet<QString> english;
    for (const FileKey& key : ShippedKeys(u"English"_s)) english.insert(key.name);
    QSet<QString> russian;
    for (const FileKey& key : ShippedKeys(u"Russian"_s)) {
        EXPECT_FALSE(key.value.isEmpty()) << key.name.toStdString();
        russian.insert(key.name);
    }
    EXPECT_EQ(russian, english);

    // The messages are the texts most easily left untranslated.
    const IniFile file(QStringLiteral(VESTRANE_SOURCE_DIR "/data/lang/Russian.lng"));
    // Reads the file through the same path the program uses, so a key that is present but misspelt
    // falls back to its English default and fails these checks.
    const HeldTexts held = ReadHeldTexts(file);
    EXPECT_EQ(held.done, u"Готово!"_s);
    EXPECT_EQ(held.listEmptyWord, u"пуст"_s);
    EXPECT_EQ(held.willBeRemoved, u"Будет удалено:"_s);
    EXPECT_EQ(ReadPromptTexts(file).label, u"Введите путь к прошивке"_s);
}

// Each translated application box must name a real box with a matching English caption, and each
// box with an English caption must be translated.
TEST(LanguageTable, CheckBoxesAgreeWithTheirOwners) {
    const QString prefix = u"applicationCheckBox:"_s;
    QSet<QString> bases;
    for (const LanguageRead& row : LanguagePassReads()) {
        // Catalogue boxes are named "applicationCheckBox:" plus their base; the key must equal the
        // box's englishCaption.
        if (row.section == u"AppCheck" && row.object.startsWith(prefix)) {
            // Every translated catalogue box, under the key its table names for it.
            const QString base = row.object.mid(prefix.size()).toString();
            bases.insert(base);
            const ApplicationBox* box = FindApplicationBox(base);
            ASSERT_NE(box, nullptr) << base.toStdString();
            EXPECT_EQ(box->englishCaption, row.key) << base.toStdString();
        } else if (row.section == u"AppCheck") {
            // The two option boxes of the same section.
            EXPECT_TRUE(row.object == u"selectAllCheckBox" || row.object == u"removeEmptyFoldersCheckBox")
                << row.object.toString().toStdString();
        }
    }
    // Box 51 has an empty englishCaption, so its base must not occur among the translated ones.
    for (const ApplicationBox& box : ApplicationBoxes())
        EXPECT_EQ(bases.contains(box.base.toString()), !box.englishCaption.isEmpty())
            << box.base.toString().toStdString();
}

// Numbers and grid cells are unique, cells lie in a 4 by 13 grid, and each box maps to a single,
// non-combined catalogue entry.
TEST(ApplicationBoxes, EveryCatalogueApplicationHasOneBoxAndOnePlace) {
    std::set<int> numbers;
    std::set<QString> bases;
    std::set<std::pair<int, int>> places;
    for (const ApplicationBox& box : ApplicationBoxes()) {
        EXPECT_TRUE(numbers.insert(box.number).second) << box.number;
        EXPECT_TRUE(places.insert({box.column, box.row}).second) << box.number;
        EXPECT_GE(box.column, 0);
        EXPECT_LT(box.column, 4);
        EXPECT_GE(box.row, 0);
        EXPECT_LT(box.row, 13);
        const CatalogueEntry* entry = FindEntryByBase(box.base);
        ASSERT_NE(entry, nullptr) << box.number;
        EXPECT_EQ(entry->base, box.base);
        EXPECT_FALSE(entry->IsCombined());
        bases.insert(box.base.toString());
        EXPECT_EQ(FindApplicationBox(box.number), &box);
    }
    // 1 to 55 but for the two option boxes and the missing 48.
    std::set<int> expected;
    // 55 numbers minus 10, 29 and 48 leaves 52, which matches the count of distinct bases below.
    for (int number = 1; number <= 55; ++number)
        if (number != 10 && number != 29 && number != 48) expected.insert(number);
    EXPECT_EQ(numbers, expected);
    EXPECT_EQ(bases.size(), 52u);

    EXPECT_EQ(FindApplicationBox(51)->designCaption, u"WiFi\\WLAN");
    EXPECT_TRUE(FindApplicationBox(51)->englishCaption.isEmpty());
    EXPECT_EQ(FindApplicationBox(20)->hint, u"Голосовые команды");
    // Lookup by base and lookup by number must land on the same box.
    EXPECT_EQ(FindApplicationBox(u"my nokia"), FindApplicationBox(16));
    EXPECT_EQ(FindApplicationBox(48), nullptr);
    EXPECT_EQ(FindApplicationBox(29), nullptr);
    // A name with no box of its own gives null.
    EXPECT_EQ(FindApplicationBox(u"OVI Sync+Switch"), nullptr);
}

// What a pass sets, as "target=value" lines in reading order.
QStringList Pass(const IniFile& file, HeldTexts& held) {
    QStringList applied;
    WalkLanguagePass(file, held, [&](const LanguageRead& row, const QString& value) {
        // ListState lines show the held words as they stand when that row is reached, e.g.
        // "state=empty|ready" with no file.
        if (row.target == LanguageTarget::ListState)
            applied.append(u"state="_s + held.listEmptyWord + u'|' + held.listReady);
        else
            applied.append(QString::number(row.form) + u'.' +
                           (row.object.isEmpty() ? u"caption"_s : row.object.toString()) +
                           (row.target == LanguageTarget::Hint ? u".hint"_s : QString()) + u'=' + value);
    });
    return applied;
}

TEST(LanguagePass, FilesSetTheirKeysAndDefaultsFillTheRest) {
    TempTree tree;
    struct Case {
        const char* name;
        QByteArray text;  // none: no file
        QStringList expectedSome;
        const char16_t* done;
        const char16_t* willBeRemoved;
    };
    // Cases: all defaults, one override, an empty value plus mixed case, and a key whose name
    // matches a section name.
    const std::vector<Case> cases{
        {"no file",
         {},
         {u"1.applicationCheckBox:Drawing=Drawing"_s, u"1.removedLabel=Will be removed"_s,
          u"1.freedLabel=Will be freed:"_s, u"state=empty|ready"_s, u"4.caption=Donate"_s, u"1.donateButton=Donate"_s,
          u"1.clearButton.hint=Clear"_s, u"5.caption=Create a schedule for removing"_s},
         u"Done!",
         u"Will be removed:"},
        {"only Drawing",
         "[AppCheck]\r\nDrawing=Paint\r\n",
         {u"1.applicationCheckBox:Drawing=Paint"_s, u"1.applicationCheckBox:filebrowser=FileBrowser"_s,
          u"1.selectAllCheckBox=Select All"_s},
         u"Done!",
         u"Will be removed:"},
        {"empty value, other case",
         "[msg]\r\nmsg_done=\r\n[LBL]\r\nwill BE removed=Gone\r\nReady=Bereit\r\n",
         {u"1.removedLabel=Gone"_s, u"state=empty|Bereit"_s},
         u"",
         u"Gone"},
        {"key name as section",
         "[Donate]\r\nDonate=wrong\r\nIf you liked=Thanks\r\n[Btn]\r\nDonate=Give\r\n",
         {u"1.donateButton=Give"_s, u"4.caption=Give"_s, u"4.appealText=Thanks"_s},
         u"Done!",
         u"Will be removed:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The path is built even when no file is written, so the "no file" case reads a missing
        // file.
        const QString path = tree.Path(QString::fromLatin1(c.name) + u".lng"_s);
        if (!c.text.isNull()) tree.Write(QString::fromLatin1(c.name) + u".lng"_s, c.text);
        HeldTexts held;
        // A stale value shows that the pass overwrites done every time, with the default when the
        // key is absent.
        held.done = u"stale"_s;
        const QStringList applied = Pass(IniFile(path), held);
        for (const QString& expected : c.expectedSome)
            EXPECT_TRUE(applied.contains(expected)) << expected.toStdString();
        EXPECT_EQ(held.done, QString::fromUtf16(c.done));
        EXPECT_EQ(held.willBeRemoved, QString::fromUtf16(c.willBeRemoved));
    }
}

TEST(LanguagePass, ReadsInTheFixedOrder) {
    TempTree tree;
    HeldTexts held;
    // A missing file gives the default order with every value known.
    const QStringList applied = Pass(IniFile(tree.Path(u"none.lng"_s)), held);
    // The state word follows the two state words and precedes the main window's labels.
    const qsizetype state = applied.indexOf(u"state=empty|ready"_s);
    // Indexing around state relies on the state line being present; indexOf would give -1
    // otherwise.
    EXPECT_EQ(applied.at(state - 1), u"1.listLabel=List"_s);
    EXPECT_EQ(applied.at(state + 1), u"1.firmwareLabel=Path to the firmware:"_s);
    EXPECT_EQ(applied.first(), u"1.applicationCheckBox:Drawing=Drawing"_s);
    // Index 46 is the last AppCheck option box; the main window's buttons start at 47.
    EXPECT_EQ(applied.at(46), u"1.removeEmptyFoldersCheckBox=Remove empty folders"_s);
    EXPECT_EQ(applied.at(47), u"1.calculateButton=Calculate"_s);
    EXPECT_EQ(applied.last(), u"5.languagePackCheckBox=Create a language pack"_s);
    // The window captions come together, after the main window, then the memo.
    const qsizetype captions = applied.indexOf(u"3.caption=My App"_s);
    // Captions of forms 3, 4 and 6 come as one block, with form 4's appeal text right after.
    EXPECT_EQ(applied.mid(captions, 3),
              (QStringList{u"3.caption=My App"_s, u"4.caption=Donate"_s, u"6.caption=List of files to delete"_s}));
    EXPECT_TRUE(applied.at(captions + 3).startsWith(u"4.appealText=If you liked"_s));
    EXPECT_LT(applied.indexOf(u"1.deleteButton.hint=Delete"_s), captions);
}

TEST(LanguagePass, PromptTextsComeFromTheirOwnKeys) {
    TempTree tree;
    // Only the label key is given; chooserTitle must fall back to its default.
    tree.Write(u"a.lng"_s, "[LBL]\r\nEnter the path to the firmware=Path?\r\n");
    const PromptTexts some = ReadPromptTexts(IniFile(tree.Path(u"a.lng"_s)));
    EXPECT_EQ(some.label, u"Path?"_s);
    EXPECT_EQ(some.chooserTitle, u"Specify the directory with the unpacked firmware"_s);
    EXPECT_EQ(ReadPromptTexts(IniFile(tree.Path(u"none.lng"_s))).label, u"Enter the path to the firmware"_s);
}

}  // namespace
}  // namespace vestrane
