// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/Backup.h"

#include "engine/ArchiveCheck.h"
#include "engine/ArchivePipeline.h"
#include "engine/UserLists.h"
#include "platform/Error.h"
#include "platform/FileSystem.h"
#include "platform/FirmwareLookup.h"
#include "platform/Process.h"
#include "platform/ProgramFolder.h"
#include "platform/RunFolder.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <algorithm>
#include <memory>
#include <optional>
#include <system_error>
#include <utility>

namespace vestrane {
namespace {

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

class BackupJob final : public ArchiveJob {
public:
    BackupJob(const ArchiveSetup& setup, FileSystem& fs, QString name)
        : setup_(setup),
          fs_(fs),
          name_(std::move(name)),
          archive_(ArchivePath(setup.program, name_)),
          own_(setup.ArchiverIsReader()),
          run_(setup.program) {}

    /// Stages the files; an outcome when the archiver is not to run.
    std::optional<ArchiveOutcome> Prepare(FirmwareLookup& lookup, const QString& firmware, const QStringList& lines) {
        // A folder of this run alone: nothing another run left or does there
        // can mix with what is archived now.
        staging_ = run_.Path() + u'/' + name_;
        std::error_code error;
        if (!fs_.MakePath(staging_, error))
            return Failed(QStringLiteral("cannot create ") + FailureText(staging_, error));
        // Second names cost nothing, but only our own archiver is known to
        // just remove them afterwards; a RAR archiver's -dw wipes the bytes
        // first, which through a second name would wipe the firmware file.
        const QString root = FirmwareLookup::RootPath(firmware);
        firmwareRoot_ = root;
        QSet<QString> folders{staging_};
        QSet<QString> staged;
        QStringList unstaged;
        for (const QString& line : lines) {
            const auto resolved = lookup.Resolve(firmware, line);
            if (!resolved) continue;
            if (resolved->Failed()) {
                // What lies there is unknown: an archive without it would
                // pass for a whole backup.
                unstaged.append(resolved->FailureText());
                continue;
            }
            if (resolved->type != EntryType::File) continue;
            // The real spelling on disk, so Return puts it back exactly there.
            const QString entry = resolved->path.mid(root.size() + 1);
            if (staged.contains(entry)) continue;
            const QString target = staging_ + u'/' + entry;
            const QString parent = ParentOf(target);
            bool done = folders.contains(parent) || fs_.MakePath(parent, error);
            if (done) folders.insert(parent);
            done = done && (own_ ? fs_.LinkOrCopyFile(resolved->path, target, error)
                                 : fs_.CopyFile(resolved->path, target, error));
            if (!done) {
                unstaged.append(FailureText(resolved->path, error));
                continue;
            }
            staged.insert(entry);
            if (!setup_.checkArchives) continue;
            if (own_) {
                // The staged name shares the firmware file's bytes: summed
                // while the archiver works.
                toDigest_.append(entry);
            } else if (const auto digest = DigestFile(fs_, target, error)) {
                // Another archiver may change its copies: summed before it starts.
                expected_.insert(entry, *digest);
            } else {
                unstaged.append(FailureText(target, error));
            }
        }
        // An archive without them would pass for a whole backup.
        if (!unstaged.isEmpty()) return Failed(CountedFailures(QStringLiteral("could not copy"), unstaged));
        if (staged.isEmpty()) return ArchiveOutcome{name_, archive_, ArchiveOutcome::Status::NothingToBackUp, {}};
        const QString back = setup_.program.File(QStringLiteral("back"));
        if (!fs_.MakePath(back, error)) return Failed(QStringLiteral("cannot create ") + FailureText(back, error));

        // The archiver adds to the archive in place: the one there is kept
        // aside until the new one has been read back and found whole, so a
        // bad archive never replaces a good one. Our archiver writes a new
        // file and renames it over the old, so a second name keeps the old
        // bytes; any other may write in place and gets a copy.
        previous_ = run_.Path() + QStringLiteral("/previous");
        before_ = ArchiveStamp::Of(archive_);
        if (before_.exists &&
            !(own_ ? fs_.LinkOrCopyFile(archive_, previous_, error) : fs_.CopyFile(archive_, previous_, error)))
            return Failed(QStringLiteral("cannot keep the archive there before as ") + FailureText(previous_, error));
        return std::nullopt;
    }

