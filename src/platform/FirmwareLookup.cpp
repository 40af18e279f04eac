// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/FirmwareLookup.h"

#include "platform/NameCase.h"
#include "platform/PathText.h"

#include <QDir>
#include <QStringList>

#include <algorithm>

namespace vestrane {
namespace {

bool IsInside(const QString& path, const QString& root) {
    if (root.isEmpty()) return false;
    if (path == root) return true;
    if (root == QStringLiteral("/")) return path.startsWith(root);
    return path.startsWith(root) && path.at(root.size()) == u'/';
}

size_t BucketCount(size_t entries) {
    size_t buckets = 8;
    while (buckets < entries * 2) buckets *= 2;
    return buckets;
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
    // The folder as the user named it: on this system a backslash in it is
    // part of a name. Only list lines use backslashes as separators.
    return QDir::cleanPath(QDir::current().absoluteFilePath(QDir::fromNativeSeparators(firmware)));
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

void FirmwareLookup::Listing::Index() {
    const size_t count = entries.size();
    const size_t mask = BucketCount(count) - 1;
    hashes.resize(count);
    heads.assign(mask + 1, -1);
    chain.assign(count, -1);
    // Entries go in back to front, so each bucket chains in listing order.
    for (size_t i = count; i-- > 0;) {
        const size_t hash = FileNameHash(entries[i].name);
        hashes[i] = hash;
        qsizetype& head = heads[hash & mask];
        chain[i] = head;
        head = static_cast<qsizetype>(i);
    }
}

void FirmwareLookup::Listing::Add(const DirEntry& entry) {
    entries.push_back(entry);
    // Twice the buckets once full, as the index was built: many files
    // restored into one folder cost linear time, never a quadratic one.
    if (entries.size() * 2 > heads.size()) {
        Index();
        return;
    }
    const size_t hash = FileNameHash(entry.name);
    const auto index = static_cast<qsizetype>(entries.size() - 1);
    hashes.push_back(hash);
    qsizetype& head = heads[hash & (heads.size() - 1)];
    chain.push_back(head);
    head = index;
}

qsizetype FirmwareLookup::Listing::FindExact(const QString& name) const {
    if (heads.empty()) return -1;
    const size_t hash = FileNameHash(name);
    for (qsizetype i = heads[hash & (heads.size() - 1)]; i >= 0; i = chain[static_cast<size_t>(i)]) {
        if (hashes[static_cast<size_t>(i)] == hash && entries[static_cast<size_t>(i)].name == name) return i;
    }
    return -1;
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
    listing.Index();
    return listings_.emplace(folder, std::move(listing)).first->second;
}

std::vector<DirEntry*> FirmwareLookup::Candidates(Listing& listing, const QString& name) {
    // The exact spelling first, then the others by name, so the choice does
    // not hang on the listing order.
    std::vector<DirEntry*> found;
    if (listing.heads.empty()) return found;
    const size_t hash = FileNameHash(name);
    for (qsizetype i = listing.heads[hash & (listing.heads.size() - 1)]; i >= 0;
         i = listing.chain[static_cast<size_t>(i)]) {
        DirEntry& entry = listing.entries[static_cast<size_t>(i)];
        if (listing.hashes[static_cast<size_t>(i)] == hash && entry.type != EntryType::Missing &&
            SameFileName(entry.name, name))
            found.push_back(&entry);
    }
    if (found.size() > 1) {
        std::sort(found.begin(), found.end(), [&name](const DirEntry* a, const DirEntry* b) {
            const bool aExact = a->name == name;
            const bool bExact = b->name == name;
            return aExact != bExact ? aExact : a->name < b->name;
        });
    }
    return found;
}

std::optional<ResolvedPath> FirmwareLookup::Resolve(const QString& firmware, const QString& line) {
    const QString& root = Root(firmware);
    if (root.isEmpty()) return std::nullopt;

    // The joining rule is plain concatenation: without a separator between
    // them, folder and line make a name beside the firmware folder.
    const auto isSeparator = [](QChar c) { return c == u'\\' || c == u'/'; };
    if (!line.isEmpty() && !isSeparator(line.front()) && !isSeparator(firmware.back())) return std::nullopt;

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
    std::optional<ResolvedPath> resolved =
        ResolveFrom(root, ResolvedPath{root, EntryType::Directory, -1, {}}, parts, 0);
    // "\sys\bin\a.exe\" asks for a folder: a file of that name is not it.
    if (resolved && !resolved->Failed() && native.endsWith(u'/') && resolved->type != EntryType::Directory)
        resolved->type = EntryType::Missing;
    return resolved;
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
    const qsizetype exact = listing.FindExact(path.mid(slash + 1));
    if (exact >= 0) listing.entries[static_cast<size_t>(exact)].type = EntryType::Missing;
}

void FirmwareLookup::NoteCreated(const QString& path, EntryType type) {
    const qsizetype slash = path.lastIndexOf(u'/');
    if (slash < 0) return;
    if (type == EntryType::Directory) {
        // A folder found missing before is plain now, and a folder made anew
        // holds nothing of what an older listing said.
        plainFolders_.clear();
        lastPlainFolder_ = nullptr;
        const QString prefix = path + u'/';
        for (auto it = listings_.begin(); it != listings_.end();) {
            if (it->first == path || it->first.startsWith(prefix))
                it = listings_.erase(it);
            else
                ++it;
        }
    }
    auto it = listings_.find(slash == 0 ? QStringLiteral("/") : path.left(slash));
    if (it == listings_.end()) return;
    Listing& listing = it->second;
    const QString name = path.mid(slash + 1);
    const qsizetype exact = listing.FindExact(name);
    if (exact >= 0) {
        listing.entries[static_cast<size_t>(exact)].type = type;
        return;
    }
    // Added rather than read again: a restore puts back file after file
    // into folders it has already listed.
    if (listing.error)
        listings_.erase(it);
    else
        listing.Add({name, type});
}

}  // namespace vestrane
