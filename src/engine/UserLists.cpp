// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/UserLists.h"

#include "platform/Error.h"
#include "platform/FileSystem.h"
#include "platform/ListFile.h"
#include "platform/NameCase.h"
#include "platform/ProgramFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <exception>
#include <vector>

namespace vestrane {

namespace {

Error CannotOpenFolder(const QString& path, const QString& reason) {
    return Error(QStringLiteral("Cannot open folder %1: %2").arg(QDir::toNativeSeparators(path), reason));
}

// The root as a clean absolute path: a trailing separator, "." and ".."
// pieces and a relative spelling all lead to the same text, so the lines
// built below do not depend on how the root was typed.
QString AbsoluteRoot(FileSystem& fs, const QString& root) {
    if (root.isEmpty()) throw CannotOpenFolder(root, QStringLiteral("no folder given"));
    const QString path = QDir::cleanPath(QFileInfo(root).absoluteFilePath());
    std::error_code error;
    EntryType type = fs.Stat(path, error).type;
    if (!error && type == EntryType::Symlink) {
        // The user chose this folder by name; only links met inside it are
        // left alone.
        const QString target = fs.CanonicalPath(path, error);
        if (!error) type = target.isEmpty() ? EntryType::Missing : fs.Stat(target, error).type;
    }
    if (error) throw CannotOpenFolder(path, QString::fromLocal8Bit(error.message()));
    if (type == EntryType::Missing) throw CannotOpenFolder(path, QStringLiteral("no such folder"));
    if (type != EntryType::Directory) throw CannotOpenFolder(path, QStringLiteral("not a folder"));
    return path;
}

QString ChildPath(const QString& folder, const QString& name) {
    return folder.endsWith(u'/') ? folder + name : folder + u'/' + name;
}

bool IsAsciiDigit(QChar c) { return c >= u'0' && c <= u'9'; }

}  // namespace

QStringList ScanFolderTree(FileSystem& fs, const QString& root, const Work& work, QStringList* skipped) {
    struct Pending {
        QString path;  // full path, for the file system
        QString line;  // the same folder as a list line
    };
    QStringList lines;
    // An explicit stack rather than recursion: depth is bounded only by the
    // file system.
    std::vector<Pending> stack{{AbsoluteRoot(fs, root), QString()}};
    qint64 read = 0;
    qint64 found = 1;
    while (!stack.empty()) {
        const Pending folder = std::move(stack.back());
        stack.pop_back();
        work.Report(folder.path, read++, found);
        std::vector<DirEntry> entries;
        std::error_code error;
        if (!fs.List(folder.path, entries, error))
            throw CannotOpenFolder(folder.path, QString::fromLocal8Bit(error.message()));
        SortEntries(entries);
        std::vector<Pending> subfolders;
        for (const DirEntry& entry : entries) {
            if (entry.name.startsWith(u'.')) continue;
            if (entry.name.contains(u'\n') || entry.name.contains(u'\r') || entry.name.contains(u'\\')) {
                if (skipped != nullptr && (entry.type == EntryType::File || entry.type == EntryType::Directory))
                    skipped->append(ChildPath(folder.path, entry.name));
                continue;
            }
            QString line = folder.line + u'\\' + entry.name;
            if (entry.type == EntryType::File)
                lines.append(std::move(line));
            else if (entry.type == EntryType::Directory)
                subfolders.push_back({ChildPath(folder.path, entry.name), std::move(line)});
        }
        found += static_cast<qint64>(subfolders.size());
        // Reversed onto the stack, so the first subfolder is walked next and
        // completely before the second.
        std::move(subfolders.rbegin(), subfolders.rend(), std::back_inserter(stack));
    }
    work.Report(QString(), read, found);
    return lines;
}

bool IsLanguageLine(const QString& line) {
    const qsizetype size = line.size();
    const auto marks = [&line, size](qsizetype fromEnd) {
        const qsizetype r = size - fromEnd;
        return r >= 0 && line.at(r) == u'r' && IsAsciiDigit(line.at(r + 1));
    };
    return marks(3) || marks(4);
}

QStringList SplitLanguageLines(QStringList& lines) {
    QStringList languageLines;
    QStringList ordinary;
    ordinary.reserve(lines.size());
    for (QString& line : lines) {
        if (IsLanguageLine(line)) {
            const qsizetype cut = line.indexOf(QStringLiteral(".r"));
            languageLines.append(cut < 0 ? QString() : line.left(cut));
        } else {
            ordinary.append(std::move(line));
        }
    }
    lines = std::move(ordinary);
    return languageLines;
}

QStringList RemoveDuplicateLines(const QStringList& lines) {
    QStringList kept;
    QSet<QString> seen;
    for (const QString& line : lines) {
        // Equal as the firmware's file systems compare names, not by full
        // case folding: "\ſys" and "\sys" are two lines.
        const QString key = UpcasedKey(line);
        if (seen.contains(key)) continue;
        seen.insert(key);
        kept.append(line);
    }
    return kept;
}

ListNameProblem CheckListName(const QString& name) {
    if (name.isEmpty()) return ListNameProblem::Empty;
    static const QString kForbidden = QStringLiteral("\\/:*?\"<>|");
    const bool badCharacter = std::any_of(name.begin(), name.end(), [](QChar c) {
        return kForbidden.contains(c) || c.category() == QChar::Other_Control;
    });
    if (badCharacter || name.endsWith(u'.') || name.endsWith(u' ')) return ListNameProblem::BadName;
    return ListNameProblem::None;  // "." and ".." end in a dot
}

void RequireUsableListName(const QString& name) {
    if (CheckListName(name) != ListNameProblem::None)
        throw Error(QStringLiteral("The name \"%1\" can not be used as a file name").arg(name));
}

QString CreateListMessage(const HeldTexts& texts, CreateListProblem problem) {
    switch (problem) {
        case CreateListProblem::None: return {};
        case CreateListProblem::NoName: return texts.noNameForTheList;
        case CreateListProblem::NoFolder: return texts.noPathToYourFiles;
        case CreateListProblem::BadName: return texts.badNameForTheList;
    }
    return {};
}

namespace {

// Makes MyApp and MyApp/lang when missing, then writes the list and, with
// `languagePack`, the language list, each whole or not at all; without it,
// removes the language list of that name.
void WriteUserList(FileSystem& fs, const ProgramFolder& program, const QString& name, bool languagePack,
                   CreatedList& created) {
    for (const QString& relative : {QStringLiteral("MyApp"), QStringLiteral("MyApp/lang")}) {
        const QString path = program.File(relative);
        std::error_code error;
        if (!fs.MakePath(path, error)) throw Error(QStringLiteral("Cannot create folder ") + FailureText(path, error));
    }
    SaveListFile(program.UserList(name), created.listLines);
    created.listPath = program.UserList(name);
    if (languagePack) {
        SaveListFile(program.UserLanguageList(name), created.languageLines);
        created.languagePath = program.UserLanguageList(name);
        return;
    }
    // A language list left from an earlier list of this name would still
    // apply to the new one and make Delete remove another application's
    // resources: replacing a list replaces its pair.
    const QString old = program.UserLanguageList(name);
    std::error_code error;
    if (!fs.RemoveFile(old, error) && !IsMissing(error))
        throw Error(QStringLiteral("Cannot remove ") + FailureText(old, error));
}

}  // namespace

CreatedList CreateUserList(FileSystem& fs, const ProgramFolder& program, const QString& name, const QString& folder,
                           bool languagePack, const Work& work) {
    CreatedList created;
    if (name.isEmpty())
        created.problem = CreateListProblem::NoName;
    else if (folder.isEmpty())
        created.problem = CreateListProblem::NoFolder;
    else if (CheckListName(name) != ListNameProblem::None)
        created.problem = CreateListProblem::BadName;
    if (created.problem != CreateListProblem::None) return created;

    try {
        // The whole scan comes first, so a folder that cannot be read leaves
        // no trace in the program folder.
        created.listLines = ScanFolderTree(fs, folder, work, &created.skipped);
        if (languagePack) created.languageLines = RemoveDuplicateLines(SplitLanguageLines(created.listLines));
        WriteUserList(fs, program, name, languagePack, created);
    } catch (const Error& error) {
        created.end.error = error.Message();
    } catch (const std::exception& error) {
        created.end.error = QString::fromLocal8Bit(error.what());
    }
    return created;
}

CreatedList SaveUserList(FileSystem& fs, const ProgramFolder& program, const QString& name, const QStringList& lines,
                         const QStringList& languageLines) {
    CreatedList created;
    if (name.isEmpty())
        created.problem = CreateListProblem::NoName;
    else if (CheckListName(name) != ListNameProblem::None)
        created.problem = CreateListProblem::BadName;
    if (created.problem != CreateListProblem::None) return created;

    try {
        created.listLines = RemoveDuplicateLines(lines);
        created.languageLines = RemoveDuplicateLines(SplitLanguageLines(created.listLines) + languageLines);
        WriteUserList(fs, program, name, true, created);
    } catch (const Error& error) {
        created.end.error = error.Message();
    } catch (const std::exception& error) {
        created.end.error = QString::fromLocal8Bit(error.what());
    }
    return created;
}

QStringList FindUserLists(FileSystem& fs, const ProgramFolder& program) {
    QStringList names;
    const QString folder = program.File(QStringLiteral("MyApp"));
    std::error_code error;
    const std::vector<DirEntry> entries = SortedListing(fs, folder, error);
    if (error && !IsMissing(error)) throw Error(QStringLiteral("Cannot open folder ") + FailureText(folder, error));
    for (const DirEntry& entry : entries) {
        if (entry.name.size() > 4 && entry.name.endsWith(QStringLiteral(".txt"), Qt::CaseInsensitive))
            names.append(entry.name.chopped(4));
    }
    return names;
}

void MergeUserLists(QStringList& held, const QStringList& found) {
    for (const QString& name : found) {
        if (!held.contains(name)) held.append(name);
    }
}

}  // namespace vestrane
