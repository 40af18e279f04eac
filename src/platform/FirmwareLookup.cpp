#include "platform/FirmwareLookup.h"

#include "platform/PathText.h"

#include <QDir>
#include <QStringList>

namespace vestrane {
namespace {

bool IsInside(const QString& path, const QString& root) {
    if (root.isEmpty()) return false;
    if (path == root) return true;
    if (root == QStringLiteral("/")) return path.startsWith(root);
    return path.startsWith(root) && path.at(root.size()) == u'/';
}

}  // namespace

QString FirmwareLookup::RootPath(const QString& firmware) {
    if (firmware.isEmpty()) return {};
    return QDir::cleanPath(QDir::current().absoluteFilePath(ToNativePath(firmware)));
}

const QString& FirmwareLookup::CanonicalRoot(const QString& root) {
    auto it = canonicalRoots_.find(root);
    if (it == canonicalRoots_.end()) {
        QString canonical = fs_.CanonicalPath(root);
        it = canonicalRoots_.insert(root, canonical.isEmpty() ? root : canonical);
    }
    return it.value();
}

FirmwareLookup::Listing& FirmwareLookup::ListingOf(const QString& folder) {
    auto it = listings_.find(folder);
    if (it != listings_.end()) return it->second;
    Listing listing;
    listing.entries = SortedListing(fs_, folder);
    for (qsizetype i = 0; i < static_cast<qsizetype>(listing.entries.size()); ++i) {
        const QString& name = listing.entries[static_cast<size_t>(i)].name;
        listing.exact.insert(name, i);
        const QString folded = name.toCaseFolded();
        if (!listing.folded.contains(folded)) listing.folded.insert(folded, i);
    }
    return listings_.emplace(folder, std::move(listing)).first->second;
}

std::vector<DirEntry*> FirmwareLookup::Candidates(Listing& listing, const QString& name) {
    std::vector<DirEntry*> found;
    auto exact = listing.exact.constFind(name);
    if (exact != listing.exact.constEnd()) {
        DirEntry& entry = listing.entries[static_cast<size_t>(exact.value())];
        if (entry.type != EntryType::Missing) found.push_back(&entry);
    }
    auto folded = listing.folded.constFind(name.toCaseFolded());
    if (folded == listing.folded.constEnd()) return found;
    // Spellings of one name sort next to each other.
    for (size_t i = static_cast<size_t>(folded.value()); i < listing.entries.size(); ++i) {
        DirEntry& entry = listing.entries[i];
        if (entry.name.compare(name, Qt::CaseInsensitive) != 0) break;
        if (entry.type != EntryType::Missing && entry.name != name) found.push_back(&entry);
    }
    return found;
}

std::optional<ResolvedPath> FirmwareLookup::Resolve(const QString& firmware, const QString& line) {
    const QString root = RootPath(firmware);
    if (root.isEmpty()) return std::nullopt;

    QStringList parts;
    const QString native = ToNativePath(line);
    for (const QString& part : native.split(u'/', Qt::SkipEmptyParts)) {
        if (part == QStringLiteral(".")) continue;
        if (part == QStringLiteral("..")) {
            if (parts.isEmpty()) return std::nullopt;  // climbs out of the firmware
            parts.removeLast();
            continue;
        }
        parts.append(part);
    }
    return ResolveFrom(root, ResolvedPath{root, EntryType::Directory}, parts, 0);
}

std::optional<ResolvedPath> FirmwareLookup::ResolveFrom(const QString& root, const ResolvedPath& sofar,
                                                        const QStringList& parts, qsizetype index) {
    if (index == parts.size()) return sofar;
    std::vector<DirEntry*> candidates;
    if (sofar.type == EntryType::Directory) candidates = Candidates(ListingOf(sofar.path), parts.at(index));

    // The exact spelling first; when the rest of the path does not exist
    // through it, another spelling of the same folder may hold it (an image
    // unpacked from a case-blind file system can leave both).
    std::optional<ResolvedPath> first;
    for (DirEntry* entry : candidates) {
        ResolvedPath next{sofar.path + u'/' + entry->name, entry->type};
        if (entry->type == EntryType::Symlink) {
            const QString target = fs_.CanonicalPath(next.path);
            if (target.isEmpty()) next.type = EntryType::Missing;  // dangling
            else if (!IsInside(target, CanonicalRoot(root))) return std::nullopt;
            else next.type = fs_.Stat(target).type;
        }
        std::optional<ResolvedPath> resolved = ResolveFrom(root, next, parts, index + 1);
        if (!resolved) return std::nullopt;
        if (resolved->type != EntryType::Missing) return resolved;
        if (!first) first = std::move(resolved);
    }
    if (first) return first;

    // Nothing of that name: the rest is spelt as the line spells it.
    ResolvedPath missing{sofar.path, EntryType::Missing};
    for (qsizetype j = index; j < parts.size(); ++j) missing.path += u'/' + parts.at(j);
    return missing;
}

bool FirmwareLookup::IsPresent(const QString& firmware, const QString& line) {
    const auto resolved = Resolve(firmware, line);
    return resolved && resolved->type == EntryType::File;
}

void FirmwareLookup::NoteRemoved(const QString& path) {
    const qsizetype slash = path.lastIndexOf(u'/');
    if (slash < 0) return;
    auto it = listings_.find(slash == 0 ? QStringLiteral("/") : path.left(slash));
    if (it == listings_.end()) return;
    Listing& listing = it->second;
    auto exact = listing.exact.constFind(path.mid(slash + 1));
    if (exact != listing.exact.constEnd()) listing.entries[static_cast<size_t>(exact.value())].type = EntryType::Missing;
}

void FirmwareLookup::NoteCreated(const QString& path, EntryType type) {
    const qsizetype slash = path.lastIndexOf(u'/');
    if (slash < 0) return;
    if (type == EntryType::Directory) {
        // A folder made anew holds nothing of what an older listing said.
        const QString prefix = path + u'/';
        for (auto it = listings_.begin(); it != listings_.end();) {
            if (it->first == path || it->first.startsWith(prefix)) it = listings_.erase(it);
            else ++it;
        }
    }
    auto it = listings_.find(slash == 0 ? QStringLiteral("/") : path.left(slash));
    if (it == listings_.end()) return;
    Listing& listing = it->second;
    const QString name = path.mid(slash + 1);
    auto exact = listing.exact.constFind(name);
    if (exact != listing.exact.constEnd()) {
        listing.entries[static_cast<size_t>(exact.value())].type = type;
        return;
    }
    // Rare (restore into a listed folder): rebuild this one listing.
    listings_.erase(it);
}

}  // namespace vestrane
