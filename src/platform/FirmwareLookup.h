// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/FileSystem.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <system_error>
#include <unordered_map>
#include <vector>

namespace vestrane {

/// What a firmware path names once matched against the disk.
struct ResolvedPath {
    QString path;                         ///< native path, spelt as on disk as far as it exists
    EntryType type = EntryType::Missing;  ///< a link inside the firmware reports its target's type
    qint64 size = -1;                     ///< bytes when a file was found by its exact spelling; -1 otherwise
    /// Set when a look on the way failed for another reason than "no such
    /// file" (a folder that cannot be read, say): `path` then names what
    /// could not be looked at, and the type says nothing.
    std::error_code error;

    bool Failed() const { return static_cast<bool>(error); }
    /// "<path>: <reason>" for a failed resolution.
    QString FailureText() const;
};

/// Matches firmware paths to what exists, without regard to case, component
/// by component: firmware folders come from FAT and NTFS images, where
/// \Resource\xhtml and \resource\avkon.r01 lie in the same folder. Names
/// compare as SameFileName says (trailing dots and blanks aside, letters
/// upper-cased unit by unit). An exact match wins when both spellings exist.
///
/// A line is joined to the firmware folder as text: one without a leading
/// backslash names a path beside the firmware folder ("fw" + "x" is "fwx"),
/// which leads out. A line ending in a separator names a folder only.
///
/// A path spelt exactly as on disk costs one stat. Otherwise folder
/// listings do the matching; they are cached for the life of the object (one
/// command), so such a probe costs no further listing once its folders have
/// been listed. Commands that change the tree report it (NoteRemoved,
/// NoteCreated) to keep the cache true.
///
/// A line never leaves its firmware folder: a ".." that climbs above it, or
/// a symbolic link that leads out of it, makes Resolve return nothing, and
/// callers skip such a line.
///
/// Missing means "no such file" only: a folder that cannot be listed, or an
/// entry that cannot be looked at, makes the result Failed, and its
/// "<path>: <reason>" is kept in Unreadable() for the command to report.
class FirmwareLookup {
public:
    explicit FirmwareLookup(FileSystem& fs) : fs_(fs) {}

    FileSystem& Fs() const { return fs_; }

    /// Resolves the firmware folder joined with a list line. Nothing when the
    /// firmware folder is empty or the line leaves it.
    std::optional<ResolvedPath> Resolve(const QString& firmware, const QString& line);

    /// Present: the path names an existing regular file (a folder of that
    /// name is not present). A path that could not be looked at is not
    /// present; its reason is in Unreadable().
    bool IsPresent(const QString& firmware, const QString& line);

    /// Every look that failed so far, as "<path>: <reason>", each path once,
    /// in the order met.
    const QStringList& Unreadable() const { return unreadable_; }

    /// The firmware folder as a clean absolute native path; empty for an
    /// empty text.
    static QString RootPath(const QString& firmware);

    /// Keep the cache true after the command removed or created an entry
    /// (native path as Resolve returned it).
    void NoteRemoved(const QString& path);
    void NoteCreated(const QString& path, EntryType type);

private:
    // A folder's entries with a hash index on the name as SameFileName
    // compares it, kept in flat arrays: no folded copy of any name is made, so a listing of
    // thousands of entries costs a few allocations, not thousands.
    struct Listing {
        std::vector<DirEntry> entries;  // listing order
        std::vector<size_t> hashes;     // FileNameHash of each entry
        std::vector<qsizetype> heads;   // first entry of each bucket, -1 when none
        std::vector<qsizetype> chain;   // next entry of the same bucket, -1 at the end

        std::error_code error;  // why the folder could not be listed

        qsizetype FindExact(const QString& name) const;
        /// Builds the buckets afresh from `entries`.
        void Index();
        /// Appends an entry, keeping the buckets no more than half full.
        void Add(const DirEntry& entry);
    };
    const QString& Root(const QString& firmware);
    bool IsPlainFolder(const QString& root, const QString& folder);
    std::unordered_map<QString, bool> plainFolders_;
    std::unordered_map<QString, QString> roots_;
    // Pointers into the maps above (stable: node-based), for runs of entries
    // in one folder of one firmware.
    const std::pair<const QString, bool>* lastPlainFolder_ = nullptr;
    const std::pair<const QString, QString>* lastRoot_ = nullptr;

    Listing& ListingOf(const QString& folder);
    std::vector<DirEntry*> Candidates(Listing& listing, const QString& name);
    std::optional<ResolvedPath> ResolveFrom(const QString& root, const ResolvedPath& sofar, const QStringList& parts,
                                            qsizetype index);
    const QString& CanonicalRoot(const QString& root);
    ResolvedPath Failure(const QString& path, const std::error_code& error);

    FileSystem& fs_;
    QStringList unreadable_;
    QSet<QString> unreadablePaths_;
    std::unordered_map<QString, Listing> listings_;
    std::unordered_map<QString, QString> canonicalRoots_;
};

}  // namespace vestrane
