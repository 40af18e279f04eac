// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/Catalogue.h"

#include <algorithm>

namespace vestrane {
namespace {

// List base, English name, language list, probe mode, restore archive.
constexpr std::array<CatalogueEntry, 53> kCatalogue{{
    {u"settingwizard", u"Settings wizard", true, ProbeMode::WithLanguages, u"settingwizard"},
    {u"podcasting", u"Podcasting", true, ProbeMode::WithLanguages, u"podcasting"},
    {u"musicshop", u"Ovi Music", true, ProbeMode::WithLanguages, u"musicshop"},
    {u"Drawing", u"Drawing", true, ProbeMode::WithLanguages, u"Drawing"},
    {u"adobereader", u"Adobe Reader", true, ProbeMode::WithLanguages, u"adobereader"},
    {u"quickoffice", u"Quick Office", true, ProbeMode::WithLanguages, u"quickoffice"},
    {u"NokiaMaps", u"OVI Maps", true, ProbeMode::WithLanguages, u"NokiaMaps"},
    {u"filebrowser", u"FileBrowser", false, ProbeMode::ListOnly, u"filebrowser"},
    {u"zip_manager", u"ZIP Manager", true, ProbeMode::WithLanguages, u"zip_manager"},
    {u"search", u"Search", true, ProbeMode::WithLanguages, u"search"},
    {u"ovi_store", u"Ovi store", true, ProbeMode::WithLanguages, u"ovi_store"},
    {u"Calc", u"Calculator", true, ProbeMode::WithLanguages, u"Calc"},
    {u"Radio", u"Radio", true, ProbeMode::WithLanguages, u"Radio"},
    {u"dictionary", u"Dictionary", true, ProbeMode::WithLanguages, u"dictionary"},
    {u"voicerecorder", u"Voice recorder", true, ProbeMode::WithLanguages, u"voicerecorder"},
    {u"email", u"E-Mail", true, ProbeMode::WithLanguages, u"email"},
    {u"browser", u"Nokia Browser", true, ProbeMode::WithLanguages, u"browser"},
    {u"OviContact", u"Ovi Contacts", true, ProbeMode::WithLanguages, u"OviContact"},
    {u"SlideUnlock", u"Swipe to Unlock", true, ProbeMode::WithLanguages, u"SlideUnlock"},
    {u"Accessery", u"Accessory setup", true, ProbeMode::WithLanguages, u"Accessery"},
    {u"Switch", u"Phone switch", true, ProbeMode::WithLanguages, u"Switch"},
    {u"ImagePrint", u"Image print", true, ProbeMode::WithLanguages, u"ImagePrint"},
    {u"ImageEditor", u"Image Editor", true, ProbeMode::WithLanguages, u"ImageEditor"},
    {u"VideoCall", u"Video Call", true, ProbeMode::WithLanguages, u"VideoCall"},
    {u"Speeddial", u"Speed dial", true, ProbeMode::WithLanguages, u"Speeddial"},
    {u"about", u"About", true, ProbeMode::WithLanguages, u"about"},
    {u"activenotes", u"Active notes", true, ProbeMode::WithLanguages, u"activenotes"},
    {u"Chat", u"Chat", true, ProbeMode::WithLanguages, u"Chat"},
    {u"help", u"Help", true, ProbeMode::WithLanguages, u"help"},
    {u"My Nokia", u"My Nokia", true, ProbeMode::WithLanguages, u"My Nokia"},
    {u"Notes", u"Notes", true, ProbeMode::WithLanguages, u"Notes"},
    {u"OVI Sync", u"Ovi Sync", true, ProbeMode::WithLanguages, u"OVI Sync"},
    {u"TTS + Message Reader", u"Message reader", true, ProbeMode::WithLanguages, u"TTS + Message Reader"},
    {u"VOICECOMMANDS", u"Voice commands", true, ProbeMode::WithLanguages, u"VOICECOMMANDS"},
    {u"share online_sbaeo", u"Share Online", true, ProbeMode::WithLanguages, u"share online_sbaeo"},
    {u"Converter", u"Converter", true, ProbeMode::WithLanguages, u"Converter"},
    {u"Operator Menu", u"Operator menu", true, ProbeMode::WithLanguages, u"Operator Menu"},
    {u"Welcome2", u"Welcome", true, ProbeMode::WithLanguages, u"Welcome2"},
    {u"ApplicationUpdate", u"SW update", true, ProbeMode::WithLanguages, u"ApplicationUpdate"},
    {u"MusicPlayer", u"Music Player", true, ProbeMode::WithLanguages, u"MusicPlayer"},
    {u"FileManager", u"File Manager", true, ProbeMode::WithLanguages, u"FileManager"},
    {u"Here And Now", u"Here and Now", true, ProbeMode::WithLanguages, u"Here And Now"},
    {u"Gallery", u"Gallery", true, ProbeMode::WithLanguages, u"Gallery"},
    {u"Videosharing", u"Video sharing", true, ProbeMode::WithLanguages, u"Videosharing"},
    {u"Internet Phone", u"Internet Phone", true, ProbeMode::WithLanguages, u"Internet Phone"},
    {u"OVI Sync+Switch", u"", true, ProbeMode::NotProbed, u"OVI Sync+Switch"},
    {u"Shazam", u"Shazam", true, ProbeMode::WithLanguages, u"Shazam"},
    {u"Bounce", u"Bounce", true, ProbeMode::ListOnly, u"Bounce"},
    {u"WLAN", u"WiFi\\WLAN", true, ProbeMode::WithLanguages, u"WLAN"},
    {u"Boingo", u"Boingo", true, ProbeMode::WithLanguages, u"Boingo"},
    {u"JoikuSpot", u"JoikuSpot", true, ProbeMode::WithLanguages, u"JoikuSpot"},
    {u"Qik", u"Qik", true, ProbeMode::WithLanguages, u"Qik"},
    {u"Vlingo", u"Vlingo", true, ProbeMode::WithLanguages, u"Vlingo"},
}};

// Holds the 52 applications in the order CheckApps probes and reports them. The combined "OVI
// Sync+Switch" row is absent, so it is never probed, and the order differs from the table's:
// "about" comes first here but 26th in kCatalogue. Each name must match a kCatalogue base, because
// CheckApps dereferences FindEntryByBase's result without a null check.
constexpr std::array<QStringView, 52> kDetectionOrder{u"about",
                                                      u"settingwizard",
                                                      u"podcasting",
                                                      u"musicshop",
                                                      u"Drawing",
                                                      u"adobereader",
                                                      u"quickoffice",
                                                      u"NokiaMaps",
                                                      u"filebrowser",
                                                      u"zip_manager",
                                                      u"search",
                                                      u"ovi_store",
                                                      u"activenotes",
                                                      u"Chat",
                                                      u"help",
                                                      u"My Nokia",
                                                      u"Notes",
                                                      u"OVI Sync",
                                                      u"TTS + Message Reader",
                                                      u"VOICECOMMANDS",
                                                      u"Converter",
                                                      u"Operator Menu",
                                                      u"Welcome2",
                                                      u"share online_sbaeo",
                                                      u"Radio",
                                                      u"Calc",
                                                      u"dictionary",
                                                      u"voicerecorder",
                                                      u"email",
                                                      u"browser",
                                                      u"OviContact",
                                                      u"SlideUnlock",
                                                      u"Accessery",
                                                      u"Switch",
                                                      u"ImagePrint",
                                                      u"ImageEditor",
                                                      u"VideoCall",
                                                      u"Speeddial",
                                                      u"ApplicationUpdate",
                                                      u"MusicPlayer",
                                                      u"FileManager",
                                                      u"Here And Now",
                                                      u"Gallery",
                                                      u"Videosharing",
                                                      u"Internet Phone",
                                                      u"Shazam",
                                                      u"Bounce",
                                                      u"WLAN",
                                                      u"Boingo",
                                                      u"JoikuSpot",
                                                      u"Qik",
                                                      u"Vlingo"};

// Help follows About: without it the archive that Backup makes for Help
// could never be put back.
constexpr std::array<QStringView, 53> kRestoreOrder{u"filebrowser",
                                                    u"activenotes",
                                                    u"Chat",
                                                    u"Drawing",
                                                    u"musicshop",
                                                    u"podcasting",
                                                    u"OVI Sync",
                                                    u"Notes",
                                                    u"settingwizard",
                                                    u"Radio",
                                                    u"dictionary",
                                                    u"Calc",
                                                    u"search",
                                                    u"browser",
                                                    u"email",
                                                    u"voicerecorder",
                                                    u"VOICECOMMANDS",
                                                    u"SlideUnlock",
                                                    u"Accessery",
                                                    u"Operator Menu",
                                                    u"zip_manager",
                                                    u"quickoffice",
                                                    u"adobereader",
                                                    u"Welcome2",
                                                    u"My Nokia",
                                                    u"about",
                                                    u"help",
                                                    u"OviContact",
                                                    u"Switch",
                                                    u"Speeddial",
                                                    u"TTS + Message Reader",
                                                    u"NokiaMaps",
                                                    u"ovi_store",
                                                    u"share online_sbaeo",
                                                    u"ImageEditor",
                                                    u"Converter",
                                                    u"ImagePrint",
                                                    u"VideoCall",
                                                    u"ApplicationUpdate",
                                                    u"FileManager",
                                                    u"MusicPlayer",
                                                    u"Here And Now",
                                                    u"Gallery",
                                                    u"Videosharing",
                                                    u"Internet Phone",
                                                    u"OVI Sync+Switch",
                                                    u"Shazam",
                                                    u"Bounce",
                                                    u"WLAN",
                                                    u"Boingo",
                                                    u"JoikuSpot",
                                                    u"Qik",
                                                    u"Vlingo"};

// Turns an entry into its row index, the bit position Ticks uses, by pointer subtraction against
// the table. It holds only for references into kCatalogue itself, such as those from Catalogue(),
// FindEntryByBase or CombinedEntry; a copy made elsewhere gives a meaningless index. For example,
// the row for "filebrowser" sits eight entries in and yields 7.
size_t RowOf(const CatalogueEntry& entry) { return static_cast<size_t>(&entry - kCatalogue.data()); }

}  // namespace

// The span's static extent of 53 must equal the array's; changing the table's size means changing
// the header declaration as well.
std::span<const CatalogueEntry, 53> Catalogue() { return kCatalogue; }
// Has 52 names because the combined row is left out; that count is fixed in the header's return
// type.
std::span<const QStringView, 52> DetectionOrder() { return kDetectionOrder; }
// Has 53 names, the combined row's among them, so Return can restore the shared archive when
// either Sync or Switch is ticked.
std::span<const QStringView, 53> RestoreOrder() { return kRestoreOrder; }

// Scans the table linearly in row order and returns the first row whose base matches, ignoring
// case. So "wlan", "Wlan" and "WLAN" all find the WLAN row. A name the table does not hold, or an
// empty one, gives nullptr, and every caller below checks for that except CheckApps.
const CatalogueEntry* FindEntryByBase(QStringView base) {
    const auto it = std::find_if(kCatalogue.begin(), kCatalogue.end(), [&base](const CatalogueEntry& entry) {
        return entry.base.compare(base, Qt::CaseInsensitive) == 0;
    });
    // Returns a pointer into the static table, so it stays valid for the whole program and must
    // not be freed.
    return it == kCatalogue.end() ? nullptr : &*it;
}

// Finds the one row whose probe is NotProbed. The table holds exactly one such row ("OVI
// Sync+Switch"), so the dereference never reaches end(). Removing that row, or giving it another
// probe mode, would make this dereference past the end.
const CatalogueEntry& CombinedEntry() {
    return *std::find_if(kCatalogue.begin(), kCatalogue.end(),
                         [](const CatalogueEntry& entry) { return entry.IsCombined(); });
}

// Unknown names and the combined row are silently dropped. The combined row's bit therefore stays
// clear forever, and its state is derived from Sync and Switch in IsTakenForAssembly and
// IsTakenForRestore instead.
void Ticks::Set(QStringView base, bool ticked) {
    const CatalogueEntry* entry = FindEntryByBase(base);
    // Calling Set twice with the same name just overwrites the bit, so repeated or conflicting
    // calls keep the last value.
    if (entry != nullptr && !entry->IsCombined()) bits_.set(RowOf(*entry), ticked);
}

// A name the catalogue does not hold reads as unticked rather than failing. The combined row's
// base always reads as unticked, since Set never stores it.
bool Ticks::IsTicked(QStringView base) const {
    const CatalogueEntry* entry = FindEntryByBase(base);
    return entry != nullptr && IsTicked(*entry);
}

// Reads the bit directly, so it has the same RowOf precondition: the entry must come from the
// table itself.
bool Ticks::IsTicked(const CatalogueEntry& entry) const { return bits_.test(RowOf(entry)); }

// Ticks every row but the combined one by walking the detection order, which holds exactly those
// 52 bases. The combined row would be dropped by Set anyway.
Ticks Ticks::AllApplications() {
    Ticks ticks;
    for (QStringView base : kDetectionOrder) ticks.Set(base, true);
    return ticks;
}

// For the combined row, both applications must be ticked. With Sync ticked and Switch not, the
// Sync row is assembled and the combined row is not.
bool IsTakenForAssembly(const CatalogueEntry& entry, const Ticks& ticks) {
    if (entry.IsCombined()) return ticks.IsTicked(kSyncBase) && ticks.IsTicked(kSwitchBase);
    return ticks.IsTicked(entry);
}

// Restore is looser than assembly for the combined row: either application suffices. With only
// Switch ticked, Return still restores the "OVI Sync+Switch" archive along with the Switch row.
bool IsTakenForRestore(const CatalogueEntry& entry, const Ticks& ticks) {
    if (entry.IsCombined()) return ticks.IsTicked(kSyncBase) || ticks.IsTicked(kSwitchBase);
    return ticks.IsTicked(entry);
}

}  // namespace vestrane