    /// The sums of the staged files that share the firmware's bytes; run
    /// beside the archiver.
    void TakeDigests() {
        std::error_code error;
        for (const QString& entry : std::as_const(toDigest_)) {
            // The firmware file, as Resolve found it.
            const QString path = firmwareRoot_ + u'/' + entry;
            if (const auto digest = DigestFile(fs_, path, error))
                expected_.insert(entry, *digest);
            else
                unread_.append(FailureText(path, error));
        }
        toDigest_ = {};  // not held while the archiver works
    }

    void Run(const Work& work) override {
        run_result_ = RunArchiver(setup_, AddArguments(setup_.program, staging_, name_), work,
                                  own_ ? Output::Kept : Output::Discarded);
        after_ = ArchiveStamp::Of(archive_);
        if (run_result_.stopped && setup_.checkArchives && after_.WrittenSince(before_)) {
            // Stopped once the new archive was in place, while the archiver
            // cleaned up: a stop cannot unwrite it, so it is read back (on
            // its own watchdog; the cancel has been heard) and kept when whole.
            stoppedAfterWriting_ = true;
            contents_ = ReadBackArchive(setup_.Reader(), archive_);
            return;
        }
        if (!run_result_.Succeeded() || !setup_.checkArchives || !after_.WrittenSince(before_)) return;
        // Ours read the archive back once it was in place, and listed it.
        contents_ = own_ ? ContentsOfRun(archive_, setup_.Reader(), run_result_)
                         : ReadBackArchive(setup_.Reader(), archive_, work);
        run_result_.output = {};  // read into contents_
    }

    ArchiveOutcome Finish() override {
        ArchiveOutcome outcome = OutcomeOf(setup_, name_, run_result_, ArchiveOutcome::Status::Written);
        if (outcome.Succeeded() && contents_.stopped) outcome.status = ArchiveOutcome::Status::Stopped;
        const bool written = after_.WrittenSince(before_);
        if (stoppedAfterWriting_) {
            const QString problem =
                !unread_.isEmpty() ? CountedFailures(QStringLiteral("could not read"), unread_) : Compare();
            if (problem.isEmpty()) return {name_, archive_, ArchiveOutcome::Status::Written, {}};
            outcome.status = ArchiveOutcome::Status::Failed;
            outcome.detail =
                QStringLiteral("stopped after the archiver had written the archive, which is not whole: ") + problem +
                (before_.exists ? QStringLiteral("; the archive there before is back") : QString());
        }
        if (outcome.Succeeded()) {
            // The archiver's word is not enough: the archive must be there,
            // written by this run, and hold every staged file as it was staged.
            QString problem;
            if (!after_.exists) {
                problem = QStringLiteral("the archiver reported success, but there is no archive");
            } else if (!written) {
                problem = QStringLiteral("the archiver reported success, but did not write the archive");
            } else if (!unread_.isEmpty()) {
                problem = CountedFailures(QStringLiteral("could not read"), unread_);
            } else if (setup_.checkArchives) {
                problem = Compare();
            }
            if (problem.isEmpty()) return outcome;
            outcome.status = ArchiveOutcome::Status::Failed;
            outcome.detail = problem;
        }
        std::error_code error;
        std::error_code ignored;
        if (written) {
            // Kept for inspection under a name Return never takes; a name too
            // long for that is removed rather than trusted.
            const QString bad = archive_ + QStringLiteral(".bad");
            if (fs_.MoveFile(archive_, bad, error)) {
                if (outcome.status != ArchiveOutcome::Status::Stopped)
                    outcome.detail += QStringLiteral(" (the archive is kept as %1)").arg(QDir::toNativeSeparators(bad));
            } else {
                fs_.RemoveFile(archive_, ignored);
            }
        }
        if (before_.exists) fs_.MoveFile(previous_, archive_, ignored);
        return outcome;
    }

private:
    ArchiveOutcome Failed(const QString& detail) const {
        return {name_, archive_, ArchiveOutcome::Status::Failed, detail};
    }

