// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/Catalogue.h"
#include "engine/Language.h"
#include "gui/ApplicationBoxes.h"
#include "gui/Texts.h"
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
    // Both parts are lowercased and joined with '/'. For example, ("Btn", "Calculate") becomes
    // "btn/calculate", so names that differ only in case become one.
    return section.toString().toLower() + u'/' + key.toString().toLower();
}

// Every key the program reads, with every default it carries for it.
QMap<QString, QSet<QString>> TableKeys() {
    // One key may carry several defaults, so each name maps to a set.
    QMap<QString, QSet<QString>> keys;
    for (const TextKey* text : WindowTextKeys()) keys[Name(text->section, text->key)].insert(text->english.toString());
    for (const ApplicationBox& box : ApplicationBoxes()) {
        // A box with an empty English caption has no AppCheck key at all; box 51 below is one such
        // box.
        if (!box.englishCaption.isEmpty())
            keys[Name(u"AppCheck", box.englishCaption)].insert(box.englishCaption.toString());
    }
    const HeldTexts defaults;
    // The member pointer reads each held text's default from a default-constructed HeldTexts.
    for (const HeldRead& row : HeldReads()) keys[Name(row.section, row.key)].insert(defaults.*row.held);
    return keys;
}

// name is the lowercased section/key, as made by Name; value is the text after '=' as written.
struct FileKey {
    QString name;
    QString value;
};

// The keys of a shipped language file in file order; fails on a file that is
// not UTF-16 LE with a byte-order mark.
std::vector<FileKey> ShippedKeys(const QString& language) {
    const QByteArray bytes = test::ReadBytes(QStringLiteral(VESTRANE_SOURCE_DIR "/data/lang/") + language + u".lng"_s);
    // FF FE is the UTF-16 LE byte-order mark. EXPECT rather than ASSERT lets the lines still be
    // read and checked.
    EXPECT_TRUE(bytes.startsWith("\xFF\xFE")) << language.toStdString() << " has no UTF-16 LE mark";
    std::vector<FileKey> keys;
    QString section;
    for (const QString& line : SplitListLines(DecodeListText(bytes))) {
        if (line.startsWith(u'[')) {
            // "[Btn]" becomes "Btn": one character is dropped from each end, so the closing
            // bracket must be the line's last character.
            section = line.mid(1, line.size() - 2);
        } else if (const qsizetype equals = line.indexOf(u'='); equals > 0) {
            keys.push_back({Name(section, line.left(equals)), line.mid(equals + 1)});
        } else {
            EXPECT_TRUE(line.isEmpty()) << "stray line in " << language.toStdString() << ": " << line.toStdString();
        }
    }
    return keys;
}

TEST(LanguageFiles, EnglishHoldsExactlyTheTableKeysWithTheirDefaults) {
    const QMap<QString, QSet<QString>> table = TableKeys();
    QSet<QString> seen;
    for (const FileKey& key : ShippedKeys(u"English"_s)) {
        EXPECT_TRUE(table.contains(key.name)) << "not read by the program: " << key.name.toStdString();
        // The file may not invent a wording: its value must be one of the program's own defaults
        // for that key.
        EXPECT_TRUE(table.value(key.name).contains(key.value))
            << key.name.toStdString() << " = " << key.value.toStdString() << " is not a default";
        // A key listed twice is reported even if both values are defaults.
        EXPECT_FALSE(seen.contains(key.name)) << "twice: " << key.name.toStdString();
        seen.insert(key.name);
    }
    // The reverse check: every key the program reads must appear in the file.
    for (auto it = table.begin(); it != table.end(); ++it)
        EXPECT_TRUE(seen.contains(it.key())) << "missing: " << it.key().toStdString();
}

TEST(LanguageFiles, RussianHoldsEveryKeyWithATranslation) {
    QSet<QString> english;
    for (const FileKey& key : ShippedKeys(u"English"_s)) english.insert(key.name);
    QSet<QString> russian;
    for (const FileKey& key : ShippedKeys(u"Russian"_s)) {
        EXPECT_FALSE(key.value.isEmpty()) << key.name.toStdString();
        russian.insert(key.name);
    }
    // The Russian file has exactly English's keys, none of them empty.
    EXPECT_EQ(russian, english);

    // The messages are the texts most easily left untranslated.
    const IniFile file(QStringLiteral(VESTRANE_SOURCE_DIR "/data/lang/Russian.lng"));
    const HeldTexts held = ReadHeldTexts(file);
    EXPECT_EQ(held.done, u"Готово!"_s);
    EXPECT_EQ(held.listEmptyWord, u"пуст"_s);
    EXPECT_EQ(held.willBeRemoved, u"Будет удалено:"_s);
    EXPECT_EQ(Texts(file).text(key::enterThePathToTheFirmware), u"Введите путь к прошивке"_s);
    EXPECT_EQ(Texts(file).text(key::detecting), u"Поиск приложений прошивки"_s);
}

