// SPDX-License-Identifier: GPL-3.0-or-later
#include "ArchiveCheck.h"
#include "Libarchive.h"
#include "Rar5Headers.h"
#include "ZipDirectory.h"

#include <archive.h>
#include <archive_entry.h>

#include <zlib.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdio>
#include <map>
#include <memory>
#include <string_view>
#include <system_error>

namespace vestrane::archiver {
namespace {

constexpr std::size_t kBufferSize = 256 * 1024;

// libarchive does not compare a stored RAR 5 entry's data with the CRC-32
// its header records, so the headers are walked here for those sums: name
// -> CRC-32 of every file entry that records one and lies whole in this
// volume. Empty for anything that is not a plain RAR 5 archive.
std::map<std::string, std::uint32_t> Rar5Checksums(const std::filesystem::path& path) {
    std::map<std::string, std::uint32_t> sums;
    // A second reading needs a file: a pipe gives its bytes once, to libarchive.
    std::error_code notFile;
    if (!std::filesystem::is_regular_file(path, notFile)) return {};
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file) return {};
    // Reads `size` bytes at `offset` into `bytes`; false past the end.
    std::string bytes;
    const auto readAt = [&](std::uint64_t offset, std::size_t size) {
        bytes.assign(size, '\0');
        return ::fseeko(file.get(), static_cast<off_t>(offset), SEEK_SET) == 0 &&
               std::fread(bytes.data(), 1, size, file.get()) == size;
    };
    static constexpr std::string_view kSignature("Rar!\x1A\x07\x01\x00", 8);
    if (!readAt(0, kSignature.size()) || bytes != kSignature) return {};
    bool ok = true;
    const auto vint = [&](std::size_t& at) {
        std::uint64_t value = 0;
        for (int shift = 0; shift < 64 && at < bytes.size(); shift += 7) {
            const auto byte = static_cast<unsigned char>(bytes[at++]);
            value |= static_cast<std::uint64_t>(byte & 0x7FU) << shift;
            if ((byte & 0x80U) == 0) return value;
        }
        ok = false;
        return std::uint64_t{0};
    };
    const auto u32 = [&](std::size_t& at) {
        if (at + 4 > bytes.size()) {
            ok = false;
            return std::uint32_t{0};
        }
        std::uint32_t value = 0;
        for (std::size_t i = 4; i-- > 0;) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
        at += 4;
        return value;
    };
    constexpr std::uint64_t kLargestHeader = 2 * 1024 * 1024;
    std::uint64_t pos = kSignature.size();
    while (ok) {
        // The header's CRC, then its size as a variable-length number.
        if (!readAt(pos, 4 + 3)) break;
        std::size_t at = 4;
        const std::uint64_t headerSize = vint(at);
        if (!ok || headerSize == 0 || headerSize > kLargestHeader) break;
        const std::uint64_t headerStart = pos + at;
        if (!readAt(headerStart, static_cast<std::size_t>(headerSize))) break;
        at = 0;
        const std::uint64_t type = vint(at);
        const std::uint64_t flags = vint(at);
        if ((flags & 0x0001U) != 0) vint(at);  // extra area size
        const std::uint64_t dataSize = (flags & 0x0002U) != 0 ? vint(at) : 0;
        if (!ok) break;
        if (type == 4) return {};  // encrypted headers: nothing to read here
        if (type == 2) {
            const std::uint64_t fileFlags = vint(at);
            vint(at);                                 // unpacked size
            vint(at);                                 // attributes
            if ((fileFlags & 0x0002U) != 0) u32(at);  // modification time
            const bool hasCrc = (fileFlags & 0x0004U) != 0;
            const std::uint32_t crc = hasCrc ? u32(at) : 0;
            vint(at);  // compression
            vint(at);  // host system
            const std::uint64_t nameSize = vint(at);
            if (!ok || at + nameSize > bytes.size()) break;
            const bool split = (flags & 0x0018U) != 0;  // continues from or into another volume
            if (hasCrc && !split && (fileFlags & 0x0001U) == 0)
                sums[bytes.substr(at, static_cast<std::size_t>(nameSize))] = crc;
        }
        if (type == 5) break;  // end of archive
        pos = headerStart + headerSize + dataSize;
    }
    return sums;
}

bool IsAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The data of the entry under way: read through the one buffer of the
// pass, summed, and counted against the unpack limit.
class PassData final : public EntryData {
public:
    PassData(archive* reader, CheckResult& result, bool extracting, std::string archiveName, std::uint64_t limit)
        : reader_(reader),
          result_(result),
          extracting_(extracting),
          archiveName_(std::move(archiveName)),
          limit_(limit),
          buffer_(kBufferSize) {}

