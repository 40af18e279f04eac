// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/ArchiveNames.h"

#include "platform/IniFile.h"
#include "platform/ProgramFolder.h"

namespace vestrane {

QString ArchiverPath(const ProgramFolder& program, const QString& executableFolder) {
    const IniFile settings(program.File(QStringLiteral("config.ini")));
    const QString configured = settings.ReadString(QStringLiteral("KVL-config"), QStringLiteral("Archiver"), QString());
    if (!configured.isEmpty()) return configured;
#ifdef Q_OS_WIN
    Q_UNUSED(executableFolder);
    return QStringLiteral("C:\\Program Files\\WinRAR\\rar.exe");
#else
    // Its own name, so it never shadows a real RAR archiver on the PATH.
    return executableFolder + QStringLiteral("/vestrane-rar");
#endif
}

QString ArchivePath(const ProgramFolder& program, const QString& name) {
    return program.File(QStringLiteral("back/") + name + QStringLiteral(".rsis"));
}

namespace {

// The archive as the archiver, started in the program folder, is told it:
// "back/NAME.rsis", spelt as on disk when it exists in another letter case.
QString ArchiveArgument(const ProgramFolder& program, const QString& name) {
    return ArchivePath(program, name).mid(program.Path().size() + 1);
}

}  // namespace

QStringList AddArguments(const ProgramFolder& program, const QString& staging, const QString& name) {
    return {QStringLiteral("a"),   QStringLiteral("-o+"),          QStringLiteral("-ep1"),        QStringLiteral("-r"),
            QStringLiteral("-dw"), ArchiveArgument(program, name), staging + QStringLiteral("/*")};
}

QStringList ExtractArguments(const ProgramFolder& program, const QString& name, const QString& destination) {
    return {QStringLiteral("x"), QStringLiteral("-o+"), ArchiveArgument(program, name), destination};
}

}  // namespace vestrane
