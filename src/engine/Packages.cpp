// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/Packages.h"

#include "engine/Assembly.h"
#include "engine/Catalogue.h"
#include "engine/Removal.h"
#include "engine/UserLists.h"
#include "platform/Error.h"
#include "platform/FileSystem.h"
#include "platform/FirmwareLookup.h"
#include "platform/NameCase.h"
#include "platform/ProgramFolder.h"

#include <QRegularExpression>
#include <QSet>

#include <exception>
#include <unordered_map>
#include <utility>

namespace vestrane {

namespace {

bool IsStubName(const QString& name) {
    return name.endsWith(QStringLiteral(".sis"), Qt::CaseInsensitive) ||
           name.endsWith(QStringLiteral(".sisx"), Qt::CaseInsensitive);
}

// The whole stub, or what is wrong with it. The size is checked before
// anything is read, and again while reading, for a file that grows.
bool ReadStub(FileSystem& fs, const ResolvedPath& stub, QByteArray& bytes, PackageProblem& problem) {
    QString& reason = problem.reason;
    std::error_code error;
    const EntryInfo info = fs.Stat(stub.path, error);
    if (error) {
        reason = QString::fromLocal8Bit(error.message());
        return false;
    }
    if (info.type == EntryType::File && info.size > kMaxSisBytes) {
        reason = QStringLiteral("%1 bytes, more than a package stub may take (%2)").arg(info.size).arg(kMaxSisBytes);
        problem.kind = PackageProblem::Kind::NotAPackage;
        return false;
    }
    bool tooLarge = false;
    const bool read = fs.ReadFile(
        stub.path,
        [&](QByteArrayView piece) {
            if (tooLarge || bytes.size() + piece.size() > kMaxSisBytes) {
                tooLarge = true;
                return;
            }
            bytes.append(piece);
        },
        error);
    if (!read) {
        reason = QString::fromLocal8Bit(error.message());
        return false;
    }
    if (tooLarge) {
        reason = QStringLiteral("more than the %1 bytes a package stub may take").arg(kMaxSisBytes);
        problem.kind = PackageProblem::Kind::NotAPackage;
        return false;
    }
    return true;
}

QStringList DistinctLines(const QStringList& lines) {
    QStringList distinct;
    QSet<QString> seen;
    for (const QString& line : lines)
        if (!seen.contains(UpcasedKey(line))) {
            seen.insert(UpcasedKey(line));
            distinct.append(line);
        }
    return distinct;
}

// A target that names many files: "\resource\apps\photos.r*", the resource
// in every language, or another with "*" or "?".
bool IsPattern(const QString& line) { return line.contains(u'*') || line.contains(u'?'); }

// "X.r*": the compiled resource "X.rsc" and its language variants "X.r01",
// "X.r159", all of them the files whose names begin "X.r".
bool IsResourcePattern(const QString& line) {
    return line.endsWith(QStringLiteral(".r*"), Qt::CaseInsensitive) && line.count(u'*') == 1 && !line.contains(u'?');
}

// An application's registration resource ("fmradio_reg.r*") is never
// localised: the stub's pattern stands for "fmradio_reg.rsc" alone.
bool IsRegistrationPattern(const QString& line) {
    return IsResourcePattern(line) && line.chopped(3).endsWith(QStringLiteral("_reg"), Qt::CaseInsensitive);
}

// The pattern as an expression over whole lines, or over names alone: "*"
// and "?" never cross a backslash, letters match in any case.
QRegularExpression PatternExpression(const QString& pattern) {
    QString expression = QStringLiteral("\\A");
    for (const QChar c : pattern) {
        if (c == u'*')
            expression += QStringLiteral("[^\\\\]*");
        else if (c == u'?')
            expression += QStringLiteral("[^\\\\]");
        else
            expression += QRegularExpression::escape(QString(c));
    }
    expression += QStringLiteral("\\z");
    return QRegularExpression(expression, QRegularExpression::CaseInsensitiveOption);
}

// The files of the firmware a pattern line names, as list lines spelt as the
// pattern spells the folder and the firmware the name, in listing order.
// Many stubs name files in the same few folders with the same suffixes, so
// each folder is listed and each pattern compiled once per command.
class PatternFiles {
public:
    PatternFiles(FirmwareLookup& lookup, QString firmware) : lookup_(lookup), firmware_(std::move(firmware)) {}

