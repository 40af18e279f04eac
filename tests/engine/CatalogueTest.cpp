// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/Catalogue.h"
#include "engine/LanguageCodes.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace vestrane {
namespace {

// Checks the application catalogue and the language code table against fixed expectations. It
// covers the count of plain applications, and that detection and restore orders each cover them.
// It also checks chosen rows and their probe modes, how the combined row is taken from ticks, that
// every row's list files exist in the source tree's data folder, and the order of the language
// codes. Applications() puts the base of every non-combined row into a sorted set, which the order
// checks compare against.
std::set<QString> Applications() {
    std::set<QString> bases;
    for (const CatalogueEntry& entry : Catalogue())
        if (!entry.IsCombined()) bases.insert(entry.base.toString());
    return bases;
}

TEST(CatalogueTest, EveryApplicationIsDetectedAndRestoredOnce) {
    // Counted as distinct strings, so two rows with the same base would show here as too few.
    EXPECT_EQ(Applications().size(), 52u);
    const auto detection = DetectionOrder();
    std::set<QString> detected;
    // Going through a set drops order and repeats, so this checks only that detection covers every
    // application.
    for (QStringView base : detection) detected.insert(base.toString());
    EXPECT_EQ(detected, Applications());

    // Every application is restored once, Help right after About; the combined row once.
    const auto restore = RestoreOrder();
    std::set<QString> restored;
    for (QStringView base : restore) restored.insert(base.toString());
    // Equal sizes prove no base appears twice in restore order, since the set would have merged a
    // repeat.
    EXPECT_EQ(restored.size(), restore.size());
    // The combined row is the one extra entry; erasing it must remove exactly one element, leaving
    // only the plain applications to compare.
    EXPECT_EQ(restored.erase(CombinedEntry().base.toString()), 1u);
    EXPECT_EQ(restored, Applications());
    const auto about = std::find(restore.begin(), restore.end(), QStringView(u"about"));
    ASSERT_NE(about, restore.end());
    EXPECT_EQ(*(about + 1), kHelpBase);
    // Each restore entry must lead back, through FindEntryByBase, to a row with exactly the same
    // spelling.
    for (QStringView base : restore) EXPECT_EQ(FindEntryByBase(base)->base, base);
}

TEST(CatalogueTest, ParticularRows) {
    // Indexes 0 and 52 pin two rows, so reordering the table fails here.
    EXPECT_EQ(Catalogue()[0].base, u"settingwizard");
    EXPECT_EQ(Catalogue()[52].base, u"Vlingo");

    const CatalogueEntry* fileBrowser = FindEntryByBase(u"filebrowser");
    ASSERT_NE(fileBrowser, nullptr);
    EXPECT_FALSE(fileBrowser->hasLanguageList);
    EXPECT_EQ(fileBrowser->probe, ProbeMode::ListOnly);
    // ListOnly does not mean there is no language list: Bounce has one yet is probed without it.
    EXPECT_EQ(FindEntryByBase(u"Bounce")->probe, ProbeMode::ListOnly);
    EXPECT_TRUE(FindEntryByBase(u"Bounce")->hasLanguageList);
    EXPECT_EQ(FindEntryByBase(kHelpBase)->restoreArchive, u"help");
    // The stored name holds one literal backslash, written doubled in the C++ literal.
    EXPECT_EQ(FindEntryByBase(u"WLAN")->name, u"WiFi\\WLAN");
    EXPECT_EQ(FindEntryByBase(u"VOICECOMMANDS")->name, u"Voice commands");
    // Lookup by base ignores case: both spellings return the same row pointer.
    EXPECT_EQ(FindEntryByBase(u"my nokia"), FindEntryByBase(u"My Nokia"));
    // An unknown base yields nullptr.
    EXPECT_EQ(FindEntryByBase(u"Select All"), nullptr);

    const CatalogueEntry& combined = CombinedEntry();
    EXPECT_EQ(combined.base, u"OVI Sync+Switch");
    // The combined row is never probed on the firmware; it follows the ticks of its two
    // applications.
    EXPECT_EQ(combined.probe, ProbeMode::NotProbed);
    // Assembly takes it only with both applications; Return with either.
    Ticks sync;
    sync.Set(kSyncBase, true);
    EXPECT_FALSE(IsTakenForAssembly(combined, sync));
    EXPECT_TRUE(IsTakenForRestore(combined, sync));
    sync.Set(u"switch", true);  // names are matched without regard to case
    EXPECT_TRUE(IsTakenForAssembly(combined, sync));
    // IsTicked on kSwitchBase sees the tick that was set as "switch".
    EXPECT_TRUE(sync.IsTicked(kSwitchBase));

    // Only catalogue applications can be ticked.
    Ticks none;
    // Set ignores a name outside the catalogue.
    none.Set(u"No such list", true);
    // The combined row's own base cannot be ticked directly either, so Any stays false.
    none.Set(combined.base, true);
    EXPECT_FALSE(none.Any());
}

TEST(CatalogueTest, EveryRowHasItsListFilesBesideTheProgram) {
    // The macro is joined to the literal at compile time, so this reads the source tree's data
    // folder.
    const QString data = QStringLiteral(VESTRANE_SOURCE_DIR "/data/SISDel/");
    for (const CatalogueEntry& entry : Catalogue()) {
        const QString base = entry.base.toString();
        // Every row, the combined one included, needs SISDel/<base>.txt; the base is streamed so a
        // failure names the row.
        EXPECT_TRUE(QFileInfo(data + base + QStringLiteral(".txt")).isFile()) << base.toStdString();
        // A language list exists exactly when the row says so: an extra file fails as much as a
        // missing one.
        EXPECT_EQ(QFileInfo(data + QStringLiteral("lang/") + base + QStringLiteral(".txt")).isFile(),
                  entry.hasLanguageList)
            << base.toStdString();
    }
}

TEST(LanguageCodesTest, HoldsTheHundredAndTenCodesInOrder) {
    LanguageCodeTable table;
    FillLanguageCodes(table);
    EXPECT_EQ(table, LanguageCodes());
    // Codes below 10 carry a leading zero: index 0 is "01", index 8 "09", index 9 "10".
    EXPECT_EQ(table[0], QStringLiteral("01"));
    EXPECT_EQ(table[8], QStringLiteral("09"));
    EXPECT_EQ(table[9], QStringLiteral("10"));
    EXPECT_EQ(table[102], QStringLiteral("103"));
    // The codes run up to "103" at index 102, then jump to "129" at 103, so the table is not one
    // plain range.
    EXPECT_EQ(table[103], QStringLiteral("129"));
    EXPECT_EQ(table[109], QStringLiteral("326"));
    // A set of the 110 entries keeps 110 members, which proves no code repeats.
    const QSet<QString> codes(table.begin(), table.end());
    EXPECT_EQ(codes.size(), 110);
    // Unpadded single digits and numbers from the gaps must be absent.
    for (const char* absent : {"1", "9", "104", "128", "130", "156", "162"})
        EXPECT_FALSE(codes.contains(QString::fromLatin1(absent))) << absent;
}

}  // namespace
}  // namespace vestrane
