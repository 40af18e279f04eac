// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/Packages.h"

#include "engine/Applications.h"
#include "engine/Assembly.h"
#include "engine/Catalogue.h"
#include "engine/Removal.h"
#include "engine/UserLists.h"
#include "platform/Error.h"
#include "platform/FileSystem.h"
#include "platform/FirmwareLookup.h"
#include "platform/NameCase.h"
#include "platform/ProgramFolder.h"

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

// The whole stub, or what is wrong with it. The size is that of the file
// opened, whatever link led there, and is checked before anything is read
// and again while reading, for a file that grows.
bool ReadStub(FileSystem& fs, const ResolvedPath& stub, QByteArray& bytes, PackageProblem& problem) {
    std::error_code error;
    if (!ReadWholeFile(fs, stub.path, kMaxSisBytes, bytes, error)) {
        if (error == std::errc::file_too_large) {
            problem.reason = QStringLiteral("more than the %1 bytes a package stub may take").arg(kMaxSisBytes);
            problem.kind = PackageProblem::Kind::NotAPackage;
        } else {
            problem.reason = QString::fromLocal8Bit(error.message());
        }
        return false;
    }
    return true;
}

// The stub folder as spelt on disk, for a message: \system when that is the
// link leading out, else \system\install.
QString StubFolderLeadingOut(FirmwareLookup& lookup, const QString& firmware) {
    const auto named = [&lookup](const QString& folder, const QString& name) {
        std::error_code error;
        QString spelt = name;
        for (const DirEntry& entry : SortedListing(lookup.Fs(), folder, error)) {
            if (entry.name == name) return folder + u'/' + name;
            if (spelt == name && SameFileName(entry.name, name)) spelt = entry.name;
        }
        return folder + u'/' + spelt;
    };
    const auto system = lookup.Resolve(firmware, QStringLiteral("\\system"));
    return system ? named(system->path, QStringLiteral("install"))
                  : named(FirmwareLookup::RootPath(firmware), QStringLiteral("system"));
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

// Whether `name` matches `pattern`, both upper-cased and without a
// backslash: "*" any run of characters, "?" any one. Backtracks to the last
// star only, which is enough for a pattern of stars and literals.
bool WildcardMatch(QStringView name, QStringView pattern) {
    qsizetype n = 0;
    qsizetype p = 0;
    qsizetype star = -1;
    qsizetype resume = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == u'?' || pattern[p] == name[n])) {
            ++n;
            ++p;
        } else if (p < pattern.size() && pattern[p] == u'*') {
            star = p++;
            resume = n;
        } else if (star >= 0) {
            p = star + 1;
            n = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == u'*') ++p;
    return p == pattern.size();
}

// Whether an upper-cased line matches an upper-cased pattern: folder by
// folder, "*" and "?" never crossing a backslash.
bool LineMatches(QStringView line, QStringView pattern) {
    while (true) {
        const qsizetype lineEnd = line.indexOf(u'\\');
        const qsizetype patternEnd = pattern.indexOf(u'\\');
        if ((lineEnd < 0) != (patternEnd < 0)) return false;
        if (lineEnd < 0) return WildcardMatch(line, pattern);
        if (!WildcardMatch(line.left(lineEnd), pattern.left(patternEnd))) return false;
        line = line.mid(lineEnd + 1);
        pattern = pattern.mid(patternEnd + 1);
    }
}

// The files of the firmware a pattern line names, as list lines spelt as the
// pattern spells the folder and the firmware the name, in listing order.
// Many stubs name files in the same few folders, so each folder is listed
// once per command.
class PatternFiles {
public:
    PatternFiles(FirmwareLookup& lookup, QString firmware) : lookup_(lookup), firmware_(std::move(firmware)) {}

    QStringList Expand(const QString& pattern) {
        const qsizetype slash = pattern.lastIndexOf(u'\\');
        const QString folderLine = slash <= 0 ? QString() : pattern.left(slash);
        if (IsPattern(folderLine)) return {};  // only the name may vary
        const std::vector<Named>& entries = Files(folderLine);
        const QString name = UpcasedKey(QStringView(pattern).mid(slash + 1));
        QStringList lines;
        for (const Named& entry : entries)
            if (WildcardMatch(entry.key, name)) lines.append(folderLine + u'\\' + entry.name);
        return lines;
    }

private:
    struct Named {
        QString name;
        QString key;  ///< upper-cased
    };

    const std::vector<Named>& Files(const QString& folderLine) {
        const QString key = UpcasedKey(folderLine);
        auto found = folders_.find(key);
        if (found != folders_.end()) return found->second;
        std::vector<Named> files;
        const auto folder = lookup_.Resolve(firmware_, folderLine);
        if (folder && folder->type == EntryType::Directory) {
            std::error_code error;
            for (DirEntry& entry : SortedListing(lookup_.Fs(), folder->path, error))
                if (entry.type == EntryType::File) files.push_back({entry.name, UpcasedKey(entry.name)});
        }
        return folders_.emplace(key, std::move(files)).first->second;
    }

