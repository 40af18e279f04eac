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

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <exception>

namespace vestrane {
namespace {

bool IsOwnArchiver(const QString& archiver) {
    return QFileInfo(archiver).fileName() == QStringLiteral("vestrane-rar");
}

QString ParentOf(const QString& path) {
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

ArchiveOutcome RunArchiver(const ArchiveSetup& setup, const QString& name, const QStringList& arguments,
                           ArchiveOutcome::Status success, const Work& work) {
    ArchiveOutcome outcome{name, ArchivePath(setup.program, name), success, {}};
    const ProcessResult run = RunAndWait(setup.archiver, arguments, setup.program.Path(),
                                         [&work] { return work.CancelRequested(); });
    if (run.stopped) {
        outcome.status = ArchiveOutcome::Status::Stopped;
    } else if (!run.Succeeded()) {
        outcome.status = ArchiveOutcome::Status::ArchiverFailed;
        if (!run.started) outcome.detail = setup.archiver + QStringLiteral(": ") + run.errorText;
        else if (run.crashed) outcome.detail = setup.archiver + QStringLiteral(" crashed");
        else outcome.detail = QStringLiteral("exit status %1").arg(run.exitCode) +
                              (run.errorText.isEmpty() ? QString() : QStringLiteral(": ") + run.errorText);
    }
    return outcome;
}

/// Every regular file under `folder`, as paths relative to it. False with
/// `failure` ("<path>: <reason>") when a folder could not be listed whole.
bool CollectFiles(FileSystem& fs, const QString& folder, const QString& relative, QStringList& files,
                  QString& failure) {
    const QString path = relative.isEmpty() ? folder : folder + u'/' + relative;
    std::error_code error;
    const std::vector<DirEntry> entries = SortedListing(fs, path, error);
    if (error) {
        failure = FailureText(path, error);
        return false;
    }
    for (const DirEntry& entry : entries) {
        const QString child = relative.isEmpty() ? entry.name : relative + u'/' + entry.name;
        if (entry.type == EntryType::Directory) {
            if (!CollectFiles(fs, folder, child, files, failure)) return false;
        } else if (entry.type == EntryType::File) {
            files.append(child);
        }
    }
    return true;
}

// Where the archiver extracts an entry: its name with "/" separators and
// without empty or "." components.
QString ExtractedName(const QString& entry) {
    QString name = entry;
    name.replace(u'\\', u'/');
    QStringList parts = name.split(u'/', Qt::SkipEmptyParts);
    parts.removeAll(QStringLiteral("."));
    return parts.join(u'/');
}

// Puts extracted files in the order of their entries in the archive, so of
// two entries for one firmware file (names differing only in case, from
// backups made before and after its folders were renamed) the later added
// is put back last and wins. Files the archive does not name go last.
void SortInArchiveOrder(QStringList& files, const QStringList& order) {
    QHash<QString, qsizetype> position;
    for (qsizetype i = 0; i < order.size(); ++i) position.insert(ExtractedName(order.at(i)), i);
    std::stable_sort(files.begin(), files.end(), [&](const QString& a, const QString& b) {
        return position.value(a, order.size()) < position.value(b, order.size());
    });
}

}  // namespace

bool ArchiveRunResult::Succeeded() const {
    return end.Completed() && std::all_of(archives.begin(), archives.end(), [](const ArchiveOutcome& outcome) { return outcome.Succeeded(); });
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
    return {QStringLiteral("a"), QStringLiteral("-o+"), QStringLiteral("-ep1"), QStringLiteral("-r"), QStringLiteral("-dw"),
            ArchiveArgument(program, name), staging + QStringLiteral("/*")};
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
    int staged = 0;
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
        const bool done = fs.MakePath(ParentOf(target), error) &&
                          (link ? fs.LinkOrCopyFile(resolved->path, target, error)
                                : fs.CopyFile(resolved->path, target, error));
        if (done) ++staged;
        else unstaged.append(FailureText(resolved->path, error));
    }
    // An archive without them would pass for a whole backup.
    if (!unstaged.isEmpty()) return failed(CountedFailures(QStringLiteral("could not copy"), unstaged));
    if (staged == 0) return {name, ArchivePath(setup.program, name), ArchiveOutcome::Status::NothingToBackUp, {}};
    const QString back = setup.program.File(QStringLiteral("back"));
    if (!fs.MakePath(back, error)) return failed(QStringLiteral("cannot create ") + FailureText(back, error));
    return RunArchiver(setup, name, AddArguments(setup.program, staging, name), ArchiveOutcome::Status::Written, work);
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
        assembler.CollectCheckedApps(selection, ListTarget::Staging, unused,
                                     [&](const QString& name, const QStringList& lines) {
                                         const auto done = static_cast<qint64>(result.archives.size());
                                         work.Report(name, done, total);
                                         if (work.CancelRequested()) throw StopRun{};
                                         // One lookup for the whole run: Backup only reads the firmware.
                                         result.archives.push_back(
                                             BackUpApplication(setup, lookup, firmware, name, lines, work));
                                         if (result.archives.back().status == ArchiveOutcome::Status::Stopped)
                                             throw StopRun{};
                                     });
    });
    Finish(result, work, total);
    return result;
}

