// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/Catalogue.h"

#include <algorithm>

namespace vestrane {
namespace {

// Box, form caption, English caption (empty: form caption kept), list base,
// language list, probe mode, restore archive, column, row, hint.
constexpr std::array<CatalogueEntry, 53> kCatalogue{{
    {3, u"Мастер настроек", u"Settings wizard", u"settingwizard", true, ProbeMode::WithLanguages, u"settingwizard", 2,
     5, u""},
    {4, u"Подкасты", u"Podcasting", u"podcasting", true, ProbeMode::WithLanguages, u"podcasting", 3, 4, u""},
    {5, u"Музыка OVI", u"Ovi Music", u"musicshop", true, ProbeMode::WithLanguages, u"musicshop", 1, 9, u""},
    {6, u"Рисовалка", u"Drawing", u"Drawing", true, ProbeMode::WithLanguages, u"Drawing", 0, 0, u""},
    {7, u"Adobe Reader", u"Adobe Reader", u"adobereader", true, ProbeMode::WithLanguages, u"adobereader", 0, 4, u""},
    {8, u"Quick Office", u"Quick Office", u"quickoffice", true, ProbeMode::WithLanguages, u"quickoffice", 0, 3, u""},
    {9, u"OVI Maps", u"OVI Maps", u"NokiaMaps", true, ProbeMode::WithLanguages, u"NokiaMaps", 2, 0, u""},
    {2, u"FileBrowser", u"FileBrowser", u"filebrowser", false, ProbeMode::ListOnly, u"filebrowser", 0, 1, u""},
    {1, u"ZIP Manager", u"ZIP Manager", u"zip_manager", true, ProbeMode::WithLanguages, u"zip_manager", 0, 2, u""},
    {11, u"Поиск", u"Search", u"search", true, ProbeMode::WithLanguages, u"search", 3, 3, u""},
    {12, u"Магазин OVI", u"Ovi store", u"ovi_store", true, ProbeMode::WithLanguages, u"ovi_store", 1, 10, u""},
    {34, u"Калькулятор", u"Calculator", u"Calc", true, ProbeMode::WithLanguages, u"Calc", 1, 1, u""},
    {32, u"Радио", u"Radio", u"Radio", true, ProbeMode::WithLanguages, u"Radio", 3, 0, u""},
    {33, u"Словарь", u"Dictionary", u"dictionary", true, ProbeMode::WithLanguages, u"dictionary", 3, 1, u""},
    {35, u"Диктофон", u"Voice recorder", u"voicerecorder", true, ProbeMode::WithLanguages, u"voicerecorder", 0, 8, u""},
    {37, u"Элек. почта", u"E-Mail", u"email", true, ProbeMode::WithLanguages, u"email", 2, 3, u"Электронная почта"},
    {36, u"Nokia Browser", u"Nokia Browser", u"browser", true, ProbeMode::WithLanguages, u"browser", 2, 2, u""},
    {39, u"Контакты OVI", u"Ovi Contacts", u"OviContact", true, ProbeMode::WithLanguages, u"OviContact", 1, 7, u""},
    {40, u"Swipe to Unlock", u"Swipe to Unlock", u"SlideUnlock", true, ProbeMode::WithLanguages, u"SlideUnlock", 2, 12,
     u""},
    {41, u"Настр. аксесуар.", u"Accessory setup", u"Accessery", true, ProbeMode::WithLanguages, u"Accessery", 1, 6,
     u""},
    {42, u"Перенос дан.", u"Phone switch", u"Switch", true, ProbeMode::WithLanguages, u"Switch", 0, 9, u""},
    {44, u"Фотопечать", u"Image print", u"ImagePrint", true, ProbeMode::WithLanguages, u"ImagePrint", 0, 11, u""},
    {45, u"Ред. изображ.", u"Image Editor", u"ImageEditor", true, ProbeMode::WithLanguages, u"ImageEditor", 2, 11, u""},
    {46, u"Видеовызов", u"Video Call", u"VideoCall", true, ProbeMode::WithLanguages, u"VideoCall", 2, 9, u""},
    {49, u"Быстрый набор", u"Speed dial", u"Speeddial", true, ProbeMode::WithLanguages, u"Speeddial", 1, 12, u""},
    {13, u"О программе", u"About", u"about", true, ProbeMode::WithLanguages, u"about", 0, 7, u""},
    {18, u"Акт. Заметки", u"Active notes", u"activenotes", true, ProbeMode::WithLanguages, u"activenotes", 1, 4,
     u"Активные заметки"},
    {14, u"Чат", u"Chat", u"Chat", true, ProbeMode::WithLanguages, u"Chat", 3, 2, u""},
    {17, u"Справка", u"Help", u"help", true, ProbeMode::WithLanguages, u"help", 0, 12, u""},
    {16, u"My Nokia", u"My Nokia", u"My Nokia", true, ProbeMode::WithLanguages, u"My Nokia", 0, 6, u""},
    {15, u"Заметки", u"Notes", u"Notes", true, ProbeMode::WithLanguages, u"Notes", 1, 5, u""},
    {21, u"Синхрон. OVI", u"Ovi Sync", u"OVI Sync", true, ProbeMode::WithLanguages, u"OVI Sync", 1, 8, u""},
    {19, u"Чтение Сообщ.", u"Message reader", u"TTS + Message Reader", true, ProbeMode::WithLanguages,
     u"TTS + Message Reader", 1, 3, u"Чтение сообщений"},
    {20, u"Голосовые ком.", u"Voice commands", u"VOICECOMMANDS", true, ProbeMode::WithLanguages, u"VOICECOMMANDS", 1, 2,
     u"Голосовые команды"},
    {22, u"Обмен в интер.", u"Share Online", u"share online_sbaeo", true, ProbeMode::WithLanguages,
     u"share online_sbaeo", 2, 6, u""},
    {23, u"Конвертер", u"Converter", u"Converter", true, ProbeMode::WithLanguages, u"Converter", 0, 10, u""},
    {25, u"Меню оператора", u"Operator menu", u"Operator Menu", true, ProbeMode::WithLanguages, u"Operator Menu", 1, 0,
     u""},
    {26, u"Welcome", u"Welcome", u"Welcome2", true, ProbeMode::WithLanguages, u"Welcome2", 0, 5, u""},
    {30, u"Обновление ПО", u"SW update", u"ApplicationUpdate", true, ProbeMode::WithLanguages, u"ApplicationUpdate", 2,
     4, u""},
    {31, u"Муз. плеер", u"Music Player", u"MusicPlayer", true, ProbeMode::WithLanguages, u"MusicPlayer", 3, 5, u""},
    {47, u"Файл-менеджер", u"File Manager", u"FileManager", true, ProbeMode::WithLanguages, u"FileManager", 1, 11, u""},
    {52, u"Здесь и сейчас", u"Here and Now", u"Here And Now", true, ProbeMode::WithLanguages, u"Here And Now", 2, 1,
     u""},
    {53, u"Галерея", u"Gallery", u"Gallery", true, ProbeMode::WithLanguages, u"Gallery", 3, 6, u""},
    {24, u"Видеообмен", u"Video sharing", u"Videosharing", true, ProbeMode::WithLanguages, u"Videosharing", 2, 8, u""},
    {27, u"Интернет-тел.", u"Internet Phone", u"Internet Phone", true, ProbeMode::WithLanguages, u"Internet Phone", 2,
     10, u""},
    {0, u"", u"", u"OVI Sync+Switch", true, ProbeMode::NotProbed, u"OVI Sync+Switch", -1, -1, u""},
    {43, u"Shazam", u"", u"Shazam", true, ProbeMode::WithLanguages, u"Shazam", 3, 12, u""},
    {28, u"Bounce", u"", u"Bounce", true, ProbeMode::ListOnly, u"Bounce", 3, 7, u""},
    {51, u"WiFi\\WLAN", u"", u"WLAN", true, ProbeMode::WithLanguages, u"WLAN", 2, 7, u""},
    {38, u"Boingo", u"", u"Boingo", true, ProbeMode::WithLanguages, u"Boingo", 3, 8, u""},
    {50, u"JoikuSpot", u"", u"JoikuSpot", true, ProbeMode::WithLanguages, u"JoikuSpot", 3, 9, u""},
    {54, u"Qik", u"", u"Qik", true, ProbeMode::WithLanguages, u"Qik", 3, 11, u""},
    {55, u"Vlingo", u"", u"Vlingo", true, ProbeMode::WithLanguages, u"Vlingo", 3, 10, u""},
}};

constexpr std::array<int, 52> kDetectionOrder{13, 3,  4,  5,  6,  7,  8,  9,  2,  1,  11, 12, 18, 14, 17, 16, 15, 21,
                                              19, 20, 23, 25, 26, 22, 32, 34, 33, 35, 37, 36, 39, 40, 41, 42, 44, 45,
                                              46, 49, 30, 31, 47, 52, 53, 24, 27, 43, 28, 51, 38, 50, 54, 55};

// 0 is the combined row. Help (17) follows About (13): without it the
// archive that Backup makes for Help could never be put back.
constexpr std::array<int, 53> kRestoreOrder{2,  18, 14, 6,  5,  4,  21, 15, 3,  32, 33, 34, 11, 36, 37, 35, 20, 40,
                                            41, 25, 1,  8,  7,  26, 16, 13, 17, 39, 42, 49, 19, 9,  12, 22, 45, 23,
                                            44, 46, 30, 47, 31, 52, 53, 24, 27, 0,  43, 28, 51, 38, 50, 54, 55};

}  // namespace

std::span<const CatalogueEntry, 53> Catalogue() { return kCatalogue; }
std::span<const int, 52> DetectionOrder() { return kDetectionOrder; }
std::span<const int, 53> RestoreOrder() { return kRestoreOrder; }

const CatalogueEntry* FindEntry(int box) {
    if (box <= 0) return nullptr;
    const auto it = std::find_if(kCatalogue.begin(), kCatalogue.end(),
                                 [box](const CatalogueEntry& entry) { return entry.box == box; });
    return it == kCatalogue.end() ? nullptr : &*it;
}

const CatalogueEntry* FindEntryByBase(const QString& base) {
    const auto it = std::find_if(kCatalogue.begin(), kCatalogue.end(), [&base](const CatalogueEntry& entry) {
        return entry.base.compare(base, Qt::CaseInsensitive) == 0;
    });
    return it == kCatalogue.end() ? nullptr : &*it;
}

const CatalogueEntry& CombinedEntry() {
    return *std::find_if(kCatalogue.begin(), kCatalogue.end(),
                         [](const CatalogueEntry& entry) { return entry.IsCombined(); });
}

Ticks Ticks::AllApplications() {
    Ticks ticks;
    for (int box : kDetectionOrder) ticks.Set(box, true);
    return ticks;
}

bool IsTakenForAssembly(const CatalogueEntry& entry, const Ticks& ticks) {
    if (entry.IsCombined()) return ticks.IsTicked(kSyncBox) && ticks.IsTicked(kSwitchBox);
    return ticks.IsTicked(entry.box);
}

bool IsTakenForRestore(const CatalogueEntry& entry, const Ticks& ticks) {
    if (entry.IsCombined()) return ticks.IsTicked(kSyncBox) || ticks.IsTicked(kSwitchBox);
    return ticks.IsTicked(entry.box);
}

}  // namespace vestrane