    FirmwareLookup& lookup_;
    QString firmware_;
    std::unordered_map<QString, std::vector<Named>> folders_;
};

// Every file of a set of packages, for finding the packages that own a list
// line: each target by its upper-cased line, each pattern once (however
// many packages name it) under its folder, so a line is looked at only
// against the patterns of its own folder.
class OwnerIndex {
public:
    struct Owner {
        std::size_t package;  ///< in the packages given
        qsizetype file;       ///< in Files(package)
    };

    explicit OwnerIndex(const std::vector<FirmwarePackage>& packages) {
        files_.reserve(packages.size());
        for (std::size_t package = 0; package < packages.size(); ++package) {
            files_.push_back(DistinctLines(packages[package].package.lines));
            const QStringList& files = files_.back();
            for (qsizetype file = 0; file < files.size(); ++file) {
                QString key = UpcasedKey(files.at(file));
                if (!IsPattern(key)) {
                    exact_[key].push_back({package, file});
                    continue;
                }
                const auto [found, added] = patternIndex_.try_emplace(key, patterns_.size());
                if (added) {
                    const qsizetype slash = key.lastIndexOf(u'\\');
                    const QString folder = slash < 0 ? QString() : key.left(slash);
                    if (IsPattern(folder))
                        anywhere_.push_back(patterns_.size());
                    else
                        byFolder_[folder].push_back(patterns_.size());
                    patterns_.push_back({key, key.mid(slash + 1), {}});
                }
                patterns_[found->second].owners.push_back({package, file});
            }
        }
    }

    const QStringList& Files(std::size_t package) const { return files_[package]; }

    /// Calls `found` with every package file that `line` is, or matches.
    template <typename Found>
    void ForEachOwner(const QString& line, Found&& found) const {
        const QString key = UpcasedKey(line);
        if (const auto exact = exact_.find(key); exact != exact_.end())
            for (const Owner& owner : exact->second) found(owner);
        const qsizetype slash = key.lastIndexOf(u'\\');
        if (const auto folder = byFolder_.find(slash < 0 ? QString() : key.left(slash)); folder != byFolder_.end()) {
            const QStringView name = QStringView(key).mid(slash + 1);
            for (const std::size_t pattern : folder->second)
                if (WildcardMatch(name, patterns_[pattern].name))
                    for (const Owner& owner : patterns_[pattern].owners) found(owner);
        }
        for (const std::size_t pattern : anywhere_)
            if (LineMatches(key, patterns_[pattern].whole))
                for (const Owner& owner : patterns_[pattern].owners) found(owner);
    }

private:
    struct Pattern {
        QString whole;  ///< upper-cased
        QString name;   ///< its last part
        std::vector<Owner> owners;
    };

    std::vector<QStringList> files_;
    std::unordered_map<QString, std::vector<Owner>> exact_;
    std::unordered_map<QString, std::size_t> patternIndex_;
    std::vector<Pattern> patterns_;
    std::unordered_map<QString, std::vector<std::size_t>> byFolder_;
    std::vector<std::size_t> anywhere_;  ///< patterns whose folders vary too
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
        if (!folder)
            throw Error(
                QStringLiteral("Cannot read the package stubs: %1 is a link that leads out of the firmware folder")
                    .arg(StubFolderLeadingOut(lookup, firmware)));
        if (folder->Failed()) throw Error(QStringLiteral("Cannot open folder ") + folder->FailureText());
        if (folder->type != EntryType::Directory) return result;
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
            // A backslash is an ordinary character of a name here, but it
            // parts the names of a firmware path.
            if (name.contains(u'\\')) {
                PackageProblem problem{
                    folder->path + u'/' + name,
                    QStringLiteral("its name holds a backslash, which no file name of the firmware can: not read")};
                problem.kind = PackageProblem::Kind::BackslashName;
                result.problems.push_back(std::move(problem));
                continue;
            }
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
    for (const FirmwarePackage& package : packages) {
        const QString stubName = package.stub.mid(package.stub.lastIndexOf(u'/') + 1);
        // Stubs are the one thing two packages of one UID and name differ in.
        if (stubName == key) return {&package};
        if (package.package.UidText().compare(key, Qt::CaseInsensitive) == 0 ||
            package.package.EnglishName().compare(key, Qt::CaseInsensitive) == 0 ||
            stubName.compare(key, Qt::CaseInsensitive) == 0)
            found.push_back(&package);
    }
    return found;
}