    QStringList Expand(const QString& pattern) {
        const qsizetype slash = pattern.lastIndexOf(u'\\');
        const QString folderLine = slash <= 0 ? QString() : pattern.left(slash);
        if (IsPattern(folderLine)) return {};  // only the name may vary
        const std::vector<DirEntry>& entries = Files(folderLine);
        const QRegularExpression& name = Expression(pattern.mid(slash + 1));
        QStringList lines;
        for (const DirEntry& entry : entries)
            if (name.match(entry.name).hasMatch()) lines.append(folderLine + u'\\' + entry.name);
        return lines;
    }

private:
    const std::vector<DirEntry>& Files(const QString& folderLine) {
        const QString key = UpcasedKey(folderLine);
        auto found = folders_.find(key);
        if (found != folders_.end()) return found->second;
        std::vector<DirEntry> files;
        const auto folder = lookup_.Resolve(firmware_, folderLine);
        if (folder && folder->type == EntryType::Directory) {
            std::error_code error;
            for (DirEntry& entry : SortedListing(lookup_.Fs(), folder->path, error))
                if (entry.type == EntryType::File) files.push_back(std::move(entry));
        }
        return folders_.emplace(key, std::move(files)).first->second;
    }

    const QRegularExpression& Expression(const QString& pattern) {
        auto found = expressions_.find(pattern);
        if (found == expressions_.end()) found = expressions_.emplace(pattern, PatternExpression(pattern)).first;
        return found->second;
    }