TEST(ApplicationBoxes, EveryCatalogueApplicationHasOneBoxAndOnePlace) {
    std::set<int> numbers;
    std::set<QString> bases;
    std::set<std::pair<int, int>> places;
    for (const ApplicationBox& box : ApplicationBoxes()) {
        // insert().second is false for a repeat, so a reused number or grid cell is reported with
        // the box's number.
        EXPECT_TRUE(numbers.insert(box.number).second) << box.number;
        EXPECT_TRUE(places.insert({box.column, box.row}).second) << box.number;
        EXPECT_GE(box.column, 0);
        // The boxes sit on a grid of 4 columns by 13 rows.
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
    // Of 1..55, three numbers are skipped, which leaves 52. That matches the 52 distinct bases
    // checked below.
    for (int number = 1; number <= 55; ++number)
        if (number != 10 && number != 29 && number != 48) expected.insert(number);
    EXPECT_EQ(numbers, expected);
    EXPECT_EQ(bases.size(), 52u);

    EXPECT_EQ(FindApplicationBox(51)->designCaption, u"WiFi\\WLAN");
    EXPECT_TRUE(FindApplicationBox(51)->englishCaption.isEmpty());
    EXPECT_EQ(FindApplicationBox(20)->hint, u"Голосовые команды");
    // A box can also be found by a name, here giving the same box as number 16. A name with no box
    // gives null.
    EXPECT_EQ(FindApplicationBox(u"my nokia"), FindApplicationBox(16));
    EXPECT_EQ(FindApplicationBox(48), nullptr);
    EXPECT_EQ(FindApplicationBox(29), nullptr);
    EXPECT_EQ(FindApplicationBox(u"OVI Sync+Switch"), nullptr);
}

TEST(Texts, AnswerByKeyWithoutRegardToCaseAndEnglishForTheRest) {
    TempTree tree;
    tree.Write(u"x.lng"_s,
               "[btn]\r\ncalculate=Rechnen\r\n[Lbl]\r\nWILL BE REMOVED=\r\n[Progress]\r\nCreate=Liste %1\r\n");
    const Texts texts{IniFile(tree.Path(u"x.lng"_s))};
    EXPECT_EQ(texts.text(key::calculate), u"Rechnen"_s);
    // A present but empty value stays empty; it is not replaced by the English.
    EXPECT_EQ(texts.text(key::willBeRemoved), QString());  // present and empty
    EXPECT_EQ(texts.text(key::creatingTheList).arg(u"Mine"_s), u"Liste Mine"_s);
    EXPECT_EQ(texts.text(key::pathToTheFirmware), u"Path to the firmware:"_s);
    // With no file at all, each key answers with its English default, as a missing file does on
    // the next line.
    EXPECT_EQ(Texts().text(key::calculate), u"Calculate"_s);
    EXPECT_EQ(Texts{IniFile(tree.Path(u"none.lng"_s))}.text(key::donationAppeal), key::donationAppeal.english);

    // As a translator: the file's value by section and key, nothing for a key it lacks.
    EXPECT_EQ(texts.translate("Btn", "Calculate"), u"Rechnen"_s);
    // translate gives a null string for a missing key, whereas text() falls back to English.
    EXPECT_TRUE(texts.translate("Btn", "Return").isNull());
    EXPECT_TRUE(Texts().translate("Btn", "Calculate").isNull());
    EXPECT_FALSE(texts.isEmpty());
}

TEST(Texts, EveryKeyIsListedOnce) {
    std::set<QString> names;
    for (const TextKey* text : WindowTextKeys())
        EXPECT_TRUE(names.insert(Name(text->section, text->key)).second) << text->key.toString().toStdString();
    // Each label whose key a held text shares keeps its own default.
    EXPECT_EQ(key::willBeRemoved.english, u"Will be removed");
    EXPECT_EQ(HeldTexts().willBeRemoved, u"Will be removed:"_s);
}

}  // namespace
}  // namespace vestrane
