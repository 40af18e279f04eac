// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ProgramFolder.h"

#include "platform/NameCase.h"
#include "platform/PathText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <pwd.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

namespace vestrane {
namespace {

// The entry of `folder` that `name` stands for without regard to case: the
// first in enumeration order, so the choice never hangs on the disk. Empty
// when there is none, or when the folder cannot be listed: the caller then
// keeps the spelling it was given, and opening that tells the reason.
QString MatchIn(const QString& folder, const QString& name) {
    QString best;
    const QStringList entries =
        QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QString& entry : entries) {
        if (SameFileName(entry, name) && (best.isEmpty() || FileNameLess(entry, best))) best = entry;
    }
    return best;
}

}  // namespace

namespace {

QString Absolute(const QString& path) { return QDir::cleanPath(QFileInfo(path).absoluteFilePath()); }

// $NAME when it is an absolute path (as the XDG rules ask), else the fallback
// under the home folder.
QString XdgFolder(const char* name, const QString& fallback) {
    const QString value = qEnvironmentVariable(name);
    if (!value.isEmpty() && QDir::isAbsolutePath(value)) return QDir::cleanPath(value);
    return HomeFolder() + u'/' + fallback;
}

}  // namespace

QString HomeFolder() {
    const QString home = qEnvironmentVariable("HOME");
    if (!home.isEmpty()) return QDir::cleanPath(home);
    // Started without HOME (by a service, `env -i`, some sudo setups): the
    // password database still knows where the user's files belong.
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr && found->pw_dir[0] != '\0')
        return QDir::cleanPath(QFile::decodeName(found->pw_dir));
    return QDir::rootPath();
}

ProgramFolder::ProgramFolder(const QString& path) : program_(Absolute(path)), data_(program_), config_(program_) {}

ProgramFolder::ProgramFolder(QString program, QString data, QString config)
    : program_(std::move(program)), data_(std::move(data)), config_(std::move(config)) {}

QString ProgramFolder::ExecutableFolder() {
    // /proc/self/exe works before (and without) a QCoreApplication.
    std::error_code error;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? QString() : QString::fromStdString(exe.parent_path().string());
}

ProgramFolder ProgramFolder::OfExecutable() {
    const QString folder = ExecutableFolder();
    return folder.isEmpty() ? ProgramFolder(QDir::currentPath()) : ForInstalled(folder);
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
    const auto is = [&first](const char16_t* name) {
        return first.compare(QStringView(name), Qt::CaseInsensitive) == 0;
    };
    const QString& root = is(u"SISDel") || is(u"lang") ? program_ : is(u"config.ini") ? config_ : data_;
    const QString spelt = QDir::cleanPath(root + u'/' + path);
    // The data beside the program comes from a case-blind platform: lists
    // saved as "MyApp/Mine.TXT" or a folder called "sisdel" are still ours.
    if (QFileInfo::exists(spelt) || !spelt.startsWith(root + u'/')) return spelt;
    const QStringList parts = spelt.mid(root.size() + 1).split(u'/', Qt::SkipEmptyParts);
    QString found = root;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QString& part = parts.at(i);
        QString next = found + u'/' + part;
        if (!QFileInfo::exists(next)) {
            const QString match = MatchIn(found, part);
            if (match.isEmpty()) {
                // Nothing of that name: the rest as it was spelt.
                for (qsizetype j = i + 1; j < parts.size(); ++j) next += u'/' + parts.at(j);
                return next;
            }
            next = found + u'/' + match;
        }
        found = std::move(next);
    }
    return found;
}

QString ProgramFolder::CatalogueList(const QString& base) const {
    return File(QStringLiteral("SISDel/") + base + QStringLiteral(".txt"));
}

QString ProgramFolder::CatalogueLanguageList(const QString& base) const {
    return File(QStringLiteral("SISDel/lang/") + base + QStringLiteral(".txt"));
}

QString ProgramFolder::UserList(const QString& name) const {
    return File(QStringLiteral("MyApp/") + name + QStringLiteral(".txt"));
}

QString ProgramFolder::UserLanguageList(const QString& name) const {
    return File(QStringLiteral("MyApp/lang/") + name + QStringLiteral(".txt"));
}

}  // namespace vestrane
