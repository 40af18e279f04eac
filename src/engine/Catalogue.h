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

/// One row of the application catalogue: the fixed table that ties an
/// application, known by its list base name, to its list files, its detection
/// probe, its place in list assembly and its backup archive. The list files
/// themselves are data beside the program (SISDel/<base>.txt,
/// SISDel/lang/<base>.txt). How a window shows an application is the window's
/// business.
struct CatalogueEntry {
    QStringView base;  ///< list base name
    QStringView name;  ///< English name, as progress reports it; empty for the combined row
    bool hasLanguageList;
    ProbeMode probe;
    QStringView restoreArchive;  ///< name of the archive Return looks for

    bool IsCombined() const { return probe == ProbeMode::NotProbed; }
};

/// Ovi Sync and Phone switch together stand for the combined row.
inline constexpr QStringView kSyncBase = u"OVI Sync";
inline constexpr QStringView kSwitchBase = u"Switch";
/// Applications that Add asks about, and those whose folders Delete removes.
inline constexpr QStringView kSettingsWizardBase = u"settingwizard";
inline constexpr QStringView kBrowserBase = u"browser";
inline constexpr QStringView kApplicationUpdateBase = u"ApplicationUpdate";
inline constexpr QStringView kAdobeReaderBase = u"adobereader";
inline constexpr QStringView kQuickOfficeBase = u"quickoffice";
inline constexpr QStringView kHelpBase = u"help";

/// The 53 rows in table order, the order of list assembly.
std::span<const CatalogueEntry, 53> Catalogue();

/// The 52 applications' list base names in detection order.
std::span<const QStringView, 52> DetectionOrder();

/// The list base names in restore order, the combined row's among them
/// (taken when either of its applications is ticked). Help follows About, so
/// that the archive Backup writes for it can be put back.
std::span<const QStringView, 53> RestoreOrder();

/// The row whose list base name matches, without regard to case; nullptr
/// when none does.
const CatalogueEntry* FindEntryByBase(QStringView base);
const CatalogueEntry& CombinedEntry();

/// Which catalogue applications are ticked, by list base name. Plain data,
/// so the engine never reads a widget.
class Ticks {
public:
    /// A name the catalogue does not hold, or the combined row's, is ignored.
    void Set(QStringView base, bool ticked);
    bool IsTicked(QStringView base) const;
    bool IsTicked(const CatalogueEntry& entry) const;
    bool Any() const { return bits_.any(); }
    static Ticks AllApplications();

private:
    std::bitset<53> bits_;  // by catalogue row
};

/// Whether assembly takes a row: its application is ticked; for the combined
/// row, both of its applications are.
bool IsTakenForAssembly(const CatalogueEntry& entry, const Ticks& ticks);
/// Whether Return restores a row: its application is ticked; for the
/// combined row, either of its applications is.
bool IsTakenForRestore(const CatalogueEntry& entry, const Ticks& ticks);

}  // namespace vestrane
