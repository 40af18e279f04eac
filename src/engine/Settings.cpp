// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/Settings.h"

#include "platform/IniFile.h"
#include "platform/ProgramFolder.h"

namespace vestrane {
namespace {

const QString kGeneral = QStringLiteral("KVL-config");
const QString kWidth = QStringLiteral("Width");
const QString kHeight = QStringLiteral("Height");

}  // namespace

QString SettingsPath(const ProgramFolder& program) { return program.File(QStringLiteral("config.ini")); }

void ReadPromptSettings(const IniFile& file, Settings& settings) {
    const Settings defaults;
    settings.firmwarePath = file.ReadString(kGeneral, QStringLiteral("FW_Path"), defaults.firmwarePath);
    settings.language = file.ReadInteger(kGeneral, QStringLiteral("Lang"), defaults.language);
}

void ReadWindowSettings(const IniFile& file, Settings& settings) {
    const Settings defaults;
    settings.mainWidth = file.ReadInteger(kGeneral, kWidth, defaults.mainWidth);
    settings.myAppWidth = file.ReadInteger(QStringLiteral("MyApp"), kWidth, defaults.myAppWidth);
    settings.myAppHeight = file.ReadInteger(QStringLiteral("MyApp"), kHeight, defaults.myAppHeight);
    settings.panel2Width = file.ReadInteger(QStringLiteral("Panel2"), kWidth, defaults.panel2Width);
    settings.panel3Width = file.ReadInteger(QStringLiteral("Panel3"), kWidth, defaults.panel3Width);
    settings.panel4Width = file.ReadInteger(QStringLiteral("Panel4"), kWidth, defaults.panel4Width);
    settings.panel5Width = file.ReadInteger(QStringLiteral("Panel5"), kWidth, defaults.panel5Width);
    settings.panel7Width = file.ReadInteger(QStringLiteral("Panel7"), kWidth, defaults.panel7Width);
    settings.panel8Width = file.ReadInteger(QStringLiteral("Panel8"), kWidth, defaults.panel8Width);
    settings.delEmptyFolder = file.ReadBool(kGeneral, QStringLiteral("DelEmptyFolder"), defaults.delEmptyFolder);
    settings.langList = file.ReadBool(QStringLiteral("CreateApp"), QStringLiteral("LangList"), defaults.langList);
    settings.listHeight = file.ReadInteger(QStringLiteral("ListDel"), kHeight, defaults.listHeight);
}

void WriteSettings(IniFile& file, const Settings& settings) {
    file.WriteString(kGeneral, QStringLiteral("FW_Path"), settings.firmwarePath);
    file.WriteInteger(kGeneral, QStringLiteral("Lang"), settings.language);
    file.WriteInteger(kGeneral, kWidth, settings.mainWidth);
    file.WriteInteger(QStringLiteral("MyApp"), kWidth, settings.myAppWidth);
    file.WriteInteger(QStringLiteral("MyApp"), kHeight, settings.myAppHeight);
    file.WriteInteger(QStringLiteral("Panel2"), kWidth, settings.panel2Width);
    file.WriteInteger(QStringLiteral("Panel3"), kWidth, settings.panel3Width);
    file.WriteInteger(QStringLiteral("Panel4"), kWidth, settings.panel4Width);
    file.WriteInteger(QStringLiteral("Panel5"), kWidth, settings.panel5Width);
    file.WriteInteger(QStringLiteral("Panel7"), kWidth, settings.panel7Width);
    file.WriteInteger(QStringLiteral("Panel8"), kWidth, settings.panel8Width);
    file.WriteInteger(QStringLiteral("ListDel"), kHeight, settings.listHeight);
    file.WriteBool(kGeneral, QStringLiteral("DelEmptyFolder"), settings.delEmptyFolder);
    file.WriteBool(QStringLiteral("CreateApp"), QStringLiteral("LangList"), settings.langList);
}

}  // namespace vestrane