    QString Compare() const {
        if (!contents_.Readable()) return QStringLiteral("the archive does not read back: ") + contents_.error;
        // Entries by their clean names; only the few stored otherwise are
        // copied, so a large archive is not held twice.
        QHash<QString, FileDigest> cleaned;
        for (auto it = contents_.files.begin(); it != contents_.files.end(); ++it)
            if (!IsCleanEntryName(it.key())) cleaned.insert(CleanEntryName(it.key()), it.value());
        QStringList lacking;
        QStringList differing;
        for (auto it = expected_.begin(); it != expected_.end(); ++it) {
            const FileDigest* held = nullptr;
            if (const auto found = cleaned.constFind(it.key()); found != cleaned.constEnd()) {
                held = &*found;
            } else if (IsCleanEntryName(it.key())) {
                if (const auto stored = contents_.files.constFind(it.key()); stored != contents_.files.constEnd())
                    held = &*stored;
            }
            if (held == nullptr)
                lacking.append(it.key());
            else if (*held != it.value())
                differing.append(it.key());
        }
        std::sort(lacking.begin(), lacking.end());
        std::sort(differing.begin(), differing.end());
        QString problem;
        if (!lacking.isEmpty()) problem = CountedFailures(QStringLiteral("the archive lacks"), lacking);
        if (!differing.isEmpty()) {
            problem += (problem.isEmpty() ? QString() : QStringLiteral("; ")) +
                       CountedFailures(QStringLiteral("the archive holds other bytes for"), differing);
        }
        return problem;
    }

    const ArchiveSetup& setup_;
    FileSystem& fs_;
    QString name_;
    QString archive_;
    bool own_;
    RunFolder run_;
    QString staging_;
    QString previous_;
    ArchiveStamp before_;
    ArchiveStamp after_;
    // What the archive must hold, by path below the staging folder.
    QHash<QString, FileDigest> expected_;
    // Staged files that share the firmware's bytes, by entry: their paths
    // are made again when they are read, not held for every file.
    QString firmwareRoot_;
    QStringList toDigest_;
    QStringList unread_;
    ProcessResult run_result_;
    ArchiveContents contents_;
    bool stoppedAfterWriting_ = false;
};

// Validates, then stages; a job to run, or the outcome when there is nothing to run.
void StartBackup(Pipeline& pipeline, const ArchiveSetup& setup, FirmwareLookup& lookup, const QString& firmware,
                 const QString& name, const QStringList& lines) {
    RequireUsableListName(name);
    RequireChangeableFirmware(setup.program, firmware);
    auto job = std::make_unique<BackupJob>(setup, lookup.Fs(), name);
    if (auto outcome = job->Prepare(lookup, firmware, lines)) {
        pipeline.Add(std::move(*outcome));
        return;
    }
    BackupJob* raw = job.get();
    pipeline.Start(std::move(job), [raw] { raw->TakeDigests(); });
}

}  // namespace

ArchiveOutcome BackUpApplication(const ArchiveSetup& setup, FirmwareLookup& lookup, const QString& firmware,
                                 const QString& name, const QStringList& stagedLines, const Work& work) {
    std::vector<ArchiveOutcome> outcomes;
    {
        Pipeline pipeline(outcomes, work);
        StartBackup(pipeline, setup, lookup, firmware, name, stagedLines);
        pipeline.FinishAll();
    }
    return outcomes.front();
}

ArchiveRunResult Backup(const ArchiveSetup& setup, FileSystem& fs, const QString& firmware, const Selection& selection,
                        const Work& work) {
    ArchiveRunResult result;
    result.notes = RemovePutBackLeftovers(setup.program, fs, firmware);
    qint64 total = selection.userLists.size();
    for (const CatalogueEntry& entry : Catalogue()) total += IsTakenForAssembly(entry, selection.ticks) ? 1 : 0;
    {
        Pipeline pipeline(result.archives, work, total);
        RunGuarded(result, [&] {
            FirmwareLookup lookup(fs);
            ListAssembler assembler(setup.program, lookup, firmware);
            std::vector<ListEntry> unused;
            assembler.CollectCheckedApps(selection, ListTarget::Staging, unused,
                                         [&](const QString& name, const QStringList& lines) {
                                             work.Report(name, static_cast<qint64>(result.archives.size()), total);
                                             if (work.CancelRequested() || pipeline.Stopped()) throw StopRun{};
                                             // One lookup for the whole run: Backup only reads the firmware.
                                             StartBackup(pipeline, setup, lookup, firmware, name, lines);
                                         });
        });
#ifdef __GLIBC__
        // What staging held (the lists, the firmware's folder listings) goes
        // back to the system before the archivers' peak instead of lying
        // unused beside it: a Backup of 200,000 files would hold it twice.
        malloc_trim(0);
#endif
        // What is in flight ends whatever ended the run, and is reported.
        RunGuarded(result, [&] { pipeline.FinishAll(); });
    }
    FinishRun(result, work, total);
    return result;
}

}  // namespace vestrane
