// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/ArchiveCheck.h"

#include "engine/ArchiveNames.h"
#include "platform/Error.h"
#include "platform/FileSystem.h"
#include "platform/FirmwareLookup.h"
#include "platform/Process.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <system_error>

namespace vestrane {

// The whole file is read with no size limit, each piece feeding both the running CRC-32 and the
// byte count; on a failed read the result is nullopt and `error` holds what ReadFile set.
std::optional<FileDigest> DigestFile(FileSystem& fs, const QString& path, std::error_code& error) {
    FileDigest digest;
    const bool read = fs.ReadFile(
        path, kAnySize,
        [&digest](QByteArrayView piece) {
            // zlib's CRC-32, the sum zip and RAR record, in pieces its length type holds.
            const auto* bytes = reinterpret_cast<const Bytef*>(piece.data());
            // zlib's length type cannot take every piece size, so a large piece is summed in
            // slices: 5,000,000,000 bytes go in as 2,147,483,647 twice, then 705,032,706.
            for (qsizetype left = piece.size(); left > 0;) {
                const auto part = static_cast<uInt>(std::min<qsizetype>(left, INT_MAX));
                digest.crc = static_cast<quint32>(::crc32(digest.crc, bytes, part));
                bytes += part;
                left -= part;
            }
            digest.size += piece.size();
        },
        error);
    if (!read) return std::nullopt;
    return digest;
}

namespace {

// One line of vestrane-rar's listing: "CRC32 SIZE NAME", the CRC-32 as
// eight hex digits or "--------" for a file read whole but not extracted;
// in NAME "\\" stands for a backslash and "\n" for a line break.
bool TakeListingLine(QByteArrayView line, QString& name, FileDigest& digest, bool& extracted) {
    // The first space must sit at index 8, straight after the sum, and `second` is measured within
    // the rest, so it must be above 0 for the size to be non-empty. For example, "0badf00d 12
    // a\\b" gives size 12 and the name "a\b".
    const qsizetype first = line.indexOf(' ');
    const qsizetype second = first < 0 ? -1 : line.sliced(first + 1).indexOf(' ');
    if (first != 8 || second <= 0) return false;
    const QByteArrayView sum = line.first(8);
    extracted = sum != QByteArrayView("--------");
    bool ok = true;
    // The sum is parsed as hex, so "zzzzzzzz" fails the line; "--------" gives 0 and leaves ok
    // true.
    digest.crc = extracted ? sum.toByteArray().toUInt(&ok, 16) : 0;
    if (!ok) return false;
    digest.size = line.sliced(first + 1, second).toByteArray().toLongLong(&ok);
    if (!ok || digest.size < 0) return false;
    const QByteArrayView escaped = line.sliced(first + 1 + second + 1);
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(escaped.size()));
    for (qsizetype i = 0; i < escaped.size(); ++i) {
        char c = escaped[i];
        // A backslash before 'n' becomes a line break and a backslash before any other character
        // becomes that character; a backslash at the very end is kept as it is.
        if (c == '\\' && i + 1 < escaped.size()) {
            c = escaped[++i] == 'n' ? '\n' : escaped[i];
        }
        bytes += c;
    }
    // As the names were read before: the stored bytes taken as UTF-8.
    name = QString::fromStdString(bytes);
    return true;
}

// stderr of vestrane-rar, one problem a line, as one line of text.
QString Problems(const QString& errorText) {
    QStringList problems;
    // Blank lines are skipped and the "vestrane-rar: " prefix (14 characters) is cut; empty stderr
    // gives an empty string.
    for (QString line : errorText.split(u'\n', Qt::SkipEmptyParts)) {
        if (line.startsWith(QStringLiteral("vestrane-rar: "))) line.remove(0, 14);
        problems.append(line.trimmed());
    }
    return problems.join(QStringLiteral("; "));
}

}  // namespace

ArchiveContents ContentsOfRun(const QString& archive, const QString& reader, const ProcessResult& run) {
    ArchiveContents contents;
    // A stop, a failed start and a crash are checked in that order, and each returns before any
    // output is parsed.
    if (run.stopped) {
        contents.stopped = true;
        return contents;
    }
    if (!run.started) {
        contents.error = reader + QStringLiteral(": ") + run.errorText;
        return contents;
    }
    if (run.crashed) {
        contents.error = archive + QStringLiteral(": reading it back ended in a crash of ") + reader;
        return contents;
    }
    contents.order.reserve(static_cast<qsizetype>(run.output.count('\n')));
    for (QByteArrayView rest(run.output); !rest.isEmpty();) {
        qsizetype end = rest.indexOf('\n');
        if (end < 0) end = rest.size();
        const QByteArrayView line = rest.first(end);
        // When the last line has no line break, end equals the size, and min keeps the slice
        // inside the view.
        rest = rest.sliced(std::min(end + 1, rest.size()));
        // This line marks the archive as a whole rather than an entry, so it goes into neither
        // order nor files.
        if (line == QByteArrayView("encrypted")) {
            contents.encrypted = true;
            continue;
        }
        QString name;
        FileDigest digest;
        bool extracted = false;
        // A malformed line ends parsing with an error; entries taken before it stay in order and
        // files.
        if (!TakeListingLine(line, name, digest, extracted)) {
            contents.error =
                archive + QStringLiteral(": ") + reader + QStringLiteral(" said what it read in a way not understood");
            return contents;
        }
        // Every entry goes into order, but only extracted ones get a digest; a name that appears
        // twice keeps the later digest, because insert replaces.
        contents.order.append(name);
        if (extracted) contents.files.insert(name, digest);
    }
    // Status 1: entries left out, each listed as such; anything worse: not read whole.
    if (run.exitCode != 0 && run.exitCode != 1) {
        contents.error = Problems(run.errorText);
        if (contents.error.isEmpty()) contents.error = archive + QStringLiteral(": cannot be read back");
    }
    return contents;
}

