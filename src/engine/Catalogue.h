// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringView>

#include <array>
#include <bitset>
#include <span>

namespace vestrane {

enum class ProbeMode {
    ListOnly = 0,       ///< the list file alone decides presence
    WithLanguages = 1,  ///< the list file and its language variants
    NotProbed,          ///< the combined row
};

/// One row of the application catalogue: the fixed table that ties a check
/// box of the main window to its list files, its detection probe, its place
/// in list assembly and its backup archive. The list files themselves are
/// data beside the program (SISDel/<base>.txt, SISDel/lang/<base>.txt).
struct CatalogueEntry {
    int box;                  ///< check box number (CheckBoxN); 0 for the combined row
    QStringView formCaption;  ///< design caption on the main window
    QStringView
        englishCaption;  ///< language-file key and English default; empty: the form caption stays in every language
    QStringView base;    ///< list base name
    bool hasLanguageList;
    ProbeMode probe;
    QStringView restoreArchive;  ///< name of the archive Return looks for
    int column;                  ///< 0..3: which catalogue panel; -1 for the combined row
    int row;                     ///< 0..12: place from the top of its panel
    QStringView hint;            ///< pop-up hint, never translated; mostly empty

    bool IsCombined() const { return box == 0; }
};

/// Boxes 21 (Ovi Sync) and 42 (Phone switch) together stand for the combined row.
inline constexpr int kSyncBox = 21;
inline constexpr int kSwitchBox = 42;
/// The options of the main window that are not catalogue entries.
inline constexpr int kRemoveEmptyFoldersBox = 10;
inline constexpr int kSelectAllBox = 29;
/// Boxes whose ticks Add asks about, and those whose folders Delete removes.
inline constexpr int kSettingsWizardBox = 3;
inline constexpr int kBrowserBox = 36;
inline constexpr int kApplicationUpdateBox = 30;
inline constexpr int kAdobeReaderBox = 7;
inline constexpr int kQuickOfficeBox = 8;
inline constexpr int kHelpBox = 17;

/// The 53 rows in table order, the order of list assembly.
std::span<const CatalogueEntry, 53> Catalogue();

/// The 52 application boxes in detection order.
std::span<const int, 52> DetectionOrder();

/// The boxes in restore order; 0 stands for the combined row (taken when
/// either of its boxes is ticked). Help follows About, so that the archive
/// Backup writes for it can be put back.
std::span<const int, 53> RestoreOrder();

/// The row of an application box; nullptr for any other number.
const CatalogueEntry* FindEntry(int box);
/// The row whose list base name matches, without regard to case.
const CatalogueEntry* FindEntryByBase(const QString& base);
const CatalogueEntry& CombinedEntry();

/// Which application boxes are ticked. Plain data, so the engine never reads
/// a widget.
class Ticks {
public:
    void Set(int box, bool ticked) {
        if (box > 0 && box < 56) bits_.set(static_cast<size_t>(box), ticked);
    }
    bool IsTicked(int box) const { return box > 0 && box < 56 && bits_.test(static_cast<size_t>(box)); }
    bool Any() const { return bits_.any(); }
    static Ticks AllApplications();

private:
    std::bitset<56> bits_;
};

/// Whether assembly takes a row: its box is ticked; for the combined row,
/// both of its boxes are.
bool IsTakenForAssembly(const CatalogueEntry& entry, const Ticks& ticks);
/// Whether Return restores a row: its box is ticked; for the combined row,
/// either of its boxes is.
bool IsTakenForRestore(const CatalogueEntry& entry, const Ticks& ticks);

}  // namespace vestrane
