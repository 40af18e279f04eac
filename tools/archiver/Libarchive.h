#pragma once

#include <archive.h>
#include <archive_entry.h>

#include <memory>
#include <string>

namespace vestrane::archiver {

struct ReadFree {
    void operator()(archive* a) const { archive_read_free(a); }
};
using ReadHandle = std::unique_ptr<archive, ReadFree>;

/// libarchive's last error text for `a`, never empty.
inline std::string ArchiveError(archive* a) {
    const char* text = archive_error_string(a);
    return text != nullptr ? text : "unknown error";
}

/// The entry's name as UTF-8 where the archive gives it, else as stored.
inline std::string EntryName(archive_entry* entry) {
    if (const char* utf8 = archive_entry_pathname_utf8(entry)) return utf8;
    if (const char* native = archive_entry_pathname(entry)) return native;
    return {};
}

}  // namespace vestrane::archiver