    FirmwareLookup& lookup_;
    QString firmware_;
    std::unordered_map<QString, std::vector<DirEntry>> folders_;
    std::unordered_map<QString, QRegularExpression> expressions_;
};

}  // namespace

PackageListLines ListLinesOf(FirmwareLookup& lookup, const QString& firmware, const SisPackage& package) {
    PackageListLines result;
    PatternFiles patternFiles(lookup, firmware);
    for (const QString& line : package.lines) {
        if (IsResourcePattern(line)) {
            // The resource itself, and its languages as the language list
            // follows them on whatever firmware the list is used on.
            if (!IsRegistrationPattern(line)) result.languageLines.append(line.chopped(3));
            result.lines.append(line.chopped(1) + QStringLiteral("sc"));
        } else if (IsPattern(line)) {
            result.lines.append(patternFiles.Expand(line));
            result.patterns.append(line);
        } else {
            result.lines.append(line);
        }
    }
    return result;
}

bool FirmwarePackages::Complete() const {
    if (!end.Completed() || !unreadable.isEmpty()) return false;
    for (const PackageProblem& problem : problems)
        if (!problem.oldFormat) return false;
    return true;
}

FirmwarePackages ReadFirmwarePackages(FirmwareLookup& lookup, const QString& firmware, const Work& work) {
    FirmwarePackages result;
    const QString folderLine = kInstallFolderLine.toString();
    try {
        const auto folder = lookup.Resolve(firmware, folderLine);
        if (folder && folder->Failed()) throw Error(QStringLiteral("Cannot open folder ") + folder->FailureText());
        if (!folder || folder->type != EntryType::Directory) return result;
        result.folder = folder->path;

        std::error_code error;
        const std::vector<DirEntry> entries = SortedListing(lookup.Fs(), folder->path, error);
        if (error) throw Error(QStringLiteral("Cannot open folder ") + FailureText(folder->path, error));
        std::vector<QString> names;
        for (const DirEntry& entry : entries)
            if (IsStubName(entry.name) && entry.type != EntryType::Directory) names.push_back(entry.name);

        PatternFiles patternFiles(lookup, firmware);
        const auto total = static_cast<qint64>(names.size());
        qint64 done = 0;
        for (const QString& name : names) {
            work.Report(name, done, total);
            if (work.CancelRequested()) {
                result.end.cancelled = true;
                break;
            }
            ++done;
            const QString line = folderLine + u'\\' + name;
            const auto stub = lookup.Resolve(firmware, line);
            if (!stub) {
                PackageProblem problem{folder->path + u'/' + name,
                                       QStringLiteral("a link that leads out of the firmware folder")};
                problem.kind = PackageProblem::Kind::LeadsOut;
                result.problems.push_back(std::move(problem));
                continue;
            }
            if (stub->Failed()) {
                result.problems.push_back({stub->path, QString::fromLocal8Bit(stub->error.message())});
                continue;
            }
            if (stub->type != EntryType::File) continue;  // a link to a folder, say: no stub
            QByteArray bytes;
            PackageProblem unread{stub->path, {}};
            if (!ReadStub(lookup.Fs(), *stub, bytes, unread)) {
                result.problems.push_back(std::move(unread));
                continue;
            }
            FirmwarePackage package;
            package.stub = stub->path;
            try {
                package.package = ParseSisPackage(bytes);
            } catch (const SisFormatError& format) {
                PackageProblem problem{stub->path, format.Text(), format.oldFormat};
                // A fault in the file as a whole means it is no stub at all.
                problem.kind = format.oldFormat         ? PackageProblem::Kind::OldFormat
                               : format.field.isEmpty() ? PackageProblem::Kind::NotAPackage
                                                        : PackageProblem::Kind::Damaged;
                problem.field = format.field;
                result.problems.push_back(std::move(problem));
                continue;
            }
            // A pattern counts as one file listed; present are the files it
            // names in the firmware.
            const QStringList distinct = DistinctLines(package.package.lines);
            std::vector<ListEntry> entriesOfPackage;
            for (const QString& file : distinct) {
                if (!IsPattern(file))
                    entriesOfPackage.push_back({firmware, file});
                else
                    for (const QString& named : patternFiles.Expand(file))
                        entriesOfPackage.push_back({firmware, named});
            }
            for (const ListEntry& entry : entriesOfPackage) {
                const auto resolved = lookup.Resolve(firmware, entry.line);
                if (resolved && resolved->type == EntryType::File)
                    package.presentFiles.push_back({entry.line, resolved->path});
            }
            const Estimate estimate = Calculate(entriesOfPackage, lookup);
            if (!estimate.end.Completed()) throw Error(estimate.end.error);
            package.files = static_cast<qint64>(distinct.size());
            package.present = estimate.files;
            package.bytes = estimate.bytes;
            result.packages.push_back(std::move(package));
        }
        if (!result.end.cancelled) work.Report(QString(), total, total);
    } catch (const Error& error) {
        result.end.error = error.Message();
    } catch (const std::exception& error) {
        result.end.error = QString::fromLocal8Bit(error.what());
    }
    result.unreadable = lookup.Unreadable();
    return result;
}

std::vector<const FirmwarePackage*> FindPackages(const std::vector<FirmwarePackage>& packages, const QString& key) {
    std::vector<const FirmwarePackage*> found;
    for (const FirmwarePackage& package : packages)
        if (package.package.UidText().compare(key, Qt::CaseInsensitive) == 0 ||
            package.package.EnglishName().compare(key, Qt::CaseInsensitive) == 0)
            found.push_back(&package);
    return found;
}

std::vector<PackageComparison> ComparePackages(const ProgramFolder& program, FirmwareLookup& lookup,
                                               const QString& firmware, const std::vector<FirmwarePackage>& packages,
                                               const QStringList& userLists) {
    struct ListLines {
        QString name;
        bool userList = false;
        QStringList lines;
        QSet<QString> keys;
    };
    std::vector<ListLines> lists;
    ListAssembler assembler(program, lookup, firmware);
    const auto collect = [&](const QString& name, bool userList, const QString& list, const QString& languageList) {
        ListLines read{name, userList, {}, {}};
        std::vector<ListEntry> unused;
        assembler.AddListFile(list, ListTarget::Staging, unused, read.lines);
        assembler.AddLanguageVariants(languageList, ListTarget::Staging, unused, read.lines);
        for (const QString& line : read.lines) read.keys.insert(UpcasedKey(line));
        lists.push_back(std::move(read));
    };
    for (const CatalogueEntry& entry : Catalogue()) {
        const QString base = entry.base.toString();
        collect(base, false, program.CatalogueList(base),
                entry.hasLanguageList ? program.CatalogueLanguageList(base) : QString());
    }
    for (const QString& name : userLists) {
        RequireUsableListName(name);
        collect(name, true, program.UserList(name), program.UserLanguageList(name));
    }

    std::vector<PackageComparison> comparisons;
    for (const FirmwarePackage& package : packages) {
        const QStringList files = DistinctLines(package.package.lines);
        QSet<QString> fileKeys;
        std::vector<QRegularExpression> patterns;
        for (const QString& file : files) {
            if (IsPattern(file))
                patterns.push_back(PatternExpression(file));
            else
                fileKeys.insert(UpcasedKey(file));
        }
        const auto owned = [&](const QString& line) {
            if (fileKeys.contains(UpcasedKey(line))) return true;
            for (const QRegularExpression& pattern : patterns)
                if (pattern.match(line).hasMatch()) return true;
            return false;
        };
        PackageComparison comparison{&package, {}};
        for (const ListLines& list : lists) {
            ListOverlap overlap{list.name, list.userList, static_cast<qint64>(files.size()), 0, {}, {}};
            for (const QString& file : files) {
                bool covered = false;
                if (!IsPattern(file)) {
                    covered = list.keys.contains(UpcasedKey(file));
                } else {
                    // A pattern is covered by any line it matches.
                    const QRegularExpression pattern = PatternExpression(file);
                    for (const QString& line : list.lines)
                        if (pattern.match(line).hasMatch()) {
                            covered = true;
                            break;
                        }
                }
                if (covered)
                    ++overlap.covered;
                else
                    overlap.lacking.append(file);
            }
            if (overlap.covered == 0) continue;
            QSet<QString> seen;
            for (const QString& line : list.lines) {
                const QString key = UpcasedKey(line);
                if (seen.contains(key) || owned(line)) continue;
                seen.insert(key);
                overlap.extra.append(line);
            }
            comparison.lists.push_back(std::move(overlap));
        }
        if (!comparison.lists.empty()) comparisons.push_back(std::move(comparison));
    }
    return comparisons;
}

}  // namespace vestrane
