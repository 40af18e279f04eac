// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/Removal.h"

#include "platform/FileSystem.h"
#include "platform/FirmwareLookup.h"

#include <QLocale>

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>

namespace vestrane {
namespace {

constexpr std::array<ExtraFolder, 8> kExtraFolders{{
    {kAdobeReaderBase, {}, u"\\data\\system\\quickoffice\\licenses\\AdobeIvalo"},
    {kAdobeReaderBase, {}, u"\\data\\system\\quickoffice\\licenses\\AdobeTheodore"},
    {kAdobeReaderBase, {}, u"\\data\\system\\quickoffice\\licenses\\AdobeSaga"},
    {kQuickOfficeBase, {}, u"\\data\\system\\quickoffice\\licenses\\Quickoffice62Pro"},
    {kQuickOfficeBase, {}, u"\\private\\200002c3"},
    {kAdobeReaderBase, kQuickOfficeBase, u"\\system\\data\\quickoffice"},
    {kHelpBase, {}, u"\\Resource\\xhtml"},
    {kHelpBase, {}, u"\\Resource\\applicationhelps"},
}};

// Progress is reported about this often, so a huge list does not drown the
// receiver in calls (nor the loop in building the texts it shows).
constexpr qint64 kProgressStep = 256;

// True only when the work takes reports and `done` is a multiple of 256, so with reports on, done
// 0 (the first entry) is always shown, then 256, 512 and so on.
bool Due(const Work& work, qint64 done) { return work.Reports() && done % kProgressStep == 0; }

/// The empty-folder pass with its share of Delete's progress: one unit per
/// folder walked, the total raised as the walk finds them.
struct FolderWalkProgress {
    const Work& work;
    // Starts at Delete's count of units before the walk, so the pass continues the same numbering.
    qint64 done;
    // Starts as Delete's whole total, which already holds one unit for the root folder; Found
    // raises it as subfolders turn up.
    qint64 total;

