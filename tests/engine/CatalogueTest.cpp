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

std::set<int> ApplicationBoxes() {
    std::set<int> boxes;
    for (int box = 1; box <= 55; ++box) {
        if (box != kRemoveEmptyFoldersBox && box != kSelectAllBox && box != 48) boxes.insert(box);
    }
    return boxes;
}

TEST(CatalogueTest, EveryApplicationBoxHasOneRowAndOnePlace) {
    std::set<int> rows;
    std::set<std::pair<int, int>> places;
    for (const CatalogueEntry& entry : Catalogue()) {
        if (entry.IsCombined()) continue;
        EXPECT_TRUE(rows.insert(entry.box).second) << entry.box;
        EXPECT_TRUE(places.insert({entry.column, entry.row}).second) << entry.box;
        EXPECT_GE(entry.column, 0);
        EXPECT_LT(entry.column, 4);
        EXPECT_GE(entry.row, 0);
        EXPECT_LT(entry.row, 13);
    }
    EXPECT_EQ(rows, ApplicationBoxes());

    const auto detection = DetectionOrder();
    EXPECT_EQ(std::set<int>(detection.begin(), detection.end()), ApplicationBoxes());

    // Every box is restored once, Help right after About; the combined row once.
    const auto restore = RestoreOrder();
    std::set<int> restored(restore.begin(), restore.end());
    EXPECT_EQ(restored.size(), restore.size());
    restored.erase(0);
    EXPECT_EQ(restored, ApplicationBoxes());
    const auto about = std::find(restore.begin(), restore.end(), 13);
    ASSERT_NE(about, restore.end());
    EXPECT_EQ(*(about + 1), kHelpBox);
}

TEST(CatalogueTest, ParticularRows) {
    EXPECT_EQ(Catalogue()[0].base, u"settingwizard");
    EXPECT_EQ(Catalogue()[52].base, u"Vlingo");

    const CatalogueEntry* fileBrowser = FindEntry(2);
    ASSERT_NE(fileBrowser, nullptr);
    EXPECT_FALSE(fileBrowser->hasLanguageList);
    EXPECT_EQ(fileBrowser->probe, ProbeMode::ListOnly);
    EXPECT_EQ(FindEntry(28)->probe, ProbeMode::ListOnly);  // Bounce
    EXPECT_TRUE(FindEntry(28)->hasLanguageList);
    EXPECT_EQ(FindEntry(kHelpBox)->restoreArchive, u"help");
    EXPECT_EQ(FindEntry(51)->formCaption, u"WiFi\\WLAN");
    EXPECT_TRUE(FindEntry(51)->englishCaption.isEmpty());
    EXPECT_EQ(FindEntry(20)->hint, u"Голосовые команды");
    EXPECT_EQ(FindEntryByBase(QStringLiteral("my nokia")), FindEntry(16));
    EXPECT_EQ(FindEntry(48), nullptr);
    EXPECT_EQ(FindEntry(kSelectAllBox), nullptr);

    const CatalogueEntry& combined = CombinedEntry();
    EXPECT_EQ(combined.base, u"OVI Sync+Switch");
    EXPECT_EQ(combined.probe, ProbeMode::NotProbed);
    // Assembly takes it only with both boxes; Return with either.
    Ticks sync;
    sync.Set(kSyncBox, true);
    EXPECT_FALSE(IsTakenForAssembly(combined, sync));
    EXPECT_TRUE(IsTakenForRestore(combined, sync));
    sync.Set(kSwitchBox, true);
    EXPECT_TRUE(IsTakenForAssembly(combined, sync));
}

TEST(CatalogueTest, EveryRowHasItsListFilesBesideTheProgram) {
    const QString data = QStringLiteral(VESTRANE_SOURCE_DIR "/data/SISDel/");
    for (const CatalogueEntry& entry : Catalogue()) {
        const QString base = entry.base.toString();
        EXPECT_TRUE(QFileInfo(data + base + QStringLiteral(".txt")).isFile()) << base.toStdString();
        EXPECT_EQ(QFileInfo(data + QStringLiteral("lang/") + base + QStringLiteral(".txt")).isFile(),
                  entry.hasLanguageList)
            << base.toStdString();
    }
}

TEST(LanguageCodesTest, HoldsTheHundredAndTenCodesInOrder) {
    LanguageCodeTable table;
    FillLanguageCodes(table);
    EXPECT_EQ(table, LanguageCodes());
    EXPECT_EQ(table[0], QStringLiteral("01"));
    EXPECT_EQ(table[8], QStringLiteral("09"));
    EXPECT_EQ(table[9], QStringLiteral("10"));
    EXPECT_EQ(table[102], QStringLiteral("103"));
    EXPECT_EQ(table[103], QStringLiteral("129"));
    EXPECT_EQ(table[109], QStringLiteral("326"));
    const QSet<QString> codes(table.begin(), table.end());
    EXPECT_EQ(codes.size(), 110);
    for (const char* absent : {"1", "9", "104", "128", "130", "156", "162"})
        EXPECT_FALSE(codes.contains(QString::fromLatin1(absent))) << absent;
}

}  // namespace
}  // namespace vestrane
