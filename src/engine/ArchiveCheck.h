// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "engine/Assembly.h"
#include "engine/Work.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>
#include <system_error>
#include <vector>

namespace vestrane {

class FileSystem;
class FirmwareLookup;
class ProgramFolder;
struct ProcessResult;

/// Size and CRC-32 of a file's bytes, as zip and RAR record them.
struct FileDigest {
    qint64 size = 0;
    quint32 crc = 0;

    bool operator==(const FileDigest&) const = default;
};

/// The digest of a file read through `fs`; nothing when it cannot be read.
std::optional<FileDigest> DigestFile(FileSystem& fs, const QString& path, std::error_code& error);

/// An archive read back whole: every file entry by its stored name ("/"
/// separators), or the reasons it could not be trusted (an entry that does
/// not read back or whose checksum fails, naming it; an archive that cannot
/// be opened or holds nothing).
struct ArchiveContents {
    QHash<QString, FileDigest> files;  ///< read whole; for an extraction, only those extracted
    QStringList order;                 ///< every file entry read whole, in archive order
    QString error;
    bool encrypted = false;  ///< the error is that some of it is encrypted
    bool stopped = false;    ///< stopped on request before it was read whole

    bool Readable() const { return error.isEmpty() && !stopped; }
};

/// What vestrane-rar (see `reader` of ArchiveSetup) said of `archive` when
/// it read it whole in `run`: the files it lists on stdout, or why they
/// cannot be trusted. A run that ended with status 1 (some entries left
/// out, each listed as not extracted) read the archive whole.
ArchiveContents ContentsOfRun(const QString& archive, const QString& reader, const ProcessResult& run);

/// Reads `archive` back whole with `reader t`, a process of its own that
/// ends when the decoder stands still for VESTRANE_RAR_STALL_SECONDS
/// (default 30), so no archive can hang the caller, and that a cancel of
/// `work` stops.
ArchiveContents ReadBackArchive(const QString& reader, const QString& archive, const Work& work = {});

/// The expected files (by entry name) that the archive lacks or holds with
/// another size or other bytes, in name order.
QStringList DifferingFiles(const ArchiveContents& contents, const QHash<QString, FileDigest>& expected);

/// How one application's archive compares with the firmware as it is now.
struct ArchiveVerdict {
    enum class Status {
        UpToDate,    ///< every file of the application that is in the firmware is in the archive, byte for byte, and
                     ///< nothing else
        Differs,     ///< `differing` names the files that are not
        Missing,     ///< no back/NAME.rsis
        Unreadable,  ///< the archive itself is damaged: `error`
    };
    QString name;
    QString archive;
    Status status = Status::UpToDate;
    QStringList differing;  ///< entry names: changed, not archived, or archived but gone from the firmware
    QString error;
};

struct VerifyResult {
    std::vector<ArchiveVerdict> archives;  ///< in assembly order
    WorkEnd end;

    bool AllUpToDate() const;
};

/// Checks each chosen application's archive against the firmware: the
/// files its lists name that exist now, by size and CRC-32, against the
/// archive read back whole by `reader` (vestrane-rar).
VerifyResult VerifyArchives(const ProgramFolder& program, const QString& reader, FirmwareLookup& lookup,
                            const QString& firmware, const Selection& selection, const Work& work = {});

}  // namespace vestrane
