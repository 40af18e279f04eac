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

// Case folding for matching names; plain ASCII names, nearly all of a
// firmware, skip the general Unicode folding.
QString Fold(const QString& name) {
    bool upper = false;
    for (QChar c : name) {
        if (c.unicode() >= 0x80) return name.toCaseFolded();
        if (c.unicode() >= u'A' && c.unicode() <= u'Z') upper = true;
    }
    if (!upper) return name;  // shares the data, no copy
    QString folded = name;
    for (QChar& c : folded) {
        if (c.unicode() >= u'A' && c.unicode() <= u'Z') c = QChar(c.unicode() + 32);
    }
    return folded;
}

// A line the exact-spelling shortcut may take as it stands: "/a/b/c" with
// no empty, "." or ".." component and no component beginning with a dot.
bool IsSimpleLine(const QString& native) {
    const qsizetype size = native.size();
    if (size < 2 || native.at(0) != u'/' || native.at(size - 1) == u'/') return false;
    const QChar* text = native.constData();
    for (qsizetype i = 1; i < size; ++i) {
        if (text[i - 1] == u'/' && (text[i] == u'/' || text[i] == u'.')) return false;
    }
    return true;
}

}  // namespace

QString ResolvedPath::FailureText() const { return vestrane::FailureText(path, error); }

ResolvedPath FirmwareLookup::Failure(const QString& path, const std::error_code& error) {
    if (!unreadablePaths_.contains(path)) {
        unreadablePaths_.insert(path);
        unreadable_.append(vestrane::FailureText(path, error));
    }
    return ResolvedPath{path, EntryType::Missing, -1, error};
}

QString FirmwareLookup::RootPath(const QString& firmware) {
    if (firmware.isEmpty()) return {};
    return QDir::cleanPath(QDir::current().absoluteFilePath(ToNativePath(firmware)));
}

const QString& FirmwareLookup::CanonicalRoot(const QString& root) {
    auto it = canonicalRoots_.find(root);
    if (it == canonicalRoots_.end()) {
        // A root that cannot be resolved shows its failure at the first listing.
        std::error_code error;
        QString canonical = fs_.CanonicalPath(root, error);
        it = canonicalRoots_.emplace(root, canonical.isEmpty() ? root : canonical).first;
    }
    return it->second;
}

const QString& FirmwareLookup::Root(const QString& firmware) {
    // Long lists hold one firmware folder; comparing with the last one is
    // cheaper than hashing the text for every entry.
    if (lastRoot_ != nullptr && firmware == lastRoot_->first) return lastRoot_->second;
    auto it = roots_.find(firmware);
    if (it == roots_.end()) it = roots_.emplace(firmware, RootPath(firmware)).first;
    lastRoot_ = &*it;
    return it->second;
}

bool FirmwareLookup::IsPlainFolder(const QString& root, const QString& folder) {
    // Plain: the folder is where its path says, no link on the way.
    // Plain for one firmware folder says nothing of another: key by both.
    const QString key = root + u'\0' + folder;
    if (lastPlainFolder_ != nullptr && key == lastPlainFolder_->first) return lastPlainFolder_->second;
    auto it = plainFolders_.find(key);
    if (it == plainFolders_.end()) {
        // A folder that cannot be resolved is not plain: the listing then
        // tells why.
        std::error_code error;
        const QString canonical = fs_.CanonicalPath(folder, error);
        const bool plain = !canonical.isEmpty() && canonical == CanonicalRoot(root) + folder.mid(root.size());
        it = plainFolders_.emplace(key, plain).first;
    }
    lastPlainFolder_ = &*it;
    return it->second;
}