ArchiveContents ReadBackArchive(const QString& reader, const QString& archive, const Work& work) {
    const ProcessResult run = RunAndWait(
        reader, {QStringLiteral("t"), archive}, QString(), [&work] { return work.CancelRequested(); }, kStopGrace,
        Output::Kept);
    ArchiveContents contents = ContentsOfRun(archive, reader, run);
    // A test fails on every entry it cannot read; encrypted ones included.
    if (contents.error.isEmpty() && run.exitCode != 0 && !contents.stopped) contents.error = Problems(run.errorText);
    // Encryption is reported only when no other error was found.
    if (contents.error.isEmpty() && contents.encrypted)
        contents.error = archive + QStringLiteral(": the archive is encrypted");
    return contents;
}

// Only expected names are walked: a name that is missing from the archive or whose digest differs
// is listed, and archived files nobody expects are left to the caller.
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
    // Every verdict must be UpToDate and the run must have completed; a completed run with no
    // archives gives true.
    return end.Completed() && std::all_of(archives.begin(), archives.end(), [](const ArchiveVerdict& verdict) {
               return verdict.status == ArchiveVerdict::Status::UpToDate;
           });
}

VerifyResult VerifyArchives(const ProgramFolder& program, const QString& reader, FirmwareLookup& lookup,
                            const QString& firmware, const Selection& selection, const Work& work) {
    VerifyResult result;
    // The checked applications are gathered before any archive is touched, so an assembly error
    // ends the run with no verdicts.
    std::vector<std::pair<QString, QStringList>> applications;
    try {
        ListAssembler assembler(program, lookup, firmware);
        std::vector<ListEntry> unused;
        assembler.CollectCheckedApps(
            selection, ListTarget::Staging, unused,
            [&](const QString& name, const QStringList& lines) { applications.emplace_back(name, lines); });
    } catch (const Error& error) {
        result.end.error = error.Message();
        return result;
    }
    // Entry names are the resolved path less the root and one separator: with root "/fw/C",
    // "/fw/C/sys/bin/a.exe" becomes "sys/bin/a.exe".
    const QString root = FirmwareLookup::RootPath(firmware);
    const auto total = static_cast<qint64>(applications.size());
    qint64 done = 0;
    for (const auto& [name, lines] : applications) {
        // Verdicts already gathered stay in the result when cancelled.
        if (work.CancelRequested()) {
            result.end.cancelled = true;
            break;
        }
        // The reported count is the number of applications finished before this one.
        work.Report(name, done++, total);
        ArchiveVerdict verdict;
        verdict.name = name;
        verdict.archive = ArchivePath(program, name);
        std::error_code error;
        const EntryType archiveType = lookup.Fs().Stat(verdict.archive, error).type;
        // Failing to stat the archive ends the whole run; a path that is not a file only marks
        // this archive Missing.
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
            // Lines that resolve to nothing or to a folder add nothing, while a failed resolution
            // ends the run.
            if (!resolved || resolved->type != EntryType::File) continue;
            const QString entry = resolved->path.mid(root.size() + 1);
            // Two lines resolving to the same file are digested once.
            if (expected.contains(entry)) continue;
            const auto digest = DigestFile(lookup.Fs(), resolved->path, error);
            if (!digest) {
                result.end.error = FailureText(resolved->path, error);
                return result;
            }
            expected.insert(entry, *digest);
        }
        const ArchiveContents contents = ReadBackArchive(reader, verdict.archive, work);
        // Cancelling while the archive is read back ends the run as a cancel, and no verdict is
        // kept for this archive.
        if (contents.stopped) {
            result.end.cancelled = true;
            break;
        }
        if (!contents.Readable()) {
            verdict.status = ArchiveVerdict::Status::Unreadable;
            verdict.error = contents.error;
        } else {
            verdict.differing = DifferingFiles(contents, expected);
            // Archived files that the firmware no longer holds differ too.
            for (auto it = contents.files.begin(); it != contents.files.end(); ++it)
                if (!expected.contains(it.key())) verdict.differing.append(it.key());
            std::sort(verdict.differing.begin(), verdict.differing.end());
            // With no differences, the status keeps the value ArchiveVerdict starts with.
            if (!verdict.differing.isEmpty()) verdict.status = ArchiveVerdict::Status::Differs;
        }
        result.archives.push_back(std::move(verdict));
    }
    // The final report, with done equal to total, is skipped when cancelled and also on every
    // early return with an error.
    if (!result.end.cancelled) work.Report(QString(), done, total);
    return result;
}

}  // namespace vestrane
