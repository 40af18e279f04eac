// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

namespace vestrane {

class IniFile;
class ProgramFolder;

/// What the program keeps from one run to the next in config.ini: window and
/// panel sizes in pixels, the last firmware folder, the language's position in
/// the language list and two options. The members start at the values a first
/// start without the file takes.
struct Settings {
    QString firmwarePath;             ///< KVL-config/FW_Path: shown by the prompt
    int language = 0;                 ///< KVL-config/Lang: position in the language list; -1 for none
    int mainWindowWidth = 700;        ///< KVL-config/Width
    int userListsWidth = 300;         ///< MyApp/Width
    int userListsHeight = 283;        ///< MyApp/Height
    int column1Width = 100;           ///< Panel2/Width
    int column2Width = 100;           ///< Panel3/Width
    int column3Width = 100;           ///< Panel4/Width
    int column4Width = 100;           ///< Panel5/Width
    int commandPanelWidth = 100;      ///< Panel7/Width (the panel itself never goes below its minimum)
    int listPanelWidth = 100;         ///< Panel8/Width (that panel takes what the others leave)
    int deletionListHeight = 200;     ///< ListDel/Height: the deletion list viewer
    bool removeEmptyFolders = false;  ///< KVL-config/DelEmptyFolder
    bool createLanguagePack = true;   ///< CreateApp/LangList

    bool operator==(const Settings&) const = default;
};

/// config.ini in the program folder.
QString SettingsPath(const ProgramFolder& program);

/// The first start-up pass, made while the prompt is created: "FW_Path" and
/// "Lang". Missing or malformed values take their defaults; reading never fails.
void ReadPromptSettings(const IniFile& file, Settings& settings);

/// The second start-up pass, made once every window exists: the sizes and the
/// two options ("KVL-config"/"Width", "MyApp", the panels, "DelEmptyFolder",
/// "LangList", then "ListDel").
void ReadWindowSettings(const IniFile& file, Settings& settings);

/// Writes the fourteen keys in their fixed order, each write replacing one key
/// and leaving every other line of the file (the optional "Archiver" key among
/// them) as it was. A firmware folder whose name holds CR, LF or NUL is not
/// written (its line break would make keys of its own, an "Archiver" among
/// them): the value stored before stays, and `kept` gets a sentence saying so.
/// Throws Error "Unable to write to <path>" at the first write the disk
/// refuses; the keys after it are not written.
void WriteSettings(IniFile& file, const Settings& settings, QStringList& kept);

}  // namespace vestrane
