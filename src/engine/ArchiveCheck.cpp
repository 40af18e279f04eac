#include "engine/ArchiveCheck.h"

#include "archiver/ArchiveCheck.h"
#include "engine/Backup.h"
#include "platform/Error.h"
#include "platform/FileSystem.h"
#include "platform/FirmwareLookup.h"

#include <QFile>

#include <algorithm>

namespace vestrane {

std::optional<FileDigest> DigestFile(FileSystem& fs, const QString& path, std::error_code& error) {
    FileDigest digest;
    const bool read = fs.ReadFile(path, [&digest](QByteArrayView piece) {
        digest.crc = archiver::Crc32(digest.crc, piece.data(), static_cast<std::size_t>(piece.size()));
        digest.size += piece.size();
    }, error);
    if (!read) return std::nullopt;
    return digest;
}

ArchiveContents ReadBackArchive(const QString& archive) {
    ArchiveContents contents;
    const archiver::CheckResult checked = archiver::CheckArchive(std::filesystem::path(QFile::encodeName(archive).toStdString()));
    QStringList problems;
    for (const std::string& message : checked.messages) problems.append(QString::fromStdString(message));
    contents.error = problems.join(QStringLiteral("; "));
    if (!checked.Succeeded() && contents.error.isEmpty()) contents.error = archive + QStringLiteral(": cannot be read back");
    for (const archiver::CheckedEntry& entry : checked.files) {
        const QString name = QString::fromStdString(entry.name);
        contents.files.insert(name, {entry.size, entry.crc});
        contents.order.append(name);
    }
    return contents;
}

QStringList DifferingFiles(const ArchiveContents& contents, const QHash<QString, FileDigest>& expected) {
    QStringList differing;
    for (auto it = expected.begin(); it != expected.end(); ++it) {
        const auto found = contents.files.constFind(it.key());
        if (found == contents.files.constEnd() || *found != it.value()) differing.append(it.key());
    }
    std::sort(differing.begin(), differing.end());
    return differing;
}

bool VerifyResult::AllUpToDate() const {
    return end.Completed() && std::all_of(archives.begin(), archives.end(), [](const ArchiveVerdict& verdict) {
               return verdict.status == ArchiveVerdict::Status::UpToDate;
           });
}

VerifyResult VerifyArchives(const ProgramFolder& program, FirmwareLookup& lookup, const QString& firmware,
                            const Selection& selection, const Work& work) {
    VerifyResult result;
    std::vector<std::pair<QString, QStringList>> applications;
    try {
        ListAssembler assembler(program, lookup, firmware);
        std::vector<ListEntry> unused;
        assembler.CollectCheckedApps(selection, ListTarget::Staging, unused,
                                     [&](const QString& name, const QStringList& lines) { applications.emplace_back(name, lines); });
    } catch (const Error& error) {
        result.end.error = error.Message();
        return result;
    }
    const QString root = FirmwareLookup::RootPath(firmware);
    const auto total = static_cast<qint64>(applications.size());
    qint64 done = 0;
    for (const auto& [name, lines] : applications) {
        if (work.CancelRequested()) {
            result.end.cancelled = true;
            break;
        }
        work.Report(name, done++, total);
        ArchiveVerdict verdict;
        verdict.name = name;
        verdict.archive = ArchivePath(program, name);
        std::error_code error;
        const EntryType archiveType = lookup.Fs().Stat(verdict.archive, error).type;
        if (error) {
            result.end.error = FailureText(verdict.archive, error);
            return result;
        }
        if (archiveType != EntryType::File) {
            verdict.status = ArchiveVerdict::Status::Missing;
            result.archives.push_back(std::move(verdict));
            continue;
        }
        // The files as Backup would stage them now: under their names on disk.
        QHash<QString, FileDigest> expected;
        for (const QString& line : lines) {
            const auto resolved = lookup.Resolve(firmware, line);
            if (resolved && resolved->Failed()) {
                result.end.error = resolved->FailureText();
                return result;
            }
            if (!resolved || resolved->type != EntryType::File) continue;
            const QString entry = resolved->path.mid(root.size() + 1);
            if (expected.contains(entry)) continue;
            const auto digest = DigestFile(lookup.Fs(), resolved->path, error);
            if (!digest) {
                result.end.error = FailureText(resolved->path, error);
                return result;
            }
            expected.insert(entry, *digest);
        }
        const ArchiveContents contents = ReadBackArchive(verdict.archive);
        if (!contents.Readable()) {
            verdict.status = ArchiveVerdict::Status::Unreadable;
            verdict.error = contents.error;
        } else {
            verdict.differing = DifferingFiles(contents, expected);
            // Archived files that the firmware no longer holds differ too.
            for (auto it = contents.files.begin(); it != contents.files.end(); ++it)
                if (!expected.contains(it.key())) verdict.differing.append(it.key());
            std::sort(verdict.differing.begin(), verdict.differing.end());
            if (!verdict.differing.isEmpty()) verdict.status = ArchiveVerdict::Status::Differs;
        }
        result.archives.push_back(std::move(verdict));
    }
    work.Report(QString(), done, total);
    return result;
}

}  // namespace vestrane
