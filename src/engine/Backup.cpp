// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/Backup.h"

#include "engine/ArchiveCheck.h"

#include "engine/UserLists.h"
#include "platform/Error.h"
#include "platform/FileSystem.h"
#include "platform/FirmwareLookup.h"
#include "platform/IniFile.h"
#include "platform/PathText.h"
#include "platform/Process.h"
#include "platform/ProgramFolder.h"
#include "platform/RunFolder.h"
#include "platform/WriteAll.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <algorithm>
#include <cstring>
#include <deque>
#include <exception>
#include <filesystem>
#include <future>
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

// Whether CleanEntryName would give the name back as it is, as it does for
// nearly every name an archiver stores; tells without making a copy.
bool IsCleanEntryName(const QString& name) {
    if (name.startsWith(u'/') || name.endsWith(u'/') || name.contains(u'\\')) return false;
    qsizetype start = 0;
    while (start <= name.size()) {
        qsizetype end = name.indexOf(u'/', start);
        if (end < 0) end = name.size();
        const QStringView part = QStringView(name).sliced(start, end - start);
        if ((part.isEmpty() && !name.isEmpty()) || part == u"." || part == u"..") return false;
        start = end + 1;
    }
    return true;
}

QString ParentOf(const QString& path) {
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

ProcessResult RunArchiver(const ArchiveSetup& setup, const QStringList& arguments, const Work& work, Output output) {
    return RunAndWait(
        setup.archiver, arguments, setup.program.Path(), [&work] { return work.CancelRequested(); }, kStopGrace,
        output);
}

ArchiveOutcome OutcomeOf(const ArchiveSetup& setup, const QString& name, const ProcessResult& run,
                         ArchiveOutcome::Status success) {
    ArchiveOutcome outcome{name, ArchivePath(setup.program, name), success, {}};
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

QString ArchiveSetup::Reader() const {
    return reader.isEmpty() ? ProgramFolder::ExecutableFolder() + QStringLiteral("/vestrane-rar") : reader;
}

// Our own archiver is known by its identity on disk: a program of that name
// elsewhere is an outside archiver.
bool ArchiveSetup::ArchiverIsReader() const {
    std::error_code error;
    const bool same = std::filesystem::equivalent(QFile::encodeName(archiver).toStdString(),
                                                  QFile::encodeName(Reader()).toStdString(), error);
    return same && !error;
}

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

namespace {

// Ends a run from inside the assembler's step; never leaves this file.
struct StopRun {};

// One archive on its way. Prepared and finished on the caller's thread,
// which alone touches the file system and the lookup; in between, Run
// works on a thread of its own and only runs processes, so two archives
// are worked on at once, one per core.
class ArchiveJob {
public:
    virtual ~ArchiveJob() = default;
    /// The processes: the archiver, and the read-back when it does not read back itself.
    virtual void Run(const Work& work) = 0;
    /// Checks what the processes did and puts files where they belong.
    virtual ArchiveOutcome Finish() = 0;
};

// Jobs in flight, finished in the order they were started.
class Pipeline {
public:
    /// Reports each archive as it is finished, done of `total`.
    Pipeline(std::vector<ArchiveOutcome>& outcomes, const Work& work, qint64 total = 0)
        : outcomes_(outcomes), work_(work), total_(total) {}
    Pipeline(const Pipeline&) = delete;
    Pipeline& operator=(const Pipeline&) = delete;
    ~Pipeline() {
        // Reached through an exception: the processes still end and are waited for.
        for (InFlight& job : flight_)
            if (job.running.valid()) job.running.wait();
    }

    /// An outcome known before any process runs.
    void Add(ArchiveOutcome outcome) {
        if (flight_.empty())
            outcomes_.push_back(std::move(outcome));
        else
            flight_.push_back({nullptr, {}, std::move(outcome)});
    }

    /// Makes room (one job waits while another runs), then starts `job`;
    /// `beside` runs here meanwhile.
    template <typename Beside>
    void Start(std::unique_ptr<ArchiveJob> job, Beside&& beside) {
        while (Running() >= kAtOnce) FinishOldest();
        ArchiveJob* raw = job.get();
        const Work& work = work_;
        flight_.push_back({std::move(job), std::async(std::launch::async, [raw, &work] { raw->Run(work); }), {}});
        beside();
    }

    void FinishAll() {
        while (!flight_.empty()) FinishOldest();
    }

    /// Some finished archive was stopped on request.
    bool Stopped() const {
        return std::any_of(outcomes_.begin(), outcomes_.end(), [](const ArchiveOutcome& outcome) {
            return outcome.status == ArchiveOutcome::Status::Stopped;
        });
    }

private:
    static constexpr int kAtOnce = 2;

    struct InFlight {
        std::unique_ptr<ArchiveJob> job;
        std::future<void> running;
        ArchiveOutcome known;  // when there is no job
    };

    int Running() const {
        return static_cast<int>(
            std::count_if(flight_.begin(), flight_.end(), [](const InFlight& job) { return job.job != nullptr; }));
    }

    void FinishOldest() {
        InFlight& oldest = flight_.front();
        if (oldest.job) {
            oldest.running.get();
            outcomes_.push_back(oldest.job->Finish());
        } else {
            outcomes_.push_back(std::move(oldest.known));
        }
        flight_.pop_front();
        if (total_ > 0) work_.Report(outcomes_.back().name, static_cast<qint64>(outcomes_.size()), total_);
    }

    std::vector<ArchiveOutcome>& outcomes_;
    const Work& work_;
    qint64 total_;
    std::deque<InFlight> flight_;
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
    // A cancel may come after the last archive was started: heard all the same.
    if (work.CancelRequested() ||
        std::any_of(result.archives.begin(), result.archives.end(),
                    [](const ArchiveOutcome& outcome) { return outcome.status == ArchiveOutcome::Status::Stopped; }))
        result.end.cancelled = true;
    if (result.end.Completed()) work.Report(QString(), total, total);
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
    Finish(result, work, total);
    return result;
}

namespace {

// A move into the firmware across file systems is a copy under a temporary
// name of fixed form beside the target (".vst-" and six letters or digits),
// renamed over it once whole; a Return killed meanwhile leaves that file in
// the firmware. So the folders Return moves files into are noted here
// first, after the firmware folder they lie in, one name a record ended by a
// NUL byte (a name may hold a line break), and the note goes when the moves
// are over. Whatever a note left by a killed run names is looked through by
// the next run on that firmware, under the lock.
QString PutBackNotePath(const ProgramFolder& program) {
    return program.File(QStringLiteral("back/.vestrane-put-back"));
}

// The note of one archive's moves; gone when they are over, whatever ended them.
class PutBackNote {
public:
    PutBackNote(const ProgramFolder& program, const QString& firmwareRoot)
        : path_(QFile::encodeName(PutBackNotePath(program))), root_(firmwareRoot) {}
    PutBackNote(const PutBackNote&) = delete;
    PutBackNote& operator=(const PutBackNote&) = delete;
    ~PutBackNote() {
        if (fd_ < 0) return;
        ::close(fd_);
        ::unlink(path_.constData());
    }

    /// Before anything is moved into `folder`. A note that cannot be written
    /// only loses the clean-up after a kill; the moves go on.
    void Add(const QString& folder) {
        if (fd_ < 0) {
            fd_ = ::open(path_.constData(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0644);
            // A note kept from before (see RemovePutBackLeftovers) is of this
            // firmware and already names it.
            struct stat info {};
            if (fd_ >= 0 && ::fstat(fd_, &info) == 0 && info.st_size == 0) Write(root_);
        }
        if (fd_ >= 0) Write(folder);
    }

private:
    void Write(const QString& name) const {
        const QByteArray record = QFile::encodeName(name) + '\0';
        WriteAll(fd_, record.constData(), static_cast<std::size_t>(record.size()));
    }

    QByteArray path_;
    QString root_;
    int fd_ = -1;
};

bool IsPutBackTempName(const QString& name) {
    if (name.size() != 11 || !name.startsWith(QStringLiteral(".vst-"))) return false;
    return std::all_of(name.begin() + 5, name.end(), [](QChar c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
    });
}

// A name from a note as a message shows it: on one line, and short, so that
// a note of garbage never becomes a message of its size.
QString NoteName(const QString& name) {
    constexpr qsizetype kShown = 200;
    const QString visible = VisibleControls(QDir::toNativeSeparators(name));
    return visible.size() <= kShown ? visible : visible.left(kShown) + QStringLiteral("...");
}

// What a look through one noted folder found.
enum class NotedFolder { Usable, Gone, Outside, ThroughLink, Failed };

// Whether `folder` lies inside the firmware folder `root` (or is it), as
// clean absolute text, and is reached from it through real folders only:
// each step is looked at without following links. `failure` says why a
// look failed.
NotedFolder CheckNotedFolder(FileSystem& fs, const QString& root, const QString& folder, QString& failure) {
    if (!QDir::isAbsolutePath(folder) || QDir::cleanPath(folder) != folder) return NotedFolder::Outside;
    if (folder != root && !folder.startsWith(root + u'/')) return NotedFolder::Outside;
    for (qsizetype at = root.size(); at < folder.size();) {
        qsizetype next = folder.indexOf(u'/', at + 1);
        if (next < 0) next = folder.size();
        const QString step = folder.left(next);
        std::error_code error;
        const EntryType type = fs.Stat(step, error).type;
        // A name too long to exist names no folder, as one that is gone.
        if (error == std::errc::filename_too_long) return NotedFolder::Gone;
        if (error) {
            failure = NoteName(step) + QStringLiteral(": ") + QString::fromLocal8Bit(error.message());
            return NotedFolder::Failed;
        }
        if (type == EntryType::Symlink) return NotedFolder::ThroughLink;
        if (type != EntryType::Directory) return NotedFolder::Gone;
        at = next;
    }
    return NotedFolder::Usable;
}

// Reads the note, a regular file of bounded size, never through a link.
// False when it is no such file; `reason` says what it is instead.
bool ReadNote(const QString& path, QByteArray& bytes, QString& reason) {
    // A note is a few folder names; anything larger is no note of ours.
    constexpr qint64 kLargestNote = qint64{16} << 20;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        reason = errno == ELOOP ? QStringLiteral("a link") : QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    struct stat info {};
    bool read = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= kLargestNote;
    if (!read) {
        reason = S_ISDIR(info.st_mode)   ? QStringLiteral("a folder")
                 : S_ISREG(info.st_mode) ? QStringLiteral("larger than 16 MiB")
                                         : QStringLiteral("not a regular file");
    } else {
        bytes.resize(static_cast<qsizetype>(info.st_size));
        qsizetype done = 0;
        while (done < bytes.size()) {
            const ssize_t got = ::read(fd, bytes.data() + done, static_cast<std::size_t>(bytes.size() - done));
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;
            done += got;
        }
        bytes.truncate(done);
    }
    ::close(fd);
    return read;
}

}  // namespace

QStringList RemovePutBackLeftovers(const ProgramFolder& program, FileSystem& fs, const QString& firmware) {
    const QString notePath = PutBackNotePath(program);
    const QString shownNote = QDir::toNativeSeparators(notePath);
    std::error_code error;
    const EntryType noteType = fs.Stat(notePath, error).type;
    if (noteType == EntryType::Missing && !error) return {};
    QStringList said;
    // Said "removed" only when it is gone: a folder there stays, and says so.
    const auto removeNote = [&](const QString& why) {
        if (noteType == EntryType::Directory ? fs.RemoveDirectory(notePath, error) : fs.RemoveFile(notePath, error)) {
            said.append(QStringLiteral("%1 %2; removed").arg(shownNote, why));
        } else if (noteType == EntryType::Directory && error == std::errc::directory_not_empty) {
            said.append(QStringLiteral("%1 is a folder, so the moves of a Return cannot be noted there for a clean-up "
                                       "after a kill; remove it")
                            .arg(shownNote));
        } else {
            said.append(QStringLiteral("%1 %2, and could not be removed: ").arg(shownNote, why) +
                        FailureText(notePath, error));
        }
    };
    QByteArray bytes;
    QString reason;
    if (error || !ReadNote(notePath, bytes, reason)) {
        removeNote(QStringLiteral("is not a note of folders to clean up (%1)")
                       .arg(error ? QString::fromLocal8Bit(error.message()) : reason));
        return said;
    }
    const QList<QByteArray> records = bytes.split('\0');
    const QString root = QFile::decodeName(records.front());
    const QString here = FirmwareLookup::RootPath(firmware);
    if (!QDir::isAbsolutePath(root) || QDir::cleanPath(root) != root) {
        removeNote(QStringLiteral("names no firmware folder (it begins \"%1\")").arg(NoteName(root)));
        return said;
    }
    if (root != here) {
        // Its partial files are left where they are: this run may change
        // only the firmware folder it was given.
        removeNote(QStringLiteral("notes where an interrupted Return in another firmware folder, %1, moved files; "
                                  "partial files it left there (.vst- and six letters or digits) are not looked "
                                  "for from here")
                       .arg(NoteName(root)));
        return said;
    }
    bool complete = true;
    QStringList ignored;
    QSet<QString> seen;
    for (qsizetype i = 1; i < records.size(); ++i) {
        const QString folder = QFile::decodeName(records.at(i));
        if (records.at(i).isEmpty() || seen.contains(folder)) continue;
        seen.insert(folder);
        QString failure;
        switch (CheckNotedFolder(fs, root, folder, failure)) {
            case NotedFolder::Usable: break;
            case NotedFolder::Gone: continue;  // holds no leftover either
            case NotedFolder::Outside: ignored.append(NoteName(folder)); continue;
            case NotedFolder::ThroughLink:
                ignored.append(NoteName(folder) + QStringLiteral(" (reached through a link)"));
                continue;
            case NotedFolder::Failed:
                said.append(QStringLiteral("could not look for what an interrupted Return left in ") + failure);
                complete = false;
                continue;
        }
        std::vector<DirEntry> entries;
        if (!fs.List(folder, entries, error)) {
            if (IsMissing(error)) continue;
            said.append(QStringLiteral("could not look for what an interrupted Return left in ") +
                        FailureText(folder, error));
            complete = false;
            continue;
        }
        for (const DirEntry& entry : entries) {
            if (entry.type != EntryType::File || !IsPutBackTempName(entry.name)) continue;
            const QString leftover = folder + u'/' + entry.name;
            if (fs.RemoveFile(leftover, error)) {
                said.append(QStringLiteral("removed %1, a partial file that an interrupted Return left behind")
                                .arg(QDir::toNativeSeparators(leftover)));
            } else {
                said.append(QStringLiteral("could not remove the partial file that an interrupted Return left "
                                           "behind: ") +
                            FailureText(leftover, error));
                complete = false;
            }
        }
    }
    if (!ignored.isEmpty()) {
        // Never acted on, so not kept for a later run either.
        constexpr qsizetype kShown = 3;
        QString text = QStringLiteral("left alone %1 folder(s) of %2 that lie outside the firmware folder %3: ")
                           .arg(ignored.size())
                           .arg(shownNote, NoteName(root)) +
                       ignored.mid(0, kShown).join(QStringLiteral("; "));
        if (ignored.size() > kShown) text += QStringLiteral(" and %1 more").arg(ignored.size() - kShown);
        said.append(text);
    }
    // Kept when something could not be done, so a later run tries again.
    if (complete) fs.RemoveFile(notePath, error);
    return said;
}

namespace {

class ReturnJob final : public ArchiveJob {
public:
    ReturnJob(const ArchiveSetup& setup, FirmwareLookup& lookup, QString firmware, QString name)
        : setup_(setup),
          lookup_(lookup),
          fs_(lookup.Fs()),
          firmware_(std::move(firmware)),
          name_(std::move(name)),
          archive_(ArchivePath(setup.program, name_)),
          own_(setup.ArchiverIsReader()),
          run_(setup.program),
          extracted_(run_.Path() + QStringLiteral("/x")) {}

    std::optional<ArchiveOutcome> Prepare() {
        std::error_code error;
        if (!fs_.MakePath(extracted_, error)) {
            return ArchiveOutcome{name_, archive_, ArchiveOutcome::Status::Failed,
                                  QStringLiteral("cannot create ") + FailureText(extracted_, error)};
        }
        return std::nullopt;
    }

    void Run(const Work& work) override {
        // Half an application put back is worse than none: the whole archive
        // is read back, every checksum checked, before any file of it moves.
        // Ours does that in the one pass that extracts into the run folder;
        // for another archiver it is read back first.
        if (!own_) {
            contents_ = ReadBackArchive(setup_.Reader(), archive_, work);
            if (!contents_.Readable()) return;
        }
        run_result_ = RunArchiver(setup_, ExtractArguments(setup_.program, name_, extracted_), work,
                                  own_ ? Output::Kept : Output::Discarded);
        if (own_) contents_ = ContentsOfRun(archive_, setup_.Reader(), run_result_);
        run_result_.output = {};  // read into contents_
        ran_ = true;
    }

    ArchiveOutcome Finish() override {
        std::error_code error;
        if (contents_.stopped || run_result_.stopped) {
            // Stopped before any file moved: the firmware is as it was.
            fs_.RemoveTree(extracted_, error);
            return {name_, archive_, ArchiveOutcome::Status::Stopped, {}};
        }
        if (!contents_.Readable()) {
            return {name_, archive_, ArchiveOutcome::Status::Failed,
                    archive_ +
                        (contents_.encrypted ? QStringLiteral(" is encrypted, and encrypted archives are not restored")
                         : own_              ? QStringLiteral(" was not read back whole")
                                             : QStringLiteral(" is damaged")) +
                        QStringLiteral("; nothing was restored from it: ") + contents_.error};
        }
        if (own_ && contents_.order.isEmpty() && run_result_.Succeeded()) {
            // As a read-back of its own would have found.
            return {name_, archive_, ArchiveOutcome::Status::Failed,
                    archive_ + QStringLiteral(" holds no file; nothing was restored from it")};
        }
        if (own_ && contents_.encrypted) {
            return {name_, archive_, ArchiveOutcome::Status::Failed,
                    archive_ + QStringLiteral(" is encrypted, and encrypted archives are not restored; nothing was "
                                              "restored from it")};
        }
        ArchiveOutcome outcome = OutcomeOf(setup_, name_, run_result_, ArchiveOutcome::Status::Restored);
        if (!ran_) outcome.status = ArchiveOutcome::Status::Failed;
        MoveIn(outcome);
        return outcome;
    }

private:
    // Moves each file in through the firmware lookup: its folders are matched
    // without regard to case, and no entry of any archive, whichever archiver
    // made it, can land outside the firmware.
    void MoveIn(ArchiveOutcome& outcome) {
        // What the archive holds decides what must come back, whatever the
        // archiver managed to extract: every file entry not put back is
        // named. In archive order, so of two entries for one firmware file
        // (names differing only in case, from backups made before and after
        // its folders were renamed) the later added is put back last and
        // wins; an entry stored twice under one name was extracted once, at
        // its last place.
        QStringList entries;
        QSet<QString> seen;
        for (auto it = contents_.order.crbegin(); it != contents_.order.crend(); ++it) {
            if (!seen.contains(*it)) entries.append(*it);
            seen.insert(*it);
        }
        std::reverse(entries.begin(), entries.end());
        const QString root = FirmwareLookup::RootPath(firmware_);
        std::error_code error;
        QStringList notPutBack;
        QSet<QString> folders;       // known to exist in the firmware
        QSet<QString> plainFolders;  // of what another archiver extracted: real folders, no links
        PutBackNote note(setup_.program, root);
        for (const QString& entry : entries) {
            const QString file = IsCleanEntryName(entry) ? entry : CleanEntryName(entry);
            const QString source = extracted_ + u'/' + file;
            // Ours lists what it extracted; what another did is looked at.
            const QString absent = file.isEmpty() ? QStringLiteral("not extracted")
                                   : own_
                                       ? (contents_.files.contains(entry) ? QString() : QStringLiteral("not extracted"))
                                       : ExtractedFileProblem(file, plainFolders);
            if (!absent.isEmpty()) {
                notPutBack.append(entry + QStringLiteral(" (") + absent + u')');
                continue;
            }
            QString line = u'\\' + file;
            line.replace(u'/', u'\\');
            const auto resolved = lookup_.Resolve(firmware_, line);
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
            if (!folders.contains(parent)) {
                for (QString folder = parent;
                     folder.size() > root.size() && fs_.Stat(folder, error).type == EntryType::Missing && !error;
                     folder = ParentOf(folder)) {
                    created.prepend(folder);
                }
            }
            // Moved in one step from the run folder; across file systems a
            // kill may leave a temporary file, which the note leads to.
            if (!folders.contains(parent)) note.Add(parent);
            if ((!folders.contains(parent) && !fs_.MakePath(parent, error)) ||
                !fs_.MoveFile(source, resolved->path, error)) {
                notPutBack.append(entry + QStringLiteral(" (") + FailureText(resolved->path, error) + u')');
                continue;
            }
            folders.insert(parent);
            for (const QString& folder : created) lookup_.NoteCreated(folder, EntryType::Directory);
            if (resolved->type == EntryType::Missing) lookup_.NoteCreated(resolved->path, EntryType::File);
        }
        if (!notPutBack.isEmpty()) {
            const QString text = CountedFailures(QStringLiteral("could not put back"), notPutBack);
            outcome.detail = outcome.Succeeded() ? text : outcome.detail + QStringLiteral("; ") + text;
            if (outcome.Succeeded()) outcome.status = ArchiveOutcome::Status::Failed;
        }
    }

    // What another archiver extracted is untrusted: `file` (a clean entry
    // name) is taken only when it is a file and every folder on its way is a
    // real folder, looked at without following links, so that no file is
    // moved out of or through a link it made (to a folder outside, say).
    // Empty when it may be moved; otherwise why not. `plainFolders` holds
    // the folders found real so far.
    QString ExtractedFileProblem(const QString& file, QSet<QString>& plainFolders) {
        std::error_code error;
        for (qsizetype slash = file.indexOf(u'/'); slash >= 0; slash = file.indexOf(u'/', slash + 1)) {
            const QString folder = file.left(slash);
            if (plainFolders.contains(folder)) continue;
            const QString path = extracted_ + u'/' + folder;
            const EntryType type = fs_.Stat(path, error).type;
            if (error) return FailureText(path, error);
            if (type == EntryType::Symlink)
                return QStringLiteral("the archiver made %1 a link; nothing is moved through one").arg(folder);
            if (type != EntryType::Directory) return QStringLiteral("not extracted");
            plainFolders.insert(folder);
        }
        const QString source = extracted_ + u'/' + file;
        const EntryType type = fs_.Stat(source, error).type;
        if (error) return FailureText(source, error);
        if (type == EntryType::Symlink) return QStringLiteral("the archiver made it a link, which is not put back");
        if (type != EntryType::File) return QStringLiteral("not extracted");
        return {};
    }

    const ArchiveSetup& setup_;
    FirmwareLookup& lookup_;
    FileSystem& fs_;
    QString firmware_;
    QString name_;
    QString archive_;
    bool own_;
    RunFolder run_;
    QString extracted_;
    ProcessResult run_result_;
    ArchiveContents contents_;
    bool ran_ = false;
};

void StartReturn(Pipeline& pipeline, const ArchiveSetup& setup, FirmwareLookup& lookup, const QString& firmware,
                 const QString& name) {
    RequireUsableListName(name);
    RequireChangeableFirmware(setup.program, firmware);
    const QString archive = ArchivePath(setup.program, name);
    std::error_code error;
    const EntryType archiveType = lookup.Fs().Stat(archive, error).type;
    if (error) return pipeline.Add({name, archive, ArchiveOutcome::Status::Failed, FailureText(archive, error)});
    if (archiveType != EntryType::File) return pipeline.Add({name, archive, ArchiveOutcome::Status::Missing, {}});
    // Extract aside, each archive into a run folder of its own.
    auto job = std::make_unique<ReturnJob>(setup, lookup, firmware, name);
    if (auto outcome = job->Prepare()) return pipeline.Add(std::move(*outcome));
    pipeline.Start(std::move(job), [] {});
}

}  // namespace

ArchiveOutcome RestoreArchive(const ArchiveSetup& setup, FirmwareLookup& lookup, const QString& firmware,
                              const QString& name, const Work& work) {
    std::vector<ArchiveOutcome> outcomes;
    {
        Pipeline pipeline(outcomes, work);
        StartReturn(pipeline, setup, lookup, firmware, name);
        pipeline.FinishAll();
    }
    return outcomes.front();
}

ArchiveRunResult Return(const ArchiveSetup& setup, FileSystem& fs, const QString& firmware, const Selection& selection,
                        const Work& work) {
    ArchiveRunResult result;
    result.notes = RemovePutBackLeftovers(setup.program, fs, firmware);
    QStringList names;
    for (QStringView base : RestoreOrder()) {
        const CatalogueEntry& entry = *FindEntryByBase(base);
        if (IsTakenForRestore(entry, selection.ticks)) names.append(entry.restoreArchive.toString());
    }
    names.append(selection.userLists);
    const auto total = static_cast<qint64>(names.size());
    // One lookup for the whole run: every file put back is noted in it, so
    // a folder that several archives fill is read once.
    FirmwareLookup lookup(fs);
    {
        Pipeline pipeline(result.archives, work, total);
        RunGuarded(result, [&] {
            for (const QString& name : names) {
                work.Report(name, static_cast<qint64>(result.archives.size()), total);
                if (work.CancelRequested() || pipeline.Stopped()) throw StopRun{};
                StartReturn(pipeline, setup, lookup, firmware, name);
            }
        });
        RunGuarded(result, [&] { pipeline.FinishAll(); });
    }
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