    void Found(qint64 folders) { total += folders; }
    void Finished(const QString& folder) {
        ++done;
        if (Due(work, done)) work.Report(folder, done, total);
    }
};

// Recursive, children before their parent, so a parent can only be removed once its subfolders are
// gone. Returns true only when `folder` itself was removed.
bool RemoveEmptyFoldersCounted(FileSystem& fs, const QString& folder, QStringList& removed, QStringList& unreadable,
                               FolderWalkProgress* progress) {
    std::error_code error;
    const std::vector<DirEntry> entries = SortedListing(fs, folder, error);
    if (error) {
        // What it holds is unknown: it stays, and so do its parents.
        if (!IsMissing(error)) unreadable.append(FailureText(folder, error));
        // Counted even on failure, so every unit Found added (or the root's initial unit) gets
        // exactly one Finished.
        if (progress != nullptr) progress->Finished(folder);
        return false;
    }
    bool removable = true;
    if (progress != nullptr) {
        // Subfolders are counted before descending, so the total grows before `done` can pass it.
        // Dot names are left out here as the loop below skips them, keeping one unit per folder
        // actually walked.
        progress->Found(std::count_if(entries.begin(), entries.end(), [](const DirEntry& entry) {
            return entry.type == EntryType::Directory && !entry.name.startsWith(u'.');
        }));
    }
    for (const DirEntry& entry : entries) {
        // A skipped dot name does not clear `removable`; the folder is then not empty on disk, so
        // RemoveDirectory fails and it stays unreported.
        if (entry.name.startsWith(u'.')) continue;
        if (entry.type == EntryType::Directory) {
            // The loop goes on after a child stays, so every empty subtree below is still removed.
            if (!RemoveEmptyFoldersCounted(fs, folder + u'/' + entry.name, removed, unreadable, progress))
                removable = false;
        } else {
            removable = false;  // a file, a link or anything else is content
        }
    }
    // A folder the disk refuses to remove stays without a report.
    const bool gone = removable && fs.RemoveDirectory(folder, error);
    if (gone) removed.append(folder);
    if (progress != nullptr) progress->Finished(folder);
    return gone;
}

}  // namespace

std::span<const ExtraFolder> ExtraFolders() { return kExtraFolders; }

namespace {

// The size of a file Resolve found; the exact spelling brings its size along.
// -1 with `error` set when it cannot be read, `failed` naming what.
qint64 SizeOfResolved(FirmwareLookup& lookup, const ResolvedPath& resolved, std::error_code& error, QString& failed) {
    // Cleared first so the caller's check reflects only this call.
    error.clear();
    // A size of 0 or more means Resolve already measured the file; no further look is needed.
    if (resolved.size >= 0) return resolved.size;
    // Named before the Stat, so a failed Stat reports the resolved path.
    failed = resolved.path;
    EntryInfo info = lookup.Fs().Stat(resolved.path, error);
    // For a link the size is the target's, and `failed` now names the target so a failure there
    // names it.
    if (!error && info.type == EntryType::Symlink) {
        failed = lookup.Fs().CanonicalPath(resolved.path, error);
        if (!error) info = lookup.Fs().Stat(failed, error);
    }
    return error ? -1 : info.size;
}

// A linear search; the first occurrence keeps its place in the list.
void AppendOnce(QStringList& list, const QString& text) {
    if (!list.contains(text)) list.append(text);
}

}  // namespace

Estimate Calculate(const std::vector<ListEntry>& estimateList, FirmwareLookup& lookup, const Work& work) {
    Estimate estimate;
    const auto total = static_cast<qint64>(estimateList.size());
    QStringList unreadableFiles;
    // Everything this command's lookup could not read, assembly's probes of
    // the languages included: the figures leave it out.
    const auto noteUnreadable = [&] {
        // Starts from the lookup's whole list, then adds size failures not already there. Called
        // on every way out: cancel, exception and normal end.
        estimate.unreadable = lookup.Unreadable();
        for (const QString& text : unreadableFiles) AppendOnce(estimate.unreadable, text);
    };
    qint64 done = 0;
    try {
        for (const ListEntry& entry : estimateList) {
            // Reported before the cancel check. `done` counts the entries already finished.
            if (Due(work, done)) work.Report(entry.Text(), done, total);
            if (work.CancelRequested()) {
                estimate.end.cancelled = true;
                noteUnreadable();
                return estimate;
            }
            const auto resolved = lookup.Resolve(entry.firmware, entry.line);
            // Only a resolved file adds anything. An empty result (outside the firmware folder),
            // folders and other types add nothing.
            if (resolved && resolved->type == EntryType::File) {
                std::error_code error;
                QString failed;
                const qint64 size = SizeOfResolved(lookup, *resolved, error, failed);
                if (error) {
                    AppendOnce(unreadableFiles, FailureText(failed, error));
                } else {
                    // No deduplication: a file listed twice is summed twice.
                    estimate.bytes += size;
                    ++estimate.files;
                }
            }
            ++done;
        }
        // Reached only when the loop finishes, neither cancelled nor thrown.
        work.Report(QString(), total, total);
    } catch (const std::exception& error) {
        // The sums gathered so far are kept, next to the error.
        estimate.end.error = QString::fromLocal8Bit(error.what());
    }
    noteUnreadable();
    return estimate;
}

std::vector<LineLook> LookAtLines(const std::vector<ListEntry>& entries, FirmwareLookup& lookup, const Work& work) {
    std::vector<LineLook> looks;
    looks.reserve(entries.size());
    for (const ListEntry& entry : entries) {
        if (work.CancelRequested()) break;
        // Defaults to File; each branch below overrides it, so a resolved file needs no branch.
        LineLook look;
        try {
            const auto resolved = lookup.Resolve(entry.firmware, entry.line);
            if (!resolved)
                look.state = LineLook::State::Outside;
            else if (resolved->Failed())
                look = {LineLook::State::Failed, resolved->FailureText()};
            else if (resolved->type == EntryType::Missing)
                look.state = LineLook::State::Missing;
            else if (resolved->type != EntryType::File)
                look.state = LineLook::State::Folder;
        } catch (const std::exception& error) {
            // A throw names the entry text itself, since no resolved path exists.
            look = {LineLook::State::Failed,
                    entry.Text() + QStringLiteral(": ") + QString::fromLocal8Bit(error.what())};
        }
        looks.push_back(std::move(look));
    }
    return looks;
}

QString FormatMegabytes(qint64 bytes, const QString& decimalPoint) {
    const double megabytes = static_cast<double>(bytes) / 1024.0 / 1024.0;
    QString text;
    if (megabytes <= 0) {
        text = QStringLiteral("0.000");
    } else {
        // Digits before the point. For 12.3456: floor(log10)=1, giving 2 digits, 2 decimals,
        // rounded to 12.35 and printed 12.350. For 0.5: floor(-0.301)=-1, giving 0 digits, clamped
        // to 3 decimals, printed 0.500.
        const int integerDigits = static_cast<int>(std::floor(std::log10(megabytes))) + 1;
        const int decimals = std::clamp(4 - integerDigits, 0, 3);
        const double scale = std::pow(10.0, decimals);
        const double rounded = std::round(megabytes * scale) / scale;
        // Rounding can cross the limit: 9999.6 rounds to 10000 and falls to the exponent form
        // below, where the mantissa 9.9996 rounds to 10.000, is carried to 1.000 and gives
        // 1.000E+04.
        if (rounded < 10000.0) {
            text = QString::number(rounded, 'f', 3);
        } else {
            // Four significant digits of the figure itself (rounding the
            // whole number first would round twice); the exponent keeps at
            // least two digits.
            const int exponent = static_cast<int>(std::floor(std::log10(megabytes)));
            double mantissa = std::round(megabytes / std::pow(10.0, exponent) * 1000.0) / 1000.0;
            int shown = exponent;
            if (mantissa >= 10.0) {
                mantissa /= 10.0;
                ++shown;
            }
            text = QString::number(mantissa, 'f', 3) + QStringLiteral("E+") +
                   QStringLiteral("%1").arg(shown, 2, 10, QLatin1Char('0'));
        }
    }
    // Replaced last, after all formatting, so the locale's decimal point replaces the single dot,
    // in the plain or the exponent form alike.
    text.replace(u'.', decimalPoint);
    return text;
}

QString FreedText(const HeldTexts& texts, qint64 bytes, const QString& decimalPoint) {
    return texts.willBeFreed + u' ' + FormatMegabytes(bytes, decimalPoint) + QStringLiteral(" MB");
}

QString RemovedText(const HeldTexts& texts, qint64 files) {
    return texts.willBeRemoved + u' ' + QString::number(files) + u' ' + texts.files;
}

DeleteResult DeleteListed(const std::vector<ListEntry>& deletionList, const QString& firmware, const Ticks& ticks,
                          FirmwareLookup& lookup, const DeleteOptions& options, const Work& work) {
    DeleteResult result;
    // Checked before any progress, lookup or removal.
    result.refusal = DeleteRefusal(deletionList.empty(), firmware);
    if (result.refusal != Refusal::None) return result;
    FileSystem& fs = lookup.Fs();
    // Reads the ticks now, at Delete time; used both to size the total and to choose the folders.
    const auto ticked = [&ticks](const ExtraFolder& folder) {
        return ticks.IsTicked(folder.application) &&
               (folder.alsoApplication.isEmpty() || ticks.IsTicked(folder.alsoApplication));
    };
    // Counted in advance, so the total already holds the extra folders before the list loop
    // starts.
    const auto extras = static_cast<qint64>(std::count_if(kExtraFolders.begin(), kExtraFolders.end(), ticked));
    // Empty when the option is off; an empty root skips both the pass and its progress unit.
    const QString root = options.removeEmptyFolders ? FirmwareLookup::RootPath(firmware) : QString();
    // The pass starts as one unit (the firmware folder) and grows as it walks.
    const qint64 total = static_cast<qint64>(deletionList.size()) + extras + (root.isEmpty() ? 0 : 1);
    qint64 done = 0;
    try {
        for (const ListEntry& entry : deletionList) {
            // Reported before the increment: the shown count is the entries finished before this
            // one.
            if (Due(work, done)) work.Report(entry.Text(), done, total);
            ++done;
            const auto resolved = lookup.Resolve(entry.firmware, entry.line);
            if (!resolved) {
                result.leftAlone.append(entry.Text());
                continue;
            }
            if (resolved->Failed()) {
                result.unexamined.append({entry.Text(), resolved->FailureText()});
                continue;
            }
            // The plain file delete: folders and paths already gone stay as they are.
            if (resolved->type != EntryType::File && resolved->type != EntryType::Other) continue;
            std::error_code error;
            if (fs.RemoveFile(resolved->path, error)) {
                lookup.NoteRemoved(resolved->path);
                result.removed.append(resolved->path);
            } else if (IsMissing(error)) {
                // Treated as gone, but listed neither in `removed` nor in `failed`.
                lookup.NoteRemoved(resolved->path);  // gone since it was looked at
            } else {
                result.failed.append({resolved->path, QString::fromLocal8Bit(error.message())});
            }
        }

        for (const ExtraFolder& folder : kExtraFolders) {
            if (!ticked(folder)) continue;
            const QString text = firmware + folder.line.toString();
            // Reported for every extra folder, not thinned by Due, then counted.
            work.Report(text, done++, total);
            const auto resolved = lookup.Resolve(firmware, folder.line.toString());
            if (!resolved) {
                result.leftAlone.append(text);
                continue;
            }
            if (resolved->Failed()) {
                result.unexamined.append({text, resolved->FailureText()});
                continue;
            }
            if (resolved->type == EntryType::Missing) continue;
            std::error_code error;
            // A false result with no error adds the folder to neither `removed` nor `failed`.
            if (fs.RemoveTree(resolved->path, error)) {
                lookup.NoteRemoved(resolved->path);
                result.removed.append(resolved->path);
            } else if (error) {
                result.failed.append({resolved->path, QString::fromLocal8Bit(error.message())});
            }
        }
        // Taken before the empty-folder pass; the pass's own failures are merged below without
        // duplicates.
        result.unreadable = lookup.Unreadable();

        if (!root.isEmpty()) {
            work.Report(root, done, total);
            FolderWalkProgress progress{work, done, total};
            QStringList unreadable;
            RemoveEmptyFoldersCounted(fs, root, result.removed, unreadable, &progress);
            for (const QString& text : unreadable) AppendOnce(result.unreadable, text);
            // The last report uses the total as grown by the walk.
            work.Report(QString(), progress.total, progress.total);
        } else {
            work.Report(QString(), total, total);
        }
    } catch (const std::exception& error) {
        // No cancel check exists in Delete; only a throw cuts it short, and what was already
        // removed stays in the result.
        result.end.error = QString::fromLocal8Bit(error.what());
    }
    return result;
}

bool RemoveEmptyFolders(FileSystem& fs, const QString& folder, QStringList& removed, QStringList& unreadable) {
    return RemoveEmptyFoldersCounted(fs, folder, removed, unreadable, nullptr);
}

QString NotDeletedMessage(const HeldTexts& texts, const DeleteResult& result, int shown) {
    // The count is failed plus unexamined, while the reasons listed are the failures and the
    // unreadable texts.
    QString message = texts.notDeleted + u' ' + QString::number(result.NotDeleted());
    QStringList reasons;
    for (const PathFailure& failure : result.failed) reasons.append(failure.Text());
    reasons += result.unreadable;
    // At most `shown` reasons follow; with 7 reasons and 5 shown, five lines come, then "...".
    for (qsizetype i = 0; i < reasons.size() && i < shown; ++i) message += u'\n' + reasons.at(i);
    if (reasons.size() > shown) message += QStringLiteral("\n...");
    return message;
}

}  // namespace vestrane