ArchiveOutcome RestoreArchive(const ArchiveSetup& setup, FileSystem& fs, const QString& firmware, const QString& name,
                              const Work& work) {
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
                archive + (contents.encrypted ? QStringLiteral(" is encrypted, and encrypted archives are not restored")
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

    QStringList files;
    QString unlisted;
    QStringList refused;
    if (!CollectFiles(fs, extracted, QString(), files, unlisted)) refused.append(unlisted);
    SortInArchiveOrder(files, contents.order);
    FirmwareLookup lookup(fs);
    const QString root = FirmwareLookup::RootPath(firmware);
    for (const QString& file : files) {
        QString line = u'\\' + file;
        line.replace(u'/', u'\\');
        const auto resolved = lookup.Resolve(firmware, line);
        if (!resolved) {
            refused.append(file + QStringLiteral(" (leads out of the firmware folder)"));
            continue;
        }
        if (resolved->type == EntryType::Directory || resolved->type == EntryType::Other) {
            refused.append(file + QStringLiteral(" (") + resolved->path + QStringLiteral(" is not a file)"));
            continue;
        }
        if (resolved->Failed()) {
            refused.append(file + QStringLiteral(" (") + resolved->FailureText() + u')');
            continue;
        }
        // Note each folder made here, so later files find it in the cache.
        const QString parent = ParentOf(resolved->path);
        QStringList created;
        for (QString folder = parent; folder.size() > root.size() && fs.Stat(folder, error).type == EntryType::Missing &&
                                      !error;
             folder = ParentOf(folder)) {
            created.prepend(folder);
        }
        if (!fs.MakePath(parent, error) || !fs.CopyFile(extracted + u'/' + file, resolved->path, error)) {
            refused.append(file + QStringLiteral(" (") + FailureText(resolved->path, error) + u')');
            continue;
        }
        for (const QString& folder : created) lookup.NoteCreated(folder, EntryType::Directory);
        if (resolved->type == EntryType::Missing) lookup.NoteCreated(resolved->path, EntryType::File);
    }
    if (!refused.isEmpty() && outcome.Succeeded()) {
        outcome.status = ArchiveOutcome::Status::Failed;
        outcome.detail = CountedFailures(QStringLiteral("could not put back"), refused);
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
    RunGuarded(result, [&] {
        for (const QString& name : names) {
            work.Report(name, static_cast<qint64>(result.archives.size()), total);
            if (work.CancelRequested()) throw StopRun{};
            result.archives.push_back(RestoreArchive(setup, fs, firmware, name, work));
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
        case ArchiveOutcome::Status::Missing:
            return outcome.name + QStringLiteral(".rsis - ") + texts.packageNotFound;
        case ArchiveOutcome::Status::ArchiverFailed:
            return OneLine(texts.archiverFailed + u' ' + outcome.name + QStringLiteral(".rsis") +
                           (outcome.detail.isEmpty() ? QString() : QStringLiteral(" (") + outcome.detail + u')'));
        case ArchiveOutcome::Status::Failed:
            return OneLine(outcome.name + QStringLiteral(".rsis: ") + outcome.detail);
        default:
            return {};
    }
}

}  // namespace vestrane
