// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/Return.h"

#include "engine/ArchiveCheck.h"
#include "engine/ArchiveNames.h"
#include "engine/ArchivePipeline.h"
#include "engine/UserLists.h"
#include "platform/Error.h"
#include "platform/FileSystem.h"
#include "platform/FirmwareLookup.h"
#include "platform/PathText.h"
#include "platform/Process.h"
#include "platform/ProgramFolder.h"
#include "platform/RunFolder.h"
#include "platform/WriteAll.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <system_error>
#include <utility>

namespace vestrane {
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
    FinishRun(result, work, total);
    return result;
}

}  // namespace vestrane
