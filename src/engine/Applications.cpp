// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/Applications.h"

#include "engine/Assembly.h"
#include "engine/Catalogue.h"
#include "engine/UserLists.h"
#include "platform/Error.h"
#include "platform/FileSystem.h"
#include "platform/FirmwareLookup.h"
#include "platform/NameCase.h"
#include "platform/ProgramFolder.h"

#include <QRegularExpression>
#include <QSet>
#include <utility>
#include <vector>

namespace vestrane {

namespace {

// The whole file, or a reason it cannot be had. The size is that of the file
// opened, whatever link led there: one over the limit is refused unread.
bool ReadResource(FileSystem& fs, const QString& path, QByteArray& bytes, QString& reason) {
    std::error_code error;
    if (ReadWholeFile(fs, path, kMaxResourceBytes, bytes, error)) return true;
    reason = error == std::errc::file_too_large
                 ? QStringLiteral("more than the %1 bytes a resource file may take").arg(kMaxResourceBytes)
                 : QString::fromLocal8Bit(error.message());
    return false;
}

// The files of a firmware folder (a list line), in listing order; none when
// it is missing. Throws Error when it cannot be listed.
std::vector<DirEntry> FolderFiles(FirmwareLookup& lookup, const QString& firmware, const QString& folderLine,
                                  QString& folderPath) {
    const auto folder = lookup.Resolve(firmware, folderLine);
    if (folder && folder->Failed()) throw Error(QStringLiteral("Cannot open folder ") + folder->FailureText());
    if (!folder || folder->type != EntryType::Directory) return {};
    folderPath = folder->path;
    std::error_code error;
    std::vector<DirEntry> entries = SortedListing(lookup.Fs(), folder->path, error);
    if (error) throw Error(QStringLiteral("Cannot open folder ") + FailureText(folder->path, error));
    return entries;
}

// The files beside a localisable file's base ("\resource\apps\photos")
// whose names are the base's name and more (".rsc", ".r01"), each with that
// rest; none when the base names no folder or it cannot be listed (the
// lookup keeps the reason among its unreadable places).
struct Variants {
    QString folderLine;                              ///< "\resource\apps"
    std::vector<std::pair<QString, QString>> files;  ///< name on disk, the rest after the base's name
};

Variants VariantsOf(FirmwareLookup& lookup, const QString& firmware, const QString& base) {
    Variants variants;
    const qsizetype slash = base.lastIndexOf(u'\\');
    if (slash < 0) return variants;
    variants.folderLine = base.left(slash);
    const QString name = base.mid(slash + 1);
    QString folderPath;
    std::vector<DirEntry> entries;
    try {
        entries = FolderFiles(lookup, firmware, variants.folderLine, folderPath);
    } catch (const Error&) {
        return variants;
    }
    for (const DirEntry& entry : entries)
        if (entry.type == EntryType::File && entry.name.size() > name.size() &&
            entry.name.left(name.size()).compare(name, Qt::CaseInsensitive) == 0)
            variants.files.emplace_back(entry.name, entry.name.mid(name.size()));
    return variants;
}

// The localisable file of `base` ("\resource\apps\photos") the caption is
// read from: ".r01", else ".rsc", else the lowest language the firmware
// holds. Empty when there is none.
QString LocalisableLine(FirmwareLookup& lookup, const QString& firmware, const QString& base) {
    const Variants variants = VariantsOf(lookup, firmware, base);
    static const QRegularExpression language(QStringLiteral("\\A\\.[rR]([0-9]+)\\z"));
    QString english;
    QString neutral;
    QString first;
    int firstLanguage = 0;
    for (const auto& [file, suffix] : variants.files) {
        if (suffix.compare(QStringLiteral(".rsc"), Qt::CaseInsensitive) == 0) {
            neutral = file;
            continue;
        }
        const QRegularExpressionMatch match = language.match(suffix);
        if (!match.hasMatch()) continue;
        const int code = match.captured(1).toInt();
        if (code == 1) english = file;
        if (first.isEmpty() || code < firstLanguage) {
            first = file;
            firstLanguage = code;
        }
    }
    const QString chosen = !english.isEmpty() ? english : !neutral.isEmpty() ? neutral : first;
    return chosen.isEmpty() ? QString() : variants.folderLine + u'\\' + chosen;
}

// The executable's name without folder or extension: what the system shows
// for an application without a caption.
QString ExecutableName(const RegisteredApp& app) {
    const QString line = app.ExecutableLine();
    return line.mid(line.lastIndexOf(u'\\') + 1).section(u'.', 0, 0);
}

QString HexUid(quint32 uid) { return QStringLiteral("%1").arg(uid, 8, 16, QLatin1Char('0')); }

// Every file under a firmware folder (a list line), as list lines, spelt as
// on disk; bounded in depth against link loops the lookup lets through.
void AddTree(FileSystem& fs, const QString& path, const QString& line, int depth, QStringList& lines) {
    if (depth > 16) return;
    std::error_code error;
    for (const DirEntry& entry : SortedListing(fs, path, error)) {
        if (entry.type == EntryType::File)
            lines.append(line + u'\\' + entry.name);
        else if (entry.type == EntryType::Directory)
            AddTree(fs, path + u'/' + entry.name, line + u'\\' + entry.name, depth + 1, lines);
    }
}

}  // namespace

QStringList RegistrationFolderLines() {
    return {QStringLiteral("\\private\\10003a3f\\import\\apps"), QStringLiteral("\\private\\10003a3f\\apps"),
            QStringLiteral("\\private\\10003a3f\\import\\apps\\NonNative\\Resource")};
}

void ReadAppCaption(FirmwareLookup& lookup, const QString& firmware, RegisteredApp& app,
                    std::vector<AppProblem>& problems) {
    if (!app.registration.localisableFile.isEmpty()) {
        app.localisableLine = LocalisableLine(lookup, firmware, app.registration.localisableFile);
        if (!app.localisableLine.isEmpty()) {
            const auto found = lookup.Resolve(firmware, app.localisableLine);
            QByteArray localisable;
            QString reason;
            if (found && !found->Failed() && ReadResource(lookup.Fs(), found->path, localisable, reason)) {
                try {
                    const AppCaption caption = ParseLocalisableInfo(localisable, app.registration.localisableId);
                    app.caption = !caption.caption.isEmpty() ? caption.caption : caption.shortCaption;
                    app.iconLine = caption.iconFile;
                } catch (const ResourceFormatError& error) {
                    problems.push_back({found->path, error.Text()});
                }
            } else if (found && !found->Failed()) {
                problems.push_back({found->path, reason});
            }
        }
    }
    // Without a caption the system shows the executable's name.
    if (app.caption.isEmpty()) app.caption = ExecutableName(app);
}

FirmwareApps ReadFirmwareApps(FirmwareLookup& lookup, const QString& firmware, AppDetail detail) {
    FirmwareApps result;
    for (const QString& folderLine : RegistrationFolderLines()) {
        QString folderPath;
        const std::vector<DirEntry> entries = FolderFiles(lookup, firmware, folderLine, folderPath);
        for (const DirEntry& entry : entries) {
            if (entry.type != EntryType::File) continue;
            const QString path = folderPath + u'/' + entry.name;
            QByteArray bytes;
            QString reason;
            if (!ReadResource(lookup.Fs(), path, bytes, reason)) {
                result.problems.push_back({path, reason});
                continue;
            }
            RegisteredApp app;
            try {
                app.registration = ParseRegistration(bytes);
            } catch (const ResourceFormatError& error) {
                // Other resource files may lie beside registrations.
                if (!error.notRegistration) result.problems.push_back({path, error.Text()});
                continue;
            }
            app.registrationLine = folderLine + u'\\' + entry.name;
            if (detail == AppDetail::Full) {
                app.executablePresent = lookup.IsPresent(firmware, app.ExecutableLine());
                ReadAppCaption(lookup, firmware, app, result.problems);
            } else {
                app.caption = ExecutableName(app);
            }
            result.apps.push_back(std::move(app));
        }
    }
    result.unreadable = lookup.Unreadable();
    return result;
}

void CoverApps(const ProgramFolder& program, FirmwareLookup& lookup, const QString& firmware,
               const std::vector<FirmwarePackage>& packages, const QStringList& userLists,
               std::vector<RegisteredApp>& apps) {
    struct Named {
        QString name;
        QSet<QString> keys;
    };
    std::vector<Named> lists;
    ListAssembler assembler(program, lookup, firmware);
    const auto collect = [&](const QString& name, const QString& list, const QString& languageList) {
        QStringList lines;
        std::vector<ListEntry> unused;
        assembler.AddListFile(list, ListTarget::Staging, unused, lines);
        if (!languageList.isEmpty()) assembler.AddLanguageVariants(languageList, ListTarget::Staging, unused, lines);
        Named named{name, {}};
        for (const QString& line : lines) named.keys.insert(UpcasedKey(line));
        lists.push_back(std::move(named));
    };
    for (const CatalogueEntry& entry : Catalogue()) {
        const QString base = entry.base.toString();
        collect(base, program.CatalogueList(base),
                entry.hasLanguageList ? program.CatalogueLanguageList(base) : QString());
    }
    for (const QString& name : userLists) {
        RequireUsableListName(name);
        collect(name, program.UserList(name), program.UserLanguageList(name));
    }

    // What each package owns: its plain files and the files its patterns
    // name in the firmware now; a ".r*" target owns every file whose name
    // starts with its stem and ".r".
    struct Owned {
        QString label;
        QSet<QString> keys;
        QStringList stems;
    };
    std::vector<Owned> owners;
    for (const FirmwarePackage& package : packages) {
        const PackageListLines lines = ListLinesOf(lookup, firmware, package.package);
        Owned owned{package.package.UidText() + u' ' + package.package.EnglishName(), {}, {}};
        for (const QString& line : lines.lines) owned.keys.insert(UpcasedKey(line));
        for (const QString& stem : lines.languageLines) owned.stems.append(UpcasedKey(stem) + QStringLiteral(".R"));
        owners.push_back(std::move(owned));
    }

    for (RegisteredApp& app : apps) {
        const QString executable = UpcasedKey(app.ExecutableLine());
        const QString registration = UpcasedKey(app.registrationLine);
        for (const Named& list : lists)
            if (list.keys.contains(executable) || list.keys.contains(registration)) app.lists.append(list.name);
        for (const Owned& owner : owners) {
            bool owns = owner.keys.contains(executable) || owner.keys.contains(registration);
            for (const QString& stem : owner.stems) owns = owns || registration.startsWith(stem);
            if (owns) app.packages.append(owner.label);
        }
    }
}

std::vector<const RegisteredApp*> FindApps(const std::vector<RegisteredApp>& apps, const QString& key) {
    std::vector<const RegisteredApp*> found;
    for (const RegisteredApp& app : apps) {
        const QString line = app.ExecutableLine();
        const QString executable = line.mid(line.lastIndexOf(u'\\') + 1).section(u'.', 0, 0);
        if (app.registration.UidText().compare(key, Qt::CaseInsensitive) == 0 ||
            app.caption.compare(key, Qt::CaseInsensitive) == 0 || executable.compare(key, Qt::CaseInsensitive) == 0)
            found.push_back(&app);
    }
    return found;
}

AppListLines AppFiles(FirmwareLookup& lookup, const QString& firmware, const RegisteredApp& app) {
    AppListLines result;
    const auto addPresent = [&](const QString& line) {
        if (!line.isEmpty() && lookup.IsPresent(firmware, line)) result.lines.append(line);
    };
    addPresent(app.ExecutableLine());
    result.lines.append(app.registrationLine);
    // The localisable file: a language line when the firmware holds it in
    // any language, and the language-neutral ".rsc" as a line of its own.
    const QString& base = app.registration.localisableFile;
    const Variants variants = VariantsOf(lookup, firmware, base);
    static const QRegularExpression languageSuffix(QStringLiteral("\\A\\.[rR][0-9]+\\z"));
    QString neutral;
    bool localised = false;
    for (const auto& [file, suffix] : variants.files) {
        if (suffix.compare(QStringLiteral(".rsc"), Qt::CaseInsensitive) == 0)
            neutral = variants.folderLine + u'\\' + file;
        else if (languageSuffix.match(suffix).hasMatch())
            localised = true;
    }
    if (!neutral.isEmpty()) result.lines.append(neutral);
    if (localised) result.languageLines.append(base);
    addPresent(app.iconLine.size() >= 2 && app.iconLine.at(1) == u':' ? app.iconLine.mid(2) : app.iconLine);
    // The private folder and the help content hold files of their own: the
    // lines name each file found there now.
    const QString privateLine = QStringLiteral("\\private\\") + HexUid(app.registration.uid);
    if (const auto folder = lookup.Resolve(firmware, privateLine); folder && folder->type == EntryType::Directory)
        AddTree(lookup.Fs(), folder->path, privateLine, 0, result.lines);
    QString helpPath;
    std::vector<DirEntry> languages;
    try {
        languages = FolderFiles(lookup, firmware, QStringLiteral("\\resource\\xhtml"), helpPath);
    } catch (const Error&) {
    }
    const QString uidFolder = QStringLiteral("0x") + HexUid(app.registration.uid).toUpper();
    for (const DirEntry& language : languages) {
        if (language.type != EntryType::Directory) continue;
        const QString line = QStringLiteral("\\resource\\xhtml\\") + language.name + u'\\' + uidFolder;
        if (const auto folder = lookup.Resolve(firmware, line); folder && folder->type == EntryType::Directory)
            AddTree(lookup.Fs(), folder->path, line, 0, result.lines);
    }
    return result;
}

}  // namespace vestrane
