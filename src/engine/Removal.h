// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "engine/Assembly.h"
#include "engine/Catalogue.h"
#include "engine/HeldTexts.h"
#include "engine/Work.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace vestrane {

class FileSystem;
class FirmwareLookup;

/// Why a command does nothing.
enum class Refusal {
    None,
    NoFirmwarePath,     ///< "Msg_Do_not_enter_the_path"
    EmptyDeletionList,  ///< "Msg_List_empty"
};

/// Add, Calculate, Backup and Return need a firmware folder: joining lines
/// to an empty one would name paths at the root of the file system.
inline Refusal FirmwareRefusal(const QString& firmware) {
    return firmware.isEmpty() ? Refusal::NoFirmwarePath : Refusal::None;
}

/// Delete: an empty deletion list is told first, then a missing folder.
inline Refusal DeleteRefusal(bool deletionListEmpty, const QString& firmware) {
    return deletionListEmpty ? Refusal::EmptyDeletionList : FirmwareRefusal(firmware);
}

struct Estimate {
    qint64 bytes = 0;  ///< sum of the sizes of the listed files, counted as often as listed
    qint64 files = 0;  ///< number of entries that name an existing file
    WorkEnd end;       ///< cancelled: the sums cover the entries measured before
    /// "<path>: <reason>" for each folder or file the lookup (over the whole
    /// command) could not look at, once each: the figures leave out
    /// whatever lies there.
    QStringList unreadable;

    bool Complete() const { return unreadable.isEmpty(); }
};

/// Measures an estimate list: the full (64-bit) size of every entry that
/// names an existing file, as often as it is listed; folders and missing
/// paths add nothing. Entries that leave their firmware folder are neither
/// counted nor measured. Entries that could not be looked at are not
/// counted either; `unreadable` says where and why. Reports done of the
/// list's entries; a cancel stops it before the next entry.
Estimate Calculate(const std::vector<ListEntry>& estimateList, FirmwareLookup& lookup, const Work& work = {});

/// What a line of the deletion list names in the firmware now, as Delete
/// would find it.
struct LineLook {
    enum class State {
        File,     ///< a file: Delete removes it
        Missing,  ///< no such file
        Folder,   ///< a folder or other entry that is no file: Delete leaves it
        Outside,  ///< the line leads out of its firmware folder: Delete leaves it
        Failed,   ///< a look on the way failed: nothing is known
    };
    State state = State::File;
    QString reason;  ///< "<path>: <reason>" when Failed

    bool operator==(const LineLook&) const = default;
};

/// Looks at every entry, in order. A look that fails (or a lookup that
/// throws) marks that entry Failed with its reason; it is never taken for
/// Missing. A cancel stops it before the next entry: the result then covers
/// only the entries looked at.
std::vector<LineLook> LookAtLines(const std::vector<ListEntry>& entries, FirmwareLookup& lookup, const Work& work = {});

/// Megabytes with exactly three decimals, rounded first to at most four
/// significant digits: 0 -> 0.000, 1.23456 -> 1.235, 12.3456 -> 12.350,
/// 1234.56 -> 1235.000. From 10,000 MB on: four significant digits in
/// exponent form, 1.235E+04.
QString FormatMegabytes(qint64 bytes, const QString& decimalPoint);

/// "Will be freed: 12.350 MB" and "Will be removed: 57 files".
QString FreedText(const HeldTexts& texts, qint64 bytes, const QString& decimalPoint);
QString RemovedText(const HeldTexts& texts, qint64 files);

/// The fixed folders Delete removes for three applications, in order, each
/// with the applications whose ticks (at the time of Delete) it needs.
struct ExtraFolder {
    QStringView application;      ///< list base name of the application that must be ticked
    QStringView alsoApplication;  ///< a second one that must be ticked too, or empty
    QStringView line;
};
std::span<const ExtraFolder> ExtraFolders();

struct DeleteOptions {
    bool removeEmptyFolders = false;
};

/// A path that stayed and the operating system's reason.
struct PathFailure {
    QString path;
    QString reason;

    QString Text() const { return path + QStringLiteral(": ") + reason; }
    bool operator==(const PathFailure&) const = default;
};

struct DeleteResult {
    QStringList removed;        ///< every path removed: files, extra folders, then empty folders
    QList<PathFailure> failed;  ///< existing listed files and extra folders that stayed, with the reason
    /// Listed paths and extra folders that could not be looked at, so may
    /// have stayed, each with "<path>: <reason>" of the look that failed.
    QList<PathFailure> unexamined;
    QStringList unreadable;           ///< "<path>: <reason>" for each folder or file the lookup could not look at, once
    QStringList leftAlone;            ///< entries that lead out of their firmware folder, never touched
    WorkEnd end;                      ///< never cancelled: Delete runs to its end once started
    Refusal refusal = Refusal::None;  ///< why nothing at all was done, if so

    bool Succeeded() const {
        return refusal == Refusal::None && failed.isEmpty() && unexamined.isEmpty() && unreadable.isEmpty() &&
               end.Completed();
    }
    /// Files and folders that stayed or may have stayed.
    qsizetype NotDeleted() const { return failed.size() + unexamined.size(); }
};

/// Delete: every listed path with the plain file delete (a path that no
/// longer exists, or names a folder, is no failure), then the extra folders
/// whose boxes are ticked now, then, when asked, every folder of the firmware
/// left without files. A path that could not be looked at is not taken for
/// missing: it is counted in `unexamined`, and the folder that could not be
/// read in `unreadable`. Runs on whatever FileSystem the lookup wraps; a
/// DryRunFileSystem makes it a dry run. Refuses (DeleteRefusal) an empty
/// deletion list or firmware folder: nothing is removed, not even the extra
/// folders.
///
/// Progress counts one unit per entry, per ticked extra folder and, with the
/// empty-folder pass, per folder that pass walks: that count is only known
/// as the walk finds the folders, so the total grows during the pass. It
/// reaches its total only at the very end. Never asks to be cancelled: a
/// half-done delete would leave an application partly removed.
DeleteResult DeleteListed(const std::vector<ListEntry>& deletionList, const QString& firmware, const Ticks& ticks,
                          FirmwareLookup& lookup, const DeleteOptions& options, const Work& work = {});

/// Removes, deepest first, every folder under `folder` whose subtree holds
/// no file, and `folder` itself when nothing is left. Names beginning with a
/// dot are skipped: neither content nor visited, so a folder holding only
/// such names stays. Never descends into a link. True when `folder` itself
/// was removed; every removed folder is appended to `removed`. A folder that
/// cannot be listed whole stays, with its parents, and "<path>: <reason>" is
/// appended to `unreadable`.
bool RemoveEmptyFolders(FileSystem& fs, const QString& folder, QStringList& removed, QStringList& unreadable);

/// The text of the error box for files that stayed: the held text, how many
/// stayed or could not be looked at, and the first few failures with their
/// reasons (each on its own line).
QString NotDeletedMessage(const HeldTexts& texts, const DeleteResult& result, int shown = 5);

}  // namespace vestrane