FirmwareLookup::Listing& FirmwareLookup::ListingOf(const QString& folder) {
    auto it = listings_.find(folder);
    if (it != listings_.end()) return it->second;
    Listing listing;
    if (!fs_.List(folder, listing.entries, listing.error)) {
        // A missing folder holds nothing; one that could not be read (or only
        // in part) is remembered as such, never taken for empty.
        listing.entries.clear();
        if (IsMissing(listing.error)) listing.error.clear();
    }
    const auto count = static_cast<qsizetype>(listing.entries.size());
    listing.next.assign(listing.entries.size(), -1);
    listing.exact.reserve(count);
    listing.folded.reserve(count);
    for (qsizetype i = 0; i < count; ++i) {
        const QString& name = listing.entries[static_cast<size_t>(i)].name;
        listing.exact.insert(name, i);
        const QString key = Fold(name);
        auto head = listing.folded.find(key);
        if (head == listing.folded.end()) {
            listing.folded.insert(key, i);
            continue;
        }
        qsizetype* link = &head.value();
        while (*link >= 0 && listing.entries[static_cast<size_t>(*link)].name < name)
            link = &listing.next[static_cast<size_t>(*link)];
        listing.next[static_cast<size_t>(i)] = *link;
        *link = i;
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
    auto folded = listing.folded.constFind(Fold(name));
    if (folded == listing.folded.constEnd()) return found;
    for (qsizetype i = folded.value(); i >= 0; i = listing.next[static_cast<size_t>(i)]) {
        DirEntry& entry = listing.entries[static_cast<size_t>(i)];
        if (entry.type != EntryType::Missing && entry.name != name) found.push_back(&entry);
    }
    return found;
}

std::optional<ResolvedPath> FirmwareLookup::Resolve(const QString& firmware, const QString& line) {
    const QString& root = Root(firmware);
    if (root.isEmpty()) return std::nullopt;

    const QString native = ToNativePath(line);
    // The exact spelling wins when it names a file: one call, no listing, as
    // long as no link lies on the way.
    if (IsSimpleLine(native)) {
        const QString exact = root + native;
        const QString folder = exact.left(exact.lastIndexOf(u'/'));
        if (IsPlainFolder(root, folder)) {
            // Any failure here is left to the listings below to tell.
            std::error_code error;
            const EntryInfo info = fs_.Stat(exact, error);
            if (info.type == EntryType::File) return ResolvedPath{exact, EntryType::File, info.size, {}};
        }
    }
    QStringList parts;
    for (const QString& part : native.split(u'/', Qt::SkipEmptyParts)) {
        if (part == QStringLiteral(".")) continue;
        if (part == QStringLiteral("..")) {
            if (parts.isEmpty()) return std::nullopt;  // climbs out of the firmware
            parts.removeLast();
            continue;
        }
        parts.append(part);
    }
    return ResolveFrom(root, ResolvedPath{root, EntryType::Directory, -1, {}}, parts, 0);
}

std::optional<ResolvedPath> FirmwareLookup::ResolveFrom(const QString& root, const ResolvedPath& sofar,
                                                        const QStringList& parts, qsizetype index) {
    if (index == parts.size()) return sofar;
    std::vector<DirEntry*> candidates;
    if (sofar.type == EntryType::Directory) {
        Listing& listing = ListingOf(sofar.path);
        if (listing.error) return Failure(sofar.path, listing.error);
        candidates = Candidates(listing, parts.at(index));
    }

    // The exact spelling first; when the rest of the path does not exist
    // through it, another spelling of the same folder may hold it (an image
    // unpacked from a case-blind file system can leave both).
    std::optional<ResolvedPath> first;
    for (DirEntry* entry : candidates) {
        ResolvedPath next{sofar.path + u'/' + entry->name, entry->type, -1, {}};
        if (entry->type == EntryType::Symlink) {
            std::error_code error;
            const QString target = fs_.CanonicalPath(next.path, error);
            if (error) return Failure(next.path, error);
            // A dangling link may point anywhere: writing to it would create
            // its target, so it counts as leading out.
            if (target.isEmpty() || !IsInside(target, CanonicalRoot(root))) return std::nullopt;
            next.type = fs_.Stat(target, error).type;
            if (error) return Failure(target, error);
        }
        std::optional<ResolvedPath> resolved = ResolveFrom(root, next, parts, index + 1);
        if (!resolved) return std::nullopt;
        if (resolved->Failed()) return resolved;
        if (resolved->type != EntryType::Missing) return resolved;
        if (!first) first = std::move(resolved);
    }
    if (first) return first;

    // Nothing of that name: the rest is spelt as the line spells it.
    ResolvedPath missing{sofar.path, EntryType::Missing, -1, {}};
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
    plainFolders_.clear();
    lastPlainFolder_ = nullptr;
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
