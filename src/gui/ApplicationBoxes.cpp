// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/ApplicationBoxes.h"

#include <algorithm>
#include <array>

namespace vestrane {
namespace {

// Box, list base, design caption, English caption (empty: the design caption
// stays), column, row, hint.
constexpr std::array<ApplicationBox, 52> kBoxes{{
    {3, u"settingwizard", u"Мастер настроек", u"Settings wizard", 2, 5, u""},
    {4, u"podcasting", u"Подкасты", u"Podcasting", 3, 4, u""},
    {5, u"musicshop", u"Музыка OVI", u"Ovi Music", 1, 9, u""},
    {6, u"Drawing", u"Рисовалка", u"Drawing", 0, 0, u""},
    {7, u"adobereader", u"Adobe Reader", u"Adobe Reader", 0, 4, u""},
    {8, u"quickoffice", u"Quick Office", u"Quick Office", 0, 3, u""},
    {9, u"NokiaMaps", u"OVI Maps", u"OVI Maps", 2, 0, u""},
    {2, u"filebrowser", u"FileBrowser", u"FileBrowser", 0, 1, u""},
    {1, u"zip_manager", u"ZIP Manager", u"ZIP Manager", 0, 2, u""},
    {11, u"search", u"Поиск", u"Search", 3, 3, u""},
    {12, u"ovi_store", u"Магазин OVI", u"Ovi store", 1, 10, u""},
    {34, u"Calc", u"Калькулятор", u"Calculator", 1, 1, u""},
    {32, u"Radio", u"Радио", u"Radio", 3, 0, u""},
    {33, u"dictionary", u"Словарь", u"Dictionary", 3, 1, u""},
    {35, u"voicerecorder", u"Диктофон", u"Voice recorder", 0, 8, u""},
    {37, u"email", u"Элек. почта", u"E-Mail", 2, 3, u"Электронная почта"},
    {36, u"browser", u"Nokia Browser", u"Nokia Browser", 2, 2, u""},
    {39, u"OviContact", u"Контакты OVI", u"Ovi Contacts", 1, 7, u""},
    {40, u"SlideUnlock", u"Swipe to Unlock", u"Swipe to Unlock", 2, 12, u""},
    {41, u"Accessery", u"Настр. аксесуар.", u"Accessory setup", 1, 6, u""},
    {42, u"Switch", u"Перенос дан.", u"Phone switch", 0, 9, u""},
    {44, u"ImagePrint", u"Фотопечать", u"Image print", 0, 11, u""},
    {45, u"ImageEditor", u"Ред. изображ.", u"Image Editor", 2, 11, u""},
    {46, u"VideoCall", u"Видеовызов", u"Video Call", 2, 9, u""},
    {49, u"Speeddial", u"Быстрый набор", u"Speed dial", 1, 12, u""},
    {13, u"about", u"О программе", u"About", 0, 7, u""},
    {18, u"activenotes", u"Акт. Заметки", u"Active notes", 1, 4, u"Активные заметки"},
    {14, u"Chat", u"Чат", u"Chat", 3, 2, u""},
    {17, u"help", u"Справка", u"Help", 0, 12, u""},
    {16, u"My Nokia", u"My Nokia", u"My Nokia", 0, 6, u""},
    {15, u"Notes", u"Заметки", u"Notes", 1, 5, u""},
    {21, u"OVI Sync", u"Синхрон. OVI", u"Ovi Sync", 1, 8, u""},
    {19, u"TTS + Message Reader", u"Чтение Сообщ.", u"Message reader", 1, 3, u"Чтение сообщений"},
    {20, u"VOICECOMMANDS", u"Голосовые ком.", u"Voice commands", 1, 2, u"Голосовые команды"},
    {22, u"share online_sbaeo", u"Обмен в интер.", u"Share Online", 2, 6, u""},
    {23, u"Converter", u"Конвертер", u"Converter", 0, 10, u""},
    {25, u"Operator Menu", u"Меню оператора", u"Operator menu", 1, 0, u""},
    {26, u"Welcome2", u"Welcome", u"Welcome", 0, 5, u""},
    {30, u"ApplicationUpdate", u"Обновление ПО", u"SW update", 2, 4, u""},
    {31, u"MusicPlayer", u"Муз. плеер", u"Music Player", 3, 5, u""},
    {47, u"FileManager", u"Файл-менеджер", u"File Manager", 1, 11, u""},
    {52, u"Here And Now", u"Здесь и сейчас", u"Here and Now", 2, 1, u""},
    {53, u"Gallery", u"Галерея", u"Gallery", 3, 6, u""},
    {24, u"Videosharing", u"Видеообмен", u"Video sharing", 2, 8, u""},
    {27, u"Internet Phone", u"Интернет-тел.", u"Internet Phone", 2, 10, u""},
    {43, u"Shazam", u"Shazam", u"", 3, 12, u""},
    {28, u"Bounce", u"Bounce", u"", 3, 7, u""},
    {51, u"WLAN", u"WiFi\\WLAN", u"", 2, 7, u""},
    {38, u"Boingo", u"Boingo", u"", 3, 8, u""},
    {50, u"JoikuSpot", u"JoikuSpot", u"", 3, 9, u""},
    {54, u"Qik", u"Qik", u"", 3, 11, u""},
    {55, u"Vlingo", u"Vlingo", u"", 3, 10, u""},
}};

}  // namespace

// The span views the static table itself, so its entries and any pointer into them last for the
// whole run. They come in catalogue order, not in order of number: box 3 is first and box 55 is
// last.
std::span<const ApplicationBox, 52> ApplicationBoxes() { return kBoxes; }

// This looks through all 52 entries one by one. The numbers run from 1 to 55 with no repeats, and
// 10, 29 and 48 are left out, so FindApplicationBox(29) gives nullptr just as 0 or 56 does.
const ApplicationBox* FindApplicationBox(int number) {
    // The search follows catalogue order, but since no number repeats, the order never changes
    // which box comes back.
    const auto it = std::find_if(kBoxes.begin(), kBoxes.end(),
                                 [number](const ApplicationBox& box) { return box.number == number; });
    // The pointer points into the static table and is never owned by the caller, who must check
    // for nullptr before reading the box.
    return it == kBoxes.end() ? nullptr : &*it;
}

// Only letter case is ignored, and spaces and every other character must match, so "ovi sync"
// finds box 21 ("OVI Sync") while "OVISync" finds nothing.
const ApplicationBox* FindApplicationBox(QStringView base) {
    const auto it = std::find_if(kBoxes.begin(), kBoxes.end(), [base](const ApplicationBox& box) {
        // compare returns zero only on a match; with CaseInsensitive, "calc" and "CALC" both match
        // the base "Calc" of box 34.
        return box.base.compare(base, Qt::CaseInsensitive) == 0;
    });
    // As with the number lookup, the first match in catalogue order is returned, and an empty or
    // unknown base gives nullptr.
    return it == kBoxes.end() ? nullptr : &*it;
}

}  // namespace vestrane
