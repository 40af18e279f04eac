// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <archive.h>
#include <archive_entry.h>

#include <cerrno>
#include <memory>
#include <string>
#include <system_error>

namespace vestrane::archiver {

struct ReadFree {
    void operator()(archive* a) const { archive_read_free(a); }
};
using ReadHandle = std::unique_ptr<archive, ReadFree>;

/// libarchive's last error text for `a`, never empty, with the system's
/// reason where libarchive's own text leaves it out ("Write error" on a full
/// disk). EILSEQ and EINVAL are libarchive's own codes for a bad format and
/// a bad call, not reasons.
inline std::string ArchiveError(archive* a) {
    const char* text = archive_error_string(a);
    std::string message = text != nullptr ? text : "unknown error";
    const int code = archive_errno(a);
    if (code > 0 && code != EILSEQ && code != EINVAL) {
        const std::string reason = std::generic_category().message(code);
        if (message.find(reason) == std::string::npos) message += ": " + reason;
    }
    return message;
}

/// The entry's name as UTF-8 where the archive gives it, else as stored.
inline std::string EntryName(archive_entry* entry) {
    if (const char* utf8 = archive_entry_pathname_utf8(entry)) return utf8;
    if (const char* native = archive_entry_pathname(entry)) return native;
    return {};
}

}  // namespace vestrane::archiver
