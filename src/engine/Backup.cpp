// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/Backup.h"

#include "engine/ArchiveCheck.h"

#include "engine/UserLists.h"
#include "platform/Error.h"
#include "platform/FileSystem.h"
#include "platform/FirmwareLookup.h"
#include "platform/IniFile.h"
#include "platform/Process.h"
#include "platform/ProgramFolder.h"
#include "platform/RunFolder.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <exception>
#include <filesystem>
#include <system_error>

namespace vestrane {
namespace {

// Our own archiver is the vestrane-rar beside this executable, known by its
// identity on disk: a program of that name elsewhere is an outside archiver.
bool IsOwnArchiver(const QString& archiver) {
    const QString folder = ProgramFolder::ExecutableFolder();
    if (folder.isEmpty()) return false;
    std::error_code error;
    const bool same =
        std::filesystem::equivalent(QFile::encodeName(archiver).toStdString(),
                                    QFile::encodeName(folder + QStringLiteral("/vestrane-rar")).toStdString(), error);
    return same && !error;
}

// When the archive was last written, to tell whether the archiver wrote it.
struct ArchiveStamp {
    bool exists = false;
    QDateTime modified;

    static ArchiveStamp Of(const QString& path) {
        const QFileInfo info(path);
        if (!info.isFile() || info.isSymLink()) return {};
        return {true, info.lastModified()};
    }
    bool WrittenSince(const ArchiveStamp& before) const {
        return exists && (!before.exists || modified != before.modified);
    }
};

// An archive entry name as a path below the extraction folder ("/"
// separators, no "." parts); empty when it would leave it or names nothing.
QString CleanEntryName(const QString& name) {
    if (name.startsWith(u'/')) return {};
    QStringList parts;
    for (const QString& part : QString(name).replace(u'\\', u'/').split(u'/', Qt::SkipEmptyParts)) {
        if (part == QStringLiteral(".")) continue;
        if (part == QStringLiteral("..")) return {};
        parts.append(part);
    }
    return parts.join(u'/');
}

QString ParentOf(const QString& path) {
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

ArchiveOutcome RunArchiver(const ArchiveSetup& setup, const QString& name, const QStringList& arguments,
                           ArchiveOutcome::Status success, const Work& work) {
    ArchiveOutcome outcome{name, ArchivePath(setup.program, name), success, {}};
    const ProcessResult run =
        RunAndWait(setup.archiver, arguments, setup.program.Path(), [&work] { return work.CancelRequested(); });
    if (run.stopped) {
        outcome.status = ArchiveOutcome::Status::Stopped;
    } else if (!run.Succeeded()) {
        outcome.status = ArchiveOutcome::Status::ArchiverFailed;
        if (!run.started)
            outcome.detail = setup.archiver + QStringLiteral(": ") + run.errorText;
        else if (run.crashed)
            outcome.detail = setup.archiver + QStringLiteral(" crashed");
        else
            outcome.detail = QStringLiteral("exit status %1").arg(run.exitCode) +
                             (run.errorText.isEmpty() ? QString() : QStringLiteral(": ") + run.errorText);
    }
    return outcome;
}

}  // namespace

bool ArchiveRunResult::Succeeded() const {
    return end.Completed() && std::all_of(archives.begin(), archives.end(),
                                          [](const ArchiveOutcome& outcome) { return outcome.Succeeded(); });
}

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

ArchiveOutcome BackUpApplication(const ArchiveSetup& setup, FirmwareLookup& lookup, const QString& firmware,
                                 const QString& name, const QStringList& stagedLines, const Work& work) {
    RequireUsableListName(name);
    RequireUsableFirmware(setup.program, firmware);
    FileSystem& fs = lookup.Fs();
    const auto failed = [&](const QString& detail) {
        return ArchiveOutcome{name, ArchivePath(setup.program, name), ArchiveOutcome::Status::Failed, detail};
    };
    // A folder of this run alone: nothing another run left or does there
    // can mix with what is archived now.
    const RunFolder run(setup.program);
    const QString staging = run.Path() + u'/' + name;
    std::error_code error;
    if (!fs.MakePath(staging, error)) return failed(QStringLiteral("cannot create ") + FailureText(staging, error));

    // Second names cost nothing, but only our own archiver is known to just
    // remove them afterwards; a RAR archiver's -dw wipes the bytes first,
    // which through a second name would wipe the firmware file.
    const bool link = IsOwnArchiver(setup.archiver);
    const QString root = FirmwareLookup::RootPath(firmware);
    // What the archive must hold once written, by path below the staging
    // folder: each staged file's size and CRC-32, taken before the archiver
    // removes the staged names.
    QHash<QString, FileDigest> expected;
    QStringList unstaged;
    for (const QString& line : stagedLines) {
        const auto resolved = lookup.Resolve(firmware, line);
        if (!resolved) continue;
        if (resolved->Failed()) {
            // What lies there is unknown: an archive without it would pass
            // for a whole backup.
            unstaged.append(resolved->FailureText());
            continue;
        }
        if (resolved->type != EntryType::File) continue;
        // The real spelling on disk, so Return puts it back exactly there.
        const QString target = staging + resolved->path.mid(root.size());
        const bool done =
            fs.MakePath(ParentOf(target), error) &&
            (link ? fs.LinkOrCopyFile(resolved->path, target, error) : fs.CopyFile(resolved->path, target, error));
        std::optional<FileDigest> digest;
        if (done) digest = setup.checkArchives ? DigestFile(fs, target, error) : FileDigest{};
        if (digest)
            expected.insert(target.mid(staging.size() + 1), *digest);
        else
            unstaged.append(FailureText(resolved->path, error));
    }
    // An archive without them would pass for a whole backup.
    if (!unstaged.isEmpty()) return failed(CountedFailures(QStringLiteral("could not copy"), unstaged));
    if (expected.isEmpty())
        return {name, ArchivePath(setup.program, name), ArchiveOutcome::Status::NothingToBackUp, {}};
    const QString back = setup.program.File(QStringLiteral("back"));
    if (!fs.MakePath(back, error)) return failed(QStringLiteral("cannot create ") + FailureText(back, error));

    // Whatever removed a staged file since (another program, a user) would
    // leave it out of the archive.
    QStringList vanished;
    for (auto it = expected.begin(); it != expected.end(); ++it) {
        if (fs.Stat(staging + u'/' + it.key(), error).type != EntryType::File)
            vanished.append(it.key() + QStringLiteral(" (gone from the staging folder before archiving)"));
    }
    if (!vanished.isEmpty()) {
        vanished.sort();
        return failed(CountedFailures(QStringLiteral("could not archive"), vanished));
    }

    // The archiver adds to the archive in place: the one there is kept
    // aside until the new one has been read back and found whole, so a bad
    // archive never replaces a good one. Our archiver writes a new file and
    // renames it over the old, so a second name keeps the old bytes; any
    // other may write in place and gets a copy.
    const QString archive = ArchivePath(setup.program, name);
    const QString previous = run.Path() + QStringLiteral("/previous");
    const ArchiveStamp before = ArchiveStamp::Of(archive);
    if (before.exists && !(link ? fs.LinkOrCopyFile(archive, previous, error) : fs.CopyFile(archive, previous, error)))
        return failed(QStringLiteral("cannot keep the archive there before as ") + FailureText(previous, error));
    std::error_code ignored;
    const auto putBackPrevious = [&] {
        if (before.exists) fs.MoveFile(previous, archive, ignored);
    };

    ArchiveOutcome outcome =
        RunArchiver(setup, name, AddArguments(setup.program, staging, name), ArchiveOutcome::Status::Written, work);
    const ArchiveStamp after = ArchiveStamp::Of(archive);
    const bool written = after.WrittenSince(before);
    if (outcome.Succeeded()) {
        // The archiver's word is not enough: the archive must be there,
        // written by this run, and hold every staged file as it was staged.
        QString problem;
        if (!after.exists) {
            problem = QStringLiteral("the archiver reported success, but there is no archive");
        } else if (!written) {
            problem = QStringLiteral("the archiver reported success, but did not write the archive");
        } else if (setup.checkArchives) {
            const ArchiveContents contents = ReadBackArchive(archive);
            if (!contents.Readable()) {
                problem = QStringLiteral("the archive does not read back: ") + contents.error;
            } else {
                ArchiveContents held;
                for (auto it = contents.files.begin(); it != contents.files.end(); ++it)
                    held.files.insert(CleanEntryName(it.key()), it.value());
                QStringList lacking;
                QStringList differing;
                for (const QString& file : DifferingFiles(held, expected))
                    (held.files.contains(file) ? differing : lacking).append(file);
                if (!lacking.isEmpty()) problem = CountedFailures(QStringLiteral("the archive lacks"), lacking);
                if (!differing.isEmpty()) {
                    problem += (problem.isEmpty() ? QString() : QStringLiteral("; ")) +
                               CountedFailures(QStringLiteral("the archive holds other bytes for"), differing);
                }
            }
        }
        if (problem.isEmpty()) return outcome;
        outcome.status = ArchiveOutcome::Status::Failed;
        outcome.detail = problem;
    }
    if (written) {
        // Kept for inspection under a name Return never takes; a name too
        // long for that is removed rather than trusted.
        const QString bad = archive + QStringLiteral(".bad");
        if (fs.MoveFile(archive, bad, error)) {
            if (outcome.status != ArchiveOutcome::Status::Stopped)
                outcome.detail += QStringLiteral(" (the archive is kept as %1)").arg(QDir::toNativeSeparators(bad));
        } else {
            fs.RemoveFile(archive, ignored);
        }
    }
    putBackPrevious();
    return outcome;
}

namespace {

// Ends a run from inside the assembler's step; never leaves this file.
struct StopRun {};

template <typename Body>
void RunGuarded(ArchiveRunResult& result, Body&& body) {
    try {
        body();
    } catch (const StopRun&) {
        result.end.cancelled = true;
    } catch (const Error& error) {
        result.end.error = error.Message();
    } catch (const std::exception& error) {
        result.end.error = QString::fromLocal8Bit(error.what());
    }
}

void Finish(ArchiveRunResult& result, const Work& work, qint64 total) {
    if (!result.archives.empty() && result.archives.back().status == ArchiveOutcome::Status::Stopped)
        result.end.cancelled = true;
    if (result.end.Completed()) work.Report(QString(), total, total);
}

}  // namespace

ArchiveRunResult Backup(const ArchiveSetup& setup, FileSystem& fs, const QString& firmware, const Selection& selection,
                        const Work& work) {
    ArchiveRunResult result;
    qint64 total = selection.userLists.size();
    for (const CatalogueEntry& entry : Catalogue()) total += IsTakenForAssembly(entry, selection.ticks) ? 1 : 0;
    RunGuarded(result, [&] {
        FirmwareLookup lookup(fs);
        ListAssembler assembler(setup.program, lookup, firmware);
        std::vector<ListEntry> unused;
        assembler.CollectCheckedApps(
            selection, ListTarget::Staging, unused, [&](const QString& name, const QStringList& lines) {
                const auto done = static_cast<qint64>(result.archives.size());
                work.Report(name, done, total);
                if (work.CancelRequested()) throw StopRun{};
                // One lookup for the whole run: Backup only reads the firmware.
                result.archives.push_back(BackUpApplication(setup, lookup, firmware, name, lines, work));
                if (result.archives.back().status == ArchiveOutcome::Status::Stopped) throw StopRun{};
            });
    });
    Finish(result, work, total);
    return result;
}

ArchiveOutcome RestoreArchive(const ArchiveSetup& setup, FirmwareLookup& lookup, const QString& firmware,
                              const QString& name, const Work& work) {
    FileSystem& fs = lookup.Fs();
    RequireUsableListName(name);
    RequireUsableFirmware(setup.program, firmware);
    const QString archive = ArchivePath(setup.program, name);
    std::error_code error;
    const EntryType archiveType = fs.Stat(archive, error).type;
    if (error) return {name, archive, ArchiveOutcome::Status::Failed, FailureText(archive, error)};
    if (archiveType != EntryType::File) return {name, archive, ArchiveOutcome::Status::Missing, {}};

    // Half an application put back is worse than none: the whole archive is
    // read back, every checksum checked, before any file of it moves.
    const ArchiveContents contents = ReadBackArchive(archive);
    if (!contents.Readable()) {
        return {name, archive, ArchiveOutcome::Status::Failed,
                archive +
                    (contents.encrypted ? QStringLiteral(" is encrypted, and encrypted archives are not restored")
                                        : QStringLiteral(" is damaged")) +
                    QStringLiteral("; nothing was restored from it: ") + contents.error};
    }

    // Extract aside, then move each file in through the firmware lookup: its
    // folders are matched without regard to case, and no entry of any
    // archive, whichever archiver made it, can land outside the firmware.
    const RunFolder run(setup.program);
    const QString extracted = run.Path() + QStringLiteral("/x");
    if (!fs.MakePath(extracted, error)) {
        return {name, archive, ArchiveOutcome::Status::Failed,
                QStringLiteral("cannot create ") + FailureText(extracted, error)};
    }
    ArchiveOutcome outcome = RunArchiver(setup, name, ExtractArguments(setup.program, name, extracted),
                                         ArchiveOutcome::Status::Restored, work);
    if (outcome.status == ArchiveOutcome::Status::Stopped) {
        // Stopped before any file moved: the firmware is as it was.
        fs.RemoveTree(extracted, error);
        return outcome;
    }

    // What the archive holds decides what must come back, whatever the
    // archiver managed to extract: every file entry not put back is named.
    // In archive order, so of two entries for one firmware file (names
    // differing only in case, from backups made before and after its
    // folders were renamed) the later added is put back last and wins; an
    // entry stored twice under one name was extracted once, at its last place.
    QStringList entries;
    QSet<QString> seen;
    for (auto it = contents.order.crbegin(); it != contents.order.crend(); ++it) {
        if (!seen.contains(*it)) entries.append(*it);
        seen.insert(*it);
    }
    std::reverse(entries.begin(), entries.end());
    const QString root = FirmwareLookup::RootPath(firmware);
    QStringList notPutBack;
    for (const QString& entry : entries) {
        const QString file = CleanEntryName(entry);
        const QString source = extracted + u'/' + file;
        if (file.isEmpty() || fs.Stat(source, error).type != EntryType::File) {
            notPutBack.append(entry + QStringLiteral(" (") +
                              (error ? FailureText(source, error) : QStringLiteral("not extracted")) + u')');
            continue;
        }
        QString line = u'\\' + file;
        line.replace(u'/', u'\\');
        const auto resolved = lookup.Resolve(firmware, line);
        if (!resolved) {
            notPutBack.append(entry + QStringLiteral(" (leads out of the firmware folder)"));
            continue;
        }
        if (resolved->type == EntryType::Directory || resolved->type == EntryType::Other) {
            notPutBack.append(entry + QStringLiteral(" (") + resolved->path + QStringLiteral(" is not a file)"));
            continue;
        }
        if (resolved->Failed()) {
            notPutBack.append(entry + QStringLiteral(" (") + resolved->FailureText() + u')');
            continue;
        }
        // Note each folder made here, so later files find it in the cache.
        const QString parent = ParentOf(resolved->path);
        QStringList created;
        for (QString folder = parent;
             folder.size() > root.size() && fs.Stat(folder, error).type == EntryType::Missing && !error;
             folder = ParentOf(folder)) {
            created.prepend(folder);
        }
        // Moved in one step from the run folder: a kill never leaves a
        // half-written file in the firmware.
        if (!fs.MakePath(parent, error) || !fs.MoveFile(source, resolved->path, error)) {
            notPutBack.append(entry + QStringLiteral(" (") + FailureText(resolved->path, error) + u')');
            continue;
        }
        for (const QString& folder : created) lookup.NoteCreated(folder, EntryType::Directory);
        if (resolved->type == EntryType::Missing) lookup.NoteCreated(resolved->path, EntryType::File);
    }
    if (!notPutBack.isEmpty()) {
        const QString text = CountedFailures(QStringLiteral("could not put back"), notPutBack);
        outcome.detail = outcome.Succeeded() ? text : outcome.detail + QStringLiteral("; ") + text;
        if (outcome.Succeeded()) outcome.status = ArchiveOutcome::Status::Failed;
    }
    return outcome;
}

ArchiveRunResult Return(const ArchiveSetup& setup, FileSystem& fs, const QString& firmware, const Selection& selection,
                        const Work& work) {
    ArchiveRunResult result;
    QStringList names;
    for (int box : RestoreOrder()) {
        const CatalogueEntry& entry = box == 0 ? CombinedEntry() : *FindEntry(box);
        if (IsTakenForRestore(entry, selection.ticks)) names.append(entry.restoreArchive.toString());
    }
    names.append(selection.userLists);
    const auto total = static_cast<qint64>(names.size());
    // One lookup for the whole run: every file put back is noted in it, so
    // a folder that several archives fill is read once.
    FirmwareLookup lookup(fs);
    RunGuarded(result, [&] {
        for (const QString& name : names) {
            work.Report(name, static_cast<qint64>(result.archives.size()), total);
            if (work.CancelRequested()) throw StopRun{};
            result.archives.push_back(RestoreArchive(setup, lookup, firmware, name, work));
            if (result.archives.back().status == ArchiveOutcome::Status::Stopped) throw StopRun{};
        }
    });
    Finish(result, work, total);
    return result;
}

namespace {

// A text meant as one line stays one: line breaks and other control
// characters (a file name may hold them) become blanks.
QString OneLine(QString text) {
    for (QChar& c : text) {
        if (c.category() == QChar::Other_Control) c = u' ';
    }
    return text;
}

}  // namespace

QString CountedFailures(const QString& what, const QStringList& failures, int shown) {
    QString text = what + u' ' + QString::number(failures.size()) +
                   (failures.size() == 1 ? QStringLiteral(" file: ") : QStringLiteral(" files: "));
    text += failures.mid(0, shown).join(QStringLiteral("; "));
    if (failures.size() > shown) text += QStringLiteral(" and %1 more").arg(failures.size() - shown);
    return OneLine(text);
}

QString ArchiveMessage(const HeldTexts& texts, const ArchiveOutcome& outcome) {
    switch (outcome.status) {
        case ArchiveOutcome::Status::Missing: return outcome.name + QStringLiteral(".rsis - ") + texts.packageNotFound;
        case ArchiveOutcome::Status::ArchiverFailed:
            return OneLine(texts.archiverFailed + u' ' + outcome.name + QStringLiteral(".rsis") +
                           (outcome.detail.isEmpty() ? QString() : QStringLiteral(" (") + outcome.detail + u')'));
        case ArchiveOutcome::Status::Failed: return OneLine(outcome.name + QStringLiteral(".rsis: ") + outcome.detail);
        default: return {};
    }
}

}  // namespace vestrane
