#include "platform/ProgramFolder.h"

#include "platform/PathText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

#include <filesystem>
#include <system_error>
#include <utility>

namespace vestrane {

namespace {

QString Absolute(const QString& path) { return QDir::cleanPath(QFileInfo(path).absoluteFilePath()); }

// $NAME when it is an absolute path (as the XDG rules ask), else the fallback
// under the home folder.
QString XdgFolder(const char* name, const QString& fallback) {
    const QString value = qEnvironmentVariable(name);
    if (!value.isEmpty() && QDir::isAbsolutePath(value)) return QDir::cleanPath(value);
    return QDir::homePath() + u'/' + fallback;
}

}  // namespace

ProgramFolder::ProgramFolder(const QString& path) : program_(Absolute(path)), data_(program_), config_(program_) {}

ProgramFolder::ProgramFolder(QString program, QString data, QString config)
    : program_(std::move(program)), data_(std::move(data)), config_(std::move(config)) {}

ProgramFolder ProgramFolder::OfExecutable() {
    // /proc/self/exe works before (and without) a QCoreApplication.
    std::error_code error;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) return ForInstalled(QString::fromStdString(exe.parent_path().string()));
    return ProgramFolder(QDir::currentPath());
}

ProgramFolder ProgramFolder::ForInstalled(const QString& programPath) {
    const QString program = Absolute(programPath);
    const bool marked = QFileInfo::exists(program + QStringLiteral("/user-data-in-home"));
    const bool writable = ::access(QFile::encodeName(program).constData(), W_OK) == 0;
    if (!marked && writable) return ProgramFolder(program);
    const QString data = XdgFolder("XDG_DATA_HOME", QStringLiteral(".local/share")) + QStringLiteral("/vestrane");
    const QString config = XdgFolder("XDG_CONFIG_HOME", QStringLiteral(".config")) + QStringLiteral("/vestrane");
    // A failure here shows later, naming the file that could not be written.
    QDir().mkpath(data);
    QDir().mkpath(config);
    return ProgramFolder(program, data, config);
}

QString ProgramFolder::File(const QString& relative) const {
    const QString path = QDir::cleanPath(ToNativePath(relative));
    const QString first = path.section(u'/', 0, 0, QString::SectionSkipEmpty);
    const auto is = [&first](const char16_t* name) { return first.compare(QStringView(name), Qt::CaseInsensitive) == 0; };
    const QString& root = is(u"SISDel") || is(u"lang") ? program_ : is(u"config.ini") ? config_ : data_;
    return QDir::cleanPath(root + u'/' + path);
}

QString ProgramFolder::CatalogueList(const QString& base) const {
    return program_ + QStringLiteral("/SISDel/") + base + QStringLiteral(".txt");
}

QString ProgramFolder::CatalogueLanguageList(const QString& base) const {
    return program_ + QStringLiteral("/SISDel/lang/") + base + QStringLiteral(".txt");
}

QString ProgramFolder::UserList(const QString& name) const {
    return data_ + QStringLiteral("/MyApp/") + name + QStringLiteral(".txt");
}

QString ProgramFolder::UserLanguageList(const QString& name) const {
    return data_ + QStringLiteral("/MyApp/lang/") + name + QStringLiteral(".txt");
}

}  // namespace vestrane
