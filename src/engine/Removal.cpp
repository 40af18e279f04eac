#include "engine/Removal.h"

#include "platform/FileSystem.h"
#include "platform/FirmwareLookup.h"

#include <QLocale>

#include <algorithm>
#include <array>
#include <cmath>

namespace vestrane {
namespace {

constexpr std::array<ExtraFolder, 8> kExtraFolders{{
    {kAdobeReaderBox, 0, u"\\data\\system\\quickoffice\\licenses\\AdobeIvalo"},
    {kAdobeReaderBox, 0, u"\\data\\system\\quickoffice\\licenses\\AdobeTheodore"},
    {kAdobeReaderBox, 0, u"\\data\\system\\quickoffice\\licenses\\AdobeSaga"},
    {kQuickOfficeBox, 0, u"\\data\\system\\quickoffice\\licenses\\Quickoffice62Pro"},
    {kQuickOfficeBox, 0, u"\\private\\200002c3"},
    {kAdobeReaderBox, kQuickOfficeBox, u"\\system\\data\\quickoffice"},
    {kHelpBox, 0, u"\\Resource\\xhtml"},
    {kHelpBox, 0, u"\\Resource\\applicationhelps"},
}};

// Progress is reported about this often, so a huge list does not drown the
// receiver in calls.
constexpr qint64 kProgressStep = 256;

void Report(const WorkProgressFn& progress, qint64 done, qint64 total) {
    if (progress && (done % kProgressStep == 0 || done == total)) progress(done, total);
}

}  // namespace

std::span<const ExtraFolder> ExtraFolders() { return kExtraFolders; }

namespace {

// The size of a file Resolve found; the exact spelling brings its size along.
qint64 SizeOfResolved(FirmwareLookup& lookup, const ResolvedPath& resolved) {
    if (resolved.size >= 0) return resolved.size;
    EntryInfo info = lookup.Fs().Stat(resolved.path);
    if (info.type == EntryType::Symlink) info = lookup.Fs().Stat(lookup.Fs().CanonicalPath(resolved.path));
    return info.size;
}

}  // namespace

Estimate Calculate(const std::vector<ListEntry>& estimateList, FirmwareLookup& lookup, const WorkProgressFn& progress) {
    Estimate estimate;
    const auto total = static_cast<qint64>(estimateList.size());
    qint64 done = 0;
    for (const ListEntry& entry : estimateList) {
        const auto resolved = lookup.Resolve(entry.firmware, entry.line);
        if (resolved && resolved->type == EntryType::File) {
            estimate.bytes += SizeOfResolved(lookup, *resolved);
            ++estimate.files;
        }
        Report(progress, ++done, total);
    }
    return estimate;
}

QString FormatMegabytes(qint64 bytes, const QString& decimalPoint) {
    const double megabytes = static_cast<double>(bytes) / 1024.0 / 1024.0;
    QString text;
    if (megabytes <= 0) {
        text = QStringLiteral("0.000");
    } else {
        const int integerDigits = static_cast<int>(std::floor(std::log10(megabytes))) + 1;
        const int decimals = std::clamp(4 - integerDigits, 0, 3);
        const double scale = std::pow(10.0, decimals);
        const double rounded = std::round(megabytes * scale) / scale;
        if (rounded < 10000.0) {
            text = QString::number(rounded, 'f', 3);
        } else {
            // Four significant digits; the exponent keeps at least two digits.
            const int exponent = static_cast<int>(std::floor(std::log10(rounded)));
            double mantissa = std::round(rounded / std::pow(10.0, exponent) * 1000.0) / 1000.0;
            int shown = exponent;
            if (mantissa >= 10.0) {
                mantissa /= 10.0;
                ++shown;
            }
            text = QString::number(mantissa, 'f', 3) + QStringLiteral("E+") +
                   QStringLiteral("%1").arg(shown, 2, 10, QLatin1Char('0'));
        }
    }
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
                          FirmwareLookup& lookup, const DeleteOptions& options, const WorkProgressFn& progress) {
    DeleteResult result;
    FileSystem& fs = lookup.Fs();
    const auto total = static_cast<qint64>(deletionList.size());
    qint64 done = 0;
    for (const ListEntry& entry : deletionList) {
        Report(progress, ++done, total);
        const auto resolved = lookup.Resolve(entry.firmware, entry.line);
        if (!resolved) {
            result.leftAlone.append(entry.Text());
            continue;
        }
        // The plain file delete: folders and paths already gone stay as they are.
        if (resolved->type != EntryType::File && resolved->type != EntryType::Other) continue;
        if (fs.RemoveFile(resolved->path)) {
            lookup.NoteRemoved(resolved->path);
            result.removed.append(resolved->path);
        } else {
            result.failed.append(resolved->path);
        }
    }

    for (const ExtraFolder& folder : kExtraFolders) {
        if (!ticks.IsTicked(folder.box) || (folder.alsoBox != 0 && !ticks.IsTicked(folder.alsoBox))) continue;
        const auto resolved = lookup.Resolve(firmware, folder.line.toString());
        if (!resolved) {
            result.leftAlone.append(firmware + folder.line.toString());
            continue;
        }
        if (resolved->type == EntryType::Missing) continue;
        if (fs.RemoveTree(resolved->path)) {
            lookup.NoteRemoved(resolved->path);
            result.removed.append(resolved->path);
        } else {
            result.failed.append(resolved->path);
        }
    }

    if (options.removeEmptyFolders) {
        const QString root = FirmwareLookup::RootPath(firmware);
        if (!root.isEmpty()) RemoveEmptyFolders(fs, root, result.removed);
    }
    return result;
}

bool RemoveEmptyFolders(FileSystem& fs, const QString& folder, QStringList& removed) {
    bool removable = true;
    for (const DirEntry& entry : SortedListing(fs, folder)) {
        if (entry.name.startsWith(u'.')) continue;
        if (entry.type == EntryType::Directory) {
            if (!RemoveEmptyFolders(fs, folder + u'/' + entry.name, removed)) removable = false;
        } else {
            removable = false;  // a file, a link or anything else is content
        }
    }
    if (!removable || !fs.RemoveDirectory(folder)) return false;
    removed.append(folder);
    return true;
}

QString NotDeletedMessage(const HeldTexts& texts, const QStringList& failed, int shown) {
    QString message = texts.notDeleted + u' ' + QString::number(failed.size());
    for (qsizetype i = 0; i < failed.size() && i < shown; ++i) message += u'\n' + failed.at(i);
    if (failed.size() > shown) message += QStringLiteral("\n...");
    return message;
}

}  // namespace vestrane