    void Begin(const std::string& name) {
        entry_ = {name, 0, 0, true};
        read_ = false;
        end_ = End::Whole;
    }

    End Read(const Sink& sink) override {
        if (read_) return end_;
        read_ = true;
        bool sinking = static_cast<bool>(sink);
        while (true) {
            NoteProgress();
            const la_ssize_t got = archive_read_data(reader_, buffer_.data(), buffer_.size());
            if (got == 0) break;
            if (got < 0) {
                // A checksum that fails shows here, at the entry's end.
                result_.Report(ExitCode::Fatal,
                               entry_.name + ": damaged entry (" + ArchiveError(reader_) + ")" +
                                   (extracting_ && got == ARCHIVE_FATAL ? "; extraction stopped" : ""));
                return end_ = got == ARCHIVE_FATAL ? End::Stop : End::Damaged;
            }
            const auto size = static_cast<std::size_t>(got);
            entry_.crc = Crc32(entry_.crc, buffer_.data(), size);
            entry_.size += got;
            unpacked_ += size;
            if (unpacked_ > limit_) {
                result_.Report(ExitCode::Fatal, UnpackLimitText(archiveName_, limit_));
                return end_ = End::Stop;
            }
            if (sinking && !sink(buffer_.data(), size)) {
                sinking = false;
                end_ = End::SinkFailed;
            }
        }
        return end_;
    }