std::vector<PackageComparison> ComparePackages(const ProgramFolder& program, FirmwareLookup& lookup,
                                               const QString& firmware, const std::vector<FirmwarePackage>& packages,
                                               const QStringList& userLists) {
    return ComparePackages(program, lookup, firmware, packages, userLists, {});
}

std::vector<PackageComparison> ComparePackages(const ProgramFolder& program, FirmwareLookup& lookup,
                                               const QString& firmware, const std::vector<FirmwarePackage>& packages,
                                               const QStringList& userLists, const std::vector<RegisteredApp>& apps,
                                               QStringList* unusable) {
    struct ListLines {
        QString name;
        bool userList = false;
        QStringList lines;
    };
    std::vector<ListLines> lists;
    ListAssembler assembler(program, lookup, firmware);
    const auto collect = [&](const QString& name, bool userList, const QString& list, const QString& languageList) {
        ListLines read{name, userList, {}};
        std::vector<ListEntry> unused;
        assembler.AddListFile(list, ListTarget::Staging, unused, read.lines);
        assembler.AddLanguageVariants(languageList, ListTarget::Staging, unused, read.lines);
        lists.push_back(std::move(read));
    };
    for (const CatalogueEntry& entry : Catalogue()) {
        const QString base = entry.base.toString();
        collect(base, false, program.CatalogueList(base),
                entry.hasLanguageList ? program.CatalogueLanguageList(base) : QString());
    }
    for (const QString& name : userLists) {
        try {
            RequireUsableListName(name);
            collect(name, true, program.UserList(name), program.UserLanguageList(name));
        } catch (const Error& error) {
            if (unusable == nullptr) throw;
            unusable->append(name + QStringLiteral(": ") + error.Message());
        }
    }

    // Each list's lines once (the first spelling of each, in list order),
    // each looked up once in the index of every package's files: which files
    // of which packages a line covers, and which lines a package owns.
    const OwnerIndex index(packages);
    std::vector<std::vector<ListOverlap>> overlaps(packages.size());
    for (const ListLines& list : lists) {
        const QStringList lines = DistinctLines(list.lines);
        // The applications a Delete of this list alone would split.
        QStringList splitApps;
        if (!apps.empty()) {
            QSet<QString> keys;
            for (const QString& line : lines) keys.insert(UpcasedKey(line));
            for (const RegisteredApp& app : apps) {
                if (!app.executablePresent) continue;
                const bool executable = keys.contains(UpcasedKey(app.ExecutableLine()));
                if (executable == keys.contains(UpcasedKey(app.registrationLine))) continue;
                splitApps.append(QStringLiteral("%1 (%2): names %3, not %4")
                                     .arg(app.caption, app.registration.UidText(),
                                          executable ? app.ExecutableLine() : app.registrationLine,
                                          executable ? app.registrationLine : app.ExecutableLine()));
            }
        }
        struct Meeting {
            std::vector<bool> covered;     ///< by package file
            std::vector<qsizetype> owned;  ///< lines the package owns, ascending, each once
        };
        std::unordered_map<std::size_t, Meeting> meetings;
        std::vector<std::size_t> met;  ///< packages in the order the list first meets them
        for (qsizetype line = 0; line < lines.size(); ++line) {
            index.ForEachOwner(lines.at(line), [&](const OwnerIndex::Owner& owner) {
                auto [found, added] = meetings.try_emplace(owner.package);
                Meeting& meeting = found->second;
                if (added) {
                    meeting.covered.assign(static_cast<std::size_t>(index.Files(owner.package).size()), false);
                    met.push_back(owner.package);
                }
                meeting.covered[static_cast<std::size_t>(owner.file)] = true;
                if (meeting.owned.empty() || meeting.owned.back() != line) meeting.owned.push_back(line);
            });
        }
        for (const std::size_t package : met) {
            const Meeting& meeting = meetings.at(package);
            const QStringList& files = index.Files(package);
            ListOverlap overlap{list.name, list.userList, files.size(), 0, {}, {}, splitApps};
            for (qsizetype file = 0; file < files.size(); ++file) {
                if (meeting.covered[static_cast<std::size_t>(file)])
                    ++overlap.covered;
                else
                    overlap.lacking.append(files.at(file));
            }
            auto owned = meeting.owned.begin();
            for (qsizetype line = 0; line < lines.size(); ++line) {
                if (owned != meeting.owned.end() && *owned == line)
                    ++owned;
                else
                    overlap.extra.append(lines.at(line));
            }
            overlaps[package].push_back(std::move(overlap));
        }
    }
    std::vector<PackageComparison> comparisons;
    for (std::size_t package = 0; package < packages.size(); ++package)
        if (!overlaps[package].empty()) comparisons.push_back({&packages[package], std::move(overlaps[package])});
    return comparisons;
}

}  // namespace vestrane
