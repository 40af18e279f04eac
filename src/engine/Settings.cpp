// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/Settings.h"

#include "platform/IniFile.h"
#include "platform/PathText.h"
#include "platform/ProgramFolder.h"

#include <QDir>

namespace vestrane {
namespace {

// Section that holds the general keys. Key names such as "Width" also appear in other sections, so
// a value is found only by its section and key together.
const QString kGeneral = QStringLiteral("KVL-config");
const QString kWidth = QStringLiteral("Width");
const QString kHeight = QStringLiteral("Height");

}  // namespace

// Only the file name is fixed here; ProgramFolder::File decides the folder it is resolved against.
QString SettingsPath(const ProgramFolder& program) { return program.File(QStringLiteral("config.ini")); }

// Overwrites only firmwarePath and language. Every other member of `settings` keeps the value the
// caller put there, so this pass and ReadWindowSettings can fill one struct in turn.
void ReadPromptSettings(const IniFile& file, Settings& settings) {
    // A default-built Settings supplies each fallback, so the first-start values live only in the
    // struct's member initializers. For example, a missing "Lang" key yields 0.
    const Settings defaults;
    settings.firmwarePath = file.ReadString(kGeneral, QStringLiteral("FW_Path"), defaults.firmwarePath);
    settings.language = file.ReadInteger(kGeneral, QStringLiteral("Lang"), defaults.language);
}

void ReadWindowSettings(const IniFile& file, Settings& settings) {
    const Settings defaults;
    settings.mainWindowWidth = file.ReadInteger(kGeneral, kWidth, defaults.mainWindowWidth);
    // "MyApp" carries two keys, Width and Height, and both belong to the user lists.
    settings.userListsWidth = file.ReadInteger(QStringLiteral("MyApp"), kWidth, defaults.userListsWidth);
    settings.userListsHeight = file.ReadInteger(QStringLiteral("MyApp"), kHeight, defaults.userListsHeight);
    settings.column1Width = file.ReadInteger(QStringLiteral("Panel2"), kWidth, defaults.column1Width);
    settings.column2Width = file.ReadInteger(QStringLiteral("Panel3"), kWidth, defaults.column2Width);
    settings.column3Width = file.ReadInteger(QStringLiteral("Panel4"), kWidth, defaults.column3Width);
    settings.column4Width = file.ReadInteger(QStringLiteral("Panel5"), kWidth, defaults.column4Width);
    settings.commandPanelWidth = file.ReadInteger(QStringLiteral("Panel7"), kWidth, defaults.commandPanelWidth);
    settings.listPanelWidth = file.ReadInteger(QStringLiteral("Panel8"), kWidth, defaults.listPanelWidth);
    // The two options go through ReadBool and the sizes through ReadInteger. A missing
    // DelEmptyFolder leaves false, and a missing LangList leaves true.
    settings.removeEmptyFolders =
        file.ReadBool(kGeneral, QStringLiteral("DelEmptyFolder"), defaults.removeEmptyFolders);
    settings.createLanguagePack =
        file.ReadBool(QStringLiteral("CreateApp"), QStringLiteral("LangList"), defaults.createLanguagePack);
    settings.deletionListHeight = file.ReadInteger(QStringLiteral("ListDel"), kHeight, defaults.deletionListHeight);
}

// `kept` is only appended to, never cleared, so messages from earlier calls stay in it.
void WriteSettings(IniFile& file, const Settings& settings, QStringList& kept) {
    // When the path is refused, FW_Path is not written at all, so whatever line the file held
    // before survives this save.
    if (IniFile::Storable(settings.firmwarePath)) {
        file.WriteString(kGeneral, QStringLiteral("FW_Path"), settings.firmwarePath);
    } else {
        kept.append(QStringLiteral("The firmware folder \"%1\" was not stored in %2: its name holds a line break; "
                                   "the folder stored before is kept")
                        .arg(VisibleControls(settings.firmwarePath), QDir::toNativeSeparators(file.Path())));
    }
    // The remaining writes run unconditionally in this sequence. ListDel is written before the two
    // options here, although ReadWindowSettings reads it last.
    file.WriteInteger(kGeneral, QStringLiteral("Lang"), settings.language);
    file.WriteInteger(kGeneral, kWidth, settings.mainWindowWidth);
    file.WriteInteger(QStringLiteral("MyApp"), kWidth, settings.userListsWidth);
    file.WriteInteger(QStringLiteral("MyApp"), kHeight, settings.userListsHeight);
    file.WriteInteger(QStringLiteral("Panel2"), kWidth, settings.column1Width);
    file.WriteInteger(QStringLiteral("Panel3"), kWidth, settings.column2Width);
    file.WriteInteger(QStringLiteral("Panel4"), kWidth, settings.column3Width);
    file.WriteInteger(QStringLiteral("Panel5"), kWidth, settings.column4Width);
    file.WriteInteger(QStringLiteral("Panel7"), kWidth, settings.commandPanelWidth);
    file.WriteInteger(QStringLiteral("Panel8"), kWidth, settings.listPanelWidth);
    file.WriteInteger(QStringLiteral("ListDel"), kHeight, settings.deletionListHeight);
    file.WriteBool(kGeneral, QStringLiteral("DelEmptyFolder"), settings.removeEmptyFolders);
    file.WriteBool(QStringLiteral("CreateApp"), QStringLiteral("LangList"), settings.createLanguagePack);
}

}  // namespace vestrane