    bool Started() const { return read_; }
    End Ended() const { return end_; }
    CheckedEntry& Entry() { return entry_; }

private:
    archive* reader_;
    CheckResult& result_;
    bool extracting_;
    std::string archiveName_;
    std::uint64_t limit_;
    std::uint64_t unpacked_ = 0;
    std::vector<char> buffer_;
    CheckedEntry entry_;
    bool read_ = false;
    End end_ = End::Whole;
};

// Orders names as libarchive gives them back: it turns backslashes into
// slashes in some, so the two count as one.
int CompareReadNames(std::string_view a, std::string_view b) {
    const auto unify = [](char c) { return static_cast<unsigned char>(c == '\\' ? '/' : c); };
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i) {
        const unsigned char x = unify(a[i]);
        const unsigned char y = unify(b[i]);
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// What was read must be what the central directory records: as many
// entries, and each file with its name, size and CRC-32.
void CheckAgainstDirectory(const ZipDirectory& zip, int entries, const std::string& archiveName, CheckResult& result) {
    if (static_cast<std::size_t>(entries) != zip.records.size() && result.Succeeded()) {
        result.Report(ExitCode::Fatal, archiveName + ": the archive is damaged (" + std::to_string(entries) +
                                           " entries read, the central directory records " +
                                           std::to_string(zip.records.size()) + ")");
    }
    // The records sorted by name, as pointers: an archive of 200,000 files
    // is not held a second time.
    std::vector<const ZipRecord*> byName;
    byName.reserve(zip.records.size());
    for (const ZipRecord& record : zip.records) byName.push_back(&record);
    std::sort(byName.begin(), byName.end(), [&zip](const ZipRecord* a, const ZipRecord* b) {
        return CompareReadNames(zip.Name(*a), zip.Name(*b)) < 0;
    });
    struct ByName {
        const ZipDirectory& zip;
        bool operator()(const ZipRecord* record, std::string_view name) const {
            return CompareReadNames(zip.Name(*record), name) < 0;
        }
        bool operator()(std::string_view name, const ZipRecord* record) const {
            return CompareReadNames(name, zip.Name(*record)) < 0;
        }
    };
    const bool allUtf8 =
        std::all_of(zip.records.begin(), zip.records.end(), [](const ZipRecord& record) { return record.utf8; });
    for (auto it = result.files.begin(); it != result.files.end();) {
        const auto [first, last] =
            std::equal_range(byName.begin(), byName.end(), std::string_view(it->name), ByName{zip});
        // A name stored in another character set reads back converted; its bytes were checked above.
        const bool comparable = first != last || IsAscii(it->name) || allUtf8;
        const bool recorded = std::any_of(first, last, [&](const ZipRecord* record) {
            return record->crc == it->crc && record->size == static_cast<std::uint64_t>(it->size);
        });
        if (comparable && !recorded) {
            result.Report(ExitCode::Fatal, it->name +
                                               ": damaged entry (it reads back otherwise than the central "
                                               "directory records it)");
            it = result.files.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace

std::uint32_t Crc32(std::uint32_t crc, const void* data, std::size_t size) {
    // zlib's sum, in pieces its length type can hold.
    const auto* bytes = static_cast<const Bytef*>(data);
    while (size > 0) {
        const auto piece = static_cast<uInt>(std::min<std::size_t>(size, UINT_MAX));
        crc = static_cast<std::uint32_t>(::crc32(crc, bytes, piece));
        bytes += piece;
        size -= piece;
    }
    return crc;
}

void ReadArchive(const std::filesystem::path& path, EntryHandler* handler, CheckResult& result) {
    const ScopedUtf8Locale locale;
    const bool extracting = handler != nullptr;
    // What an entry that is not read costs: the test fails, extraction goes on without it.
    const ExitCode skipped = extracting ? ExitCode::Warning : ExitCode::Fatal;
    const std::string archiveName = path.string();
    ReadHandle reader(archive_read_new());
    archive_read_support_format_zip(reader.get());
    archive_read_support_format_rar(reader.get());
    archive_read_support_format_rar5(reader.get());
    archive_read_support_format_7zip(reader.get());
    archive_read_support_format_tar(reader.get());
    if (archive_read_open_filename(reader.get(), path.c_str(), kBufferSize) != ARCHIVE_OK) {
        result.Report(ExitCode::Fatal, archiveName + ": cannot open the archive (" + ArchiveError(reader.get()) + ")");
        return;
    }
    // A zip archive whose two directories disagree is not read at all: the
    // stream of local headers would extract files under names and sizes the
    // archive does not vouch for.
    const ZipDirectory zip = ReadZipDirectory(path);
    if (!zip.damage.empty()) {
        result.Report(ExitCode::Fatal, archiveName + ": the archive is damaged (" + zip.damage + ")" +
                                           (extracting ? "; nothing was extracted" : ""));
        return;
    }
    std::error_code sizeError;
    const std::uintmax_t archiveSize = std::filesystem::file_size(path, sizeError);
    PassData data(reader.get(), result, extracting, archiveName, UnpackLimit(sizeError ? 0 : archiveSize));
    // Sized once for what the directory records, not doubled as it grows.
    result.files.reserve(zip.records.size());
    int entries = 0;
    la_int64_t lastWarningAt = -1;
    // libarchive reads encrypted RAR 5 data as if it were plain and then
    // calls it damaged; the headers tell the truth.
    const Rar5Encryption rar5 = ScanRar5Encryption(path);
    result.encrypted = rar5.headers || !rar5.files.empty();
    while (true) {
        archive_entry* entry = nullptr;
        NoteProgress();
        const int rc = archive_read_next_header(reader.get(), &entry);
        if (rc == ARCHIVE_EOF) break;
        if (rc == ARCHIVE_FATAL || entry == nullptr) {
            const std::string why = ArchiveError(reader.get());
            if (result.encrypted || archive_read_has_encrypted_entries(reader.get()) > 0 ||
                why.find("ncrypt") != std::string::npos) {
                result.encrypted = true;
                result.Report(
                    ExitCode::Fatal,
                    archiveName + ": the archive is encrypted, and encrypted archives are not read (" + why + ")");
            } else {
                result.Report(ExitCode::Fatal, archiveName + ": the archive is damaged after " +
                                                   std::to_string(entries) + " entries (" + why + ")");
            }
            break;
        }
        ++entries;
        const std::string name = EntryName(entry);
        if (rc != ARCHIVE_OK) {
            // A reader that warns without moving on would warn for ever
            // (libarchive 3.6 does on some damaged RAR 5 archives).
            const la_int64_t position = archive_filter_bytes(reader.get(), -1);
            // Its data is never read, so the archive does not read back whole.
            result.Report(ExitCode::Fatal, name + ": unreadable, damaged entry (" + ArchiveError(reader.get()) + ")");
            if (position == lastWarningAt) break;
            lastWarningAt = position;
            continue;
        }
        if (archive_entry_is_encrypted(entry) || rar5.files.count(name) != 0) {
            result.encrypted = true;
            result.Report(skipped, name + ": the entry is encrypted, and encrypted entries are not read");
            continue;
        }
        const mode_t type = archive_entry_filetype(entry);
        const bool file = type == AE_IFREG || type == 0;
        data.Begin(name);
        const EntryHandler::Handled handled =
            handler != nullptr ? handler->Handle(entry, name, data) : EntryHandler::Handled::Done;
        if (file && !data.Started()) data.Read({});
        if (data.Ended() == EntryData::End::Stop || handled == EntryHandler::Handled::Stop) break;
        if (!file || data.Ended() == EntryData::End::Damaged) continue;
        CheckedEntry& checked = data.Entry();
        checked.extracted = handled == EntryHandler::Handled::Done && data.Ended() == EntryData::End::Whole;
        result.files.push_back(std::move(checked));
    }
    // Nothing to extract is no failure of extraction; a test vouches for content.
    if (entries == 0 && !extracting && result.messages.empty())
        result.Report(ExitCode::Fatal, archiveName + ": the archive holds no entry");
    // What the reader holds for each entry goes before the directory is
    // compared, so the two are not held at once.
    reader.reset();
    if (zip.zip) CheckAgainstDirectory(zip, entries, archiveName, result);
    const std::map<std::string, std::uint32_t> recorded = Rar5Checksums(path);
    for (auto it = result.files.begin(); it != result.files.end();) {
        const auto sum = recorded.find(it->name);
        if (sum != recorded.end() && sum->second != it->crc) {
            result.Report(ExitCode::Fatal, it->name + ": damaged entry (checksum error)");
            it = result.files.erase(it);
        } else {
            ++it;
        }
    }
}

CheckResult CheckArchive(const std::filesystem::path& archive) {
    CheckResult result;
    ReadArchive(archive, nullptr, result);
    return result;
}

void PrintListing(std::FILE* out, const CheckResult& result) {
    std::string line;
    for (const CheckedEntry& entry : result.files) {
        char sum[9] = "--------";
        if (entry.extracted) std::snprintf(sum, sizeof sum, "%08x", static_cast<unsigned>(entry.crc));
        line.assign(sum);
        line += ' ';
        line += std::to_string(entry.size);
        line += ' ';
        for (const char c : entry.name) {
            if (c == '\\')
                line += "\\\\";
            else if (c == '\n')
                line += "\\n";
            else
                line += c;
        }
        line += '\n';
        std::fwrite(line.data(), 1, line.size(), out);
    }
    if (result.encrypted) std::fputs("encrypted\n", out);
}

}  // namespace vestrane::archiver
