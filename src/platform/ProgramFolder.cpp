#include "platform/ProgramFolder.h"

#include "platform/PathText.h"

#include <QDir>
#include <QFileInfo>

#include <filesystem>
#include <system_error>

namespace vestrane {

ProgramFolder::ProgramFolder(const QString& path)
    : path_(QDir::cleanPath(QFileInfo(path).absoluteFilePath())) {}

ProgramFolder ProgramFolder::OfExecutable() {
    // /proc/self/exe works before (and without) a QCoreApplication.
    std::error_code error;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) return ProgramFolder(QString::fromStdString(exe.parent_path().string()));
    return ProgramFolder(QDir::currentPath());
}

QString ProgramFolder::File(const QString& relative) const {
    return QDir::cleanPath(path_ + u'/' + ToNativePath(relative));
}

QString ProgramFolder::CatalogueList(const QString& base) const {
    return path_ + QStringLiteral("/SISDel/") + base + QStringLiteral(".txt");
}

QString ProgramFolder::CatalogueLanguageList(const QString& base) const {
    return path_ + QStringLiteral("/SISDel/lang/") + base + QStringLiteral(".txt");
}

QString ProgramFolder::UserList(const QString& name) const {
    return path_ + QStringLiteral("/MyApp/") + name + QStringLiteral(".txt");
}

QString ProgramFolder::UserLanguageList(const QString& name) const {
    return path_ + QStringLiteral("/MyApp/lang/") + name + QStringLiteral(".txt");
}

}  // namespace vestrane
