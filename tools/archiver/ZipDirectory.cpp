// SPDX-License-Identifier: GPL-3.0-or-later
#include "ZipDirectory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string_view>
#include <system_error>

namespace vestrane::archiver {
namespace {

// Each record of the format opens with one of these little-endian signatures. Read takes a file
// for zip only when its first four bytes are the local or the end signature, so an archive of no
// entries, which is its end record alone, is still read as zip.
constexpr std::uint32_t kLocalSignature = 0x04034b50;
constexpr std::uint32_t kCentralSignature = 0x02014b50;
constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kEnd64Signature = 0x06064b50;
constexpr std::uint32_t kEnd64LocatorSignature = 0x07064b50;
constexpr std::uint32_t kDescriptorSignature = 0x08074b50;
// Fixed parts of the local header, central record, end record, zip64 locator and zip64 end record;
// the name, extra area and comment follow each, with sizes read from the fixed part.
constexpr std::size_t kLocalSize = 30;
constexpr std::size_t kCentralSize = 46;
constexpr std::size_t kEndSize = 22;
constexpr std::size_t kEnd64LocatorSize = 20;
constexpr std::size_t kEnd64Size = 56;
constexpr std::uint16_t kDescriptorFlag = 0x0008;
// The flags that change what an entry is: encrypted (traditionally or
// strongly), sizes after the data, name in UTF-8.
constexpr std::uint16_t kMeaningfulFlags = 0x0001 | 0x0008 | 0x0040 | 0x0800;
// Compared with the high byte of a central record's version-made-by field.
constexpr unsigned kMadeOnUnix = 3;
// File-type bits of a Unix mode, compared after the mode is masked with 0xF000.
constexpr std::uint32_t kFile = 0x8000;
constexpr std::uint32_t kFolder = 0x4000;
constexpr std::uint32_t kLink = 0xA000;
// A 32- or 16-bit field at its largest value means the real value is kept in a zip64 extra block
// or the zip64 end record.
constexpr std::uint32_t kMax32 = 0xFFFFFFFF;
constexpr std::uint16_t kMax16 = 0xFFFF;
// A central directory larger than this is not believed (a million entries
// of long names); it would only be read into memory.
constexpr std::uint64_t kLargestDirectory = 256ULL << 20;

// Little-endian, with no bounds check: the caller must already know that at + 1 lies inside
// `bytes`. For example, bytes 0x50 0x4B read as 0x4B50.
std::uint16_t U16(std::string_view bytes, std::size_t at) {
    const auto low = static_cast<unsigned char>(bytes[at]);
    const auto high = static_cast<unsigned char>(bytes[at + 1]);
    return static_cast<std::uint16_t>(low | high << 8);
}

std::uint32_t U32(std::string_view bytes, std::size_t at) {
    return static_cast<std::uint32_t>(U16(bytes, at)) | static_cast<std::uint32_t>(U16(bytes, at + 2)) << 16;
}

std::uint64_t U64(std::string_view bytes, std::size_t at) {
    return static_cast<std::uint64_t>(U32(bytes, at)) | static_cast<std::uint64_t>(U32(bytes, at + 4)) << 32;
}

// Owns a read-only descriptor; size_ is set only when open and fstat both succeed and the path is
// a regular file, so Size and Read may be used only after Usable returned true.
class File {
public:
    explicit File(const std::filesystem::path& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
        struct stat info {};
        if (fd_ >= 0 && ::fstat(fd_, &info) == 0 && S_ISREG(info.st_mode))
            size_ = static_cast<std::uint64_t>(info.st_size);
    }
    // Copies are refused because the destructor closes fd_, and two copies would close it twice.
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    ~File() {
        if (fd_ >= 0) ::close(fd_);
    }

    /// A regular file that could be opened.
    bool Usable() const { return size_.has_value(); }
    // Dereferences without a check; Reader::Read tests Usable before anything calls this.
    std::uint64_t Size() const { return *size_; }

    /// `size` bytes at `offset`; false when the file ends before them.
    bool Read(std::uint64_t offset, std::size_t size, std::string& bytes) const {
        // Never forms offset + size, so it cannot overflow. With a 100-byte file, offset 90 and
        // size 20 are refused because 20 > 100 - 90.
        if (offset > Size() || size > Size() - offset) return false;
        bytes.resize(size);
        std::size_t done = 0;
        while (done < size) {
            // pread moves no shared file position and may return fewer bytes than asked, so the
            // loop goes on from where it stopped. EINTR retries; 0, which means the file ended
            // early, or any other error fails.
            const ssize_t got = ::pread(fd_, bytes.data() + done, size - done, static_cast<off_t>(offset + done));
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) return false;
            done += static_cast<std::size_t>(got);
        }
        return true;
    }

private:
    int fd_;
    std::optional<std::uint64_t> size_;
};

// The zip64 extended information of an extra area: the 64-bit values of
// the fields that hold 0xFFFFFFFF, in the order the format fixes.
struct Zip64Values {
    std::uint64_t size;
    std::uint64_t compressedSize;
    std::uint64_t offset;
};

// Walks the extra area's id/length blocks to block 0x0001 and fills, in the order size, compressed
// size, offset, only the values whose field was saturated. Returns true at once when none is wide,
// and false when that block is absent or too short, or any block overruns the area.
bool ApplyZip64(std::string_view extra, bool local, Zip64Values& values, bool wideSize, bool wideCompressed,
                bool wideOffset) {
    if (!wideSize && !wideCompressed && !wideOffset) return true;
    for (std::size_t at = 0; at + 4 <= extra.size();) {
        const std::uint16_t id = U16(extra, at);
        const std::uint16_t length = U16(extra, at + 2);
        // A block that runs past the area ends the walk, which keeps every later substr and read
        // inside the area.
        if (at + 4 + length > extra.size()) return false;
        if (id == 0x0001) {
            const std::string_view field = extra.substr(at + 4, length);
            std::size_t used = 0;
            // Takes the next 8 bytes only for a wide value, so each following value moves forward
            // exactly as the format packs them.
            const auto take = [&](bool wide, std::uint64_t& value) {
                if (!wide) return true;
                if (used + 8 > field.size()) return false;
                value = U64(field, used);
                used += 8;
                return true;
            };
            // A local header carries both sizes whenever it carries one.
            const bool sizes = local && (wideSize || wideCompressed);
            return take(wideSize || sizes, values.size) && take(wideCompressed || sizes, values.compressedSize) &&
                   take(wideOffset, values.offset);
        }
        at += 4 + length;
    }
    // Saturated fields with no zip64 block are reported, so callers can say the zip64 sizes are
    // missing.
    return false;
}

// One central record after zip64 widening. name points into the directory buffer read in ReadAll
// and lives only as long as that buffer, which is why ReadAll copies it into names.
struct Central {
    std::string_view name;  ///< in the central directory as read
    bool utf8 = false;
    std::uint32_t crc = 0;
    std::uint64_t compressedSize = 0;
    std::uint64_t size = 0;
    std::uint16_t flags = 0;
    std::uint16_t method = 0;
    std::uint64_t offset = 0;
    // CheckLocal sets this to the end of the data, and CheckDescriptor moves it past a matching
    // descriptor.
    std::uint64_t end = 0;  ///< past its data and data descriptor
};

// Read calls ReadAll, which uses FindEnd to locate the directory, runs ReadCentral and CheckLocal
// (and through it CheckDescriptor) on each record, and then checks that the spans do not overlap.
// The first problem met becomes the damage text and ends the reading.
class Reader {
public:
    explicit Reader(const File& file) : file_(file) {}

    ZipDirectory Read() {
        ZipDirectory directory;
        std::string head;
        // A file that cannot be opened, is not regular, or is under 4 bytes comes back with zip
        // false and no damage.
        if (!file_.Usable() || !file_.Read(0, 4, head)) return directory;
        if (U32(head, 0) != kLocalSignature && U32(head, 0) != kEndSignature) return directory;
        directory.zip = true;
        // From here every problem is damage to a zip archive; records keeps the entries read
        // before the problem.
        directory.damage = ReadAll(directory.records, directory.names);
        return directory;
    }

private:
    std::string ReadAll(std::vector<ZipRecord>& records, std::string& names) {
        std::uint64_t directoryOffset = 0;
        std::uint64_t directorySize = 0;
        std::uint64_t count = 0;
        if (std::string why = FindEnd(directoryOffset, directorySize, count); !why.empty()) return why;
        if (directorySize > kLargestDirectory) return "the central directory is implausibly large";
        // Where each entry's bytes lie, to see that none overlaps another.
        struct Span {
            std::uint64_t offset = 0;
            std::uint64_t end = 0;
            std::size_t record = 0;
        };
        std::vector<Span> spans;
        {
            std::string directory;
            // directorySize is at most kLargestDirectory here, so the cast is lossless and the
            // single read is bounded.
            if (!file_.Read(directoryOffset, static_cast<std::size_t>(directorySize), directory))
                return "the central directory lies past the end of the archive";
            // Sized once: a record takes at least its fixed part, so the end
            // record's count cannot make this larger than the directory.
            const auto most = static_cast<std::size_t>(std::min<std::uint64_t>(count, directory.size() / kCentralSize));
            records.reserve(most);
            spans.reserve(most);
            // Whatever the fixed parts leave is an upper bound on name bytes, since extras and
            // comments share it.
            names.reserve(directory.size() - most * kCentralSize);
            std::size_t at = 0;
            // Loops by the end record's count. ReadCentral refuses a record that does not fit, so
            // an inflated count ends as damage rather than as a read past the buffer.
            for (std::uint64_t i = 0; i < count; ++i) {
                Central entry;
                if (std::string why = ReadCentral(directory, at, entry); !why.empty()) {
                    // A record that failed before its name was read is named by its 1-based
                    // position.
                    return (entry.name.empty() ? "entry " + std::to_string(i + 1) + " of the central directory"
                                               : Quote(entry.name)) +
                           ": " + why;
                }
                if (entry.offset >= directoryOffset)
                    return Quote(entry.name) + ": its data lie past the central directory";
                if (std::string why = CheckLocal(entry); !why.empty()) return Quote(entry.name) + ": " + why;
                // The record index is kept because sorting moves spans away from the records'
                // order.
                spans.push_back({entry.offset, entry.end, records.size()});
                // nameAt is the length of names before the append, which is where Name finds the
                // name again.
                records.push_back({names.size(), entry.name.size(), entry.size, entry.crc, entry.utf8});
                names.append(entry.name);
            }
            if (at != directory.size()) return "the central directory holds more than the end record counts";
        }
        // Each entry's bytes after the one before, none inside another or the directory.
        std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.offset < b.offset; });
        for (std::size_t i = 0; i < spans.size(); ++i) {
            // For example, spans [0,120) and [100,200) fail because 120 > 100. Two entries at one
            // offset always fail, since each span covers at least its 30-byte local header.
            const std::uint64_t limit = i + 1 < spans.size() ? spans[i + 1].offset : directoryOffset;
            if (spans[i].end > limit) {
                const ZipRecord& record = records[spans[i].record];
                return Quote(std::string_view(names).substr(record.nameAt, record.nameSize)) +
                       ": its data overlap what follows";
            }
        }
        return {};
    }

    static std::string Quote(std::string_view name) { return '"' + std::string(name) + '"'; }

    // The end record, the last thing in the archive (its comment aside), and
    // its zip64 form when the plain one cannot hold the numbers.
    std::string FindEnd(std::uint64_t& directoryOffset, std::uint64_t& directorySize, std::uint64_t& count) {
        constexpr std::string_view kCut = "the archive ends early (its central directory or end record is missing)";
        const std::uint64_t size = file_.Size();
        if (size < kEndSize) return std::string(kCut);
        // The comment length is 16 bits, so the end record starts within the last 22 + 65535
        // bytes.
        const std::uint64_t span = std::min<std::uint64_t>(size, kEndSize + kMax16);
        std::string tail;
        if (!file_.Read(size - span, static_cast<std::size_t>(span), tail)) return std::string(kCut);
        std::optional<std::size_t> found;
        // Scans from the last place a record fits toward the start and takes the first match
        // nearest the end. A record followed by a 10-byte comment must sit 32 bytes before the end
        // of the file.
        for (std::size_t at = tail.size() - kEndSize + 1; at-- > 0;) {
            // The end record's comment reaches exactly to the end of the file.
            if (U32(tail, at) == kEndSignature && at + kEndSize + U16(tail, at + 20) == tail.size()) {
                found = at;
                break;
            }
        }
        if (!found) return std::string(kCut);
        const std::string_view end = std::string_view(tail).substr(*found, kEndSize);
        // Absolute position of the end record in the file.
        const std::uint64_t endOffset = size - span + *found;
        const std::uint16_t disk = U16(end, 4);
        const std::uint16_t directoryDisk = U16(end, 6);
        const std::uint16_t onDisk = U16(end, 8);
        count = U16(end, 10);
        directorySize = U32(end, 12);
        directoryOffset = U32(end, 16);
        std::uint64_t directoryEnd = endOffset;
        // Any saturated field means the real numbers must come from the zip64 end record.
        const bool wide = disk == kMax16 || directoryDisk == kMax16 || onDisk == kMax16 || count == kMax16 ||
                          directorySize == kMax32 || directoryOffset == kMax32;
        std::string locator;
        // The locator, when present, lies directly before the end record.
        if (endOffset >= kEnd64LocatorSize && file_.Read(endOffset - kEnd64LocatorSize, kEnd64LocatorSize, locator) &&
            U32(locator, 0) == kEnd64LocatorSignature) {
            const std::uint64_t at = U64(locator, 8);
            std::string end64;
            // The locator's disk fields must say disk 0 of one disk in total.
            if (U32(locator, 4) != 0 || U32(locator, 16) != 1) return "the archive spans several volumes";
            if (!file_.Read(at, kEnd64Size, end64) || U32(end64, 0) != kEnd64Signature)
                return "the zip64 end record is missing or damaged";
            // The size field counts the bytes after the record's first 12. A record at 1000 with
            // size 44 must end at 1056, where the locator begins.
            if (at + 12 + U64(end64, 4) != endOffset - kEnd64LocatorSize)
                return "the zip64 end record does not reach its locator";
            // Both disk numbers must be 0, and the entries on this disk must equal the total.
            if (U32(end64, 16) != 0 || U32(end64, 20) != 0 || U64(end64, 24) != U64(end64, 32))
                return "the archive spans several volumes";
            count = U64(end64, 32);
            directorySize = U64(end64, 40);
            directoryOffset = U64(end64, 48);
            // With zip64, the directory must end where the zip64 end record begins, not at the
            // plain end record.
            directoryEnd = at;
        } else if (wide) {
            return "the zip64 end record is missing";
        } else if (disk != 0 || directoryDisk != 0 || onDisk != count) {
            return "the archive spans several volumes, or its end record is damaged";
        }
        // For example, offset 5000 with size 300 requires directoryEnd to be 5300.
        if (directoryOffset > directoryEnd || directoryEnd - directoryOffset != directorySize)
            return "the central directory does not end where the end record begins";
        return {};
    }

    // Moves `at` past the record only on success. entry.name is set before the later checks so
    // that their failures can quote it.
    std::string ReadCentral(std::string_view directory, std::size_t& at, Central& entry) const {
        if (at + kCentralSize > directory.size() || U32(directory, at) != kCentralSignature)
            return "the record is missing or damaged";
        const std::string_view header = directory.substr(at, kCentralSize);
        const std::size_t nameSize = U16(header, 28);
        const std::size_t extraSize = U16(header, 30);
        const std::size_t commentSize = U16(header, 32);
        // Each size is at most 65535, so this sum cannot overflow.
        if (at + kCentralSize + nameSize + extraSize + commentSize > directory.size())
            return "the record runs past the central directory";
        entry.flags = U16(header, 8);
        entry.method = U16(header, 10);
        entry.utf8 = (entry.flags & 0x0800) != 0;
        entry.crc = U32(header, 16);
        entry.name = directory.substr(at + kCentralSize, nameSize);
        const std::uint32_t compressed = U32(header, 20);
        const std::uint32_t size = U32(header, 24);
        const std::uint32_t offset = U32(header, 42);
        // Given in the order ApplyZip64 fills: size, compressed size, offset.
        Zip64Values values{size, compressed, offset};
        if (!ApplyZip64(directory.substr(at + kCentralSize + nameSize, extraSize), false, values, size == kMax32,
                        compressed == kMax32, offset == kMax32))
            return "its zip64 sizes are missing";
        // The disk-start field must be 0, or saturated.
        if (U16(header, 34) != 0 && U16(header, 34) != kMax16) return "it lies on another volume";
        // Made on a Unix-like system, its kind is in the mode in the upper
        // half of the external attributes: a file, a folder, a link, or unset.
        if (U16(header, 4) >> 8 == kMadeOnUnix) {
            // Bits 16 to 31 of the external attributes hold the mode; masking keeps its type bits,
            // and 0 means no type was recorded.
            const std::uint32_t kind = U32(header, 38) >> 16 & 0xF000;
            if (kind != 0 && kind != kFile && kind != kFolder && kind != kLink)
                return "it is recorded as an entry of a kind no zip archive holds";
            // A link's target is short and known before it is written; only
            // a file's data, sized as they stream, are followed by their sums.
            if (kind == kLink && (entry.flags & kDescriptorFlag) != 0)
                return "it is recorded as a link but was written as a file";
        }
        // Copied only after every check passed.
        entry.size = values.size;
        entry.compressedSize = values.compressedSize;
        entry.offset = values.offset;
        // Moves to the next record.
        at += kCentralSize + nameSize + extraSize + commentSize;
        return {};
    }

    // Compares the local header with the central record and sets entry.end for the overlap check.
    std::string CheckLocal(Central& entry) const {
        std::string header;
        if (!file_.Read(entry.offset, kLocalSize, header) || U32(header, 0) != kLocalSignature)
            return "its local header is missing or damaged";
        const std::size_t nameSize = U16(header, 26);
        const std::size_t extraSize = U16(header, 28);
        std::string rest;
        // At most 131070 bytes, since both sizes are 16-bit.
        if (!file_.Read(entry.offset + kLocalSize, nameSize + extraSize, rest))
            return "the archive ends inside its local header";
        const std::string_view name = std::string_view(rest).substr(0, nameSize);
        if (name != entry.name) return "the local header names it " + Quote(name);
        const std::uint16_t flags = U16(header, 6);
        // Only the flags in kMeaningfulFlags must match; the others may differ.
        if ((flags & kMeaningfulFlags) != (entry.flags & kMeaningfulFlags))
            return "its local header and the central directory disagree on its flags";
        if (U16(header, 8) != entry.method)
            return "its local header and the central directory disagree on its compression";
        const std::uint64_t dataStart = entry.offset + kLocalSize + nameSize + extraSize;
        // Written so it cannot overflow: compressedSize is checked against the file size first,
        // then subtracted.
        if (entry.compressedSize > file_.Size() || dataStart > file_.Size() - entry.compressedSize)
            return "the archive ends inside its data";
        const std::uint64_t dataEnd = dataStart + entry.compressedSize;
        entry.end = dataEnd;
        const std::uint32_t crc = U32(header, 14);
        const std::uint32_t compressed = U32(header, 18);
        const std::uint32_t size = U32(header, 22);
        // Without a descriptor, the local header must carry the CRC-32 and sizes itself, widened
        // by its own zip64 block.
        if ((flags & kDescriptorFlag) == 0) {
            Zip64Values values{size, compressed, 0};
            // A local zip64 block carries no offset, so offset is never widened here.
            if (!ApplyZip64(std::string_view(rest).substr(nameSize), true, values, size == kMax32, compressed == kMax32,
                            false))
                return "its local header lacks its zip64 sizes";
            if (crc != entry.crc || values.size != entry.size || values.compressedSize != entry.compressedSize)
                return "its local header and the central directory disagree on its CRC-32 or sizes";
            return {};
        }
        // The sums follow the data; the local header holds zeros, or the same.
        if ((crc != 0 && crc != entry.crc) || (size != 0 && size != kMax32 && size != entry.size) ||
            (compressed != 0 && compressed != kMax32 && compressed != entry.compressedSize))
            return "its local header and the central directory disagree on its CRC-32 or sizes";
        // The descriptor starts where the data end.
        return CheckDescriptor(entry, dataEnd);
    }

    // The data descriptor: an optional signature, the CRC-32, then both sizes
    // in 4 or, for zip64, 8 bytes each.
    std::string CheckDescriptor(Central& entry, std::uint64_t at) const {
        std::string bytes;
        // At most 24 bytes: signature, CRC-32 and two 8-byte sizes. Near the end of the file there
        // may be fewer; at never exceeds the file size, since CheckLocal checked dataEnd.
        const std::size_t available = static_cast<std::size_t>(std::min<std::uint64_t>(24, file_.Size() - at));
        if (!file_.Read(at, available, bytes)) return "the archive ends inside its data descriptor";
        // Tries the signed layout first, only when the signature is there, then the unsigned one;
        // within each, 32-bit sizes before 64-bit. The first layout whose CRC-32 and sizes match
        // the central record wins; a signed layout with 32-bit sizes is 16 bytes long.
        for (const std::size_t skip : {std::size_t{4}, std::size_t{0}}) {
            if (skip == 4 && (bytes.size() < 4 || U32(bytes, 0) != kDescriptorSignature)) continue;
            for (const std::size_t width : {std::size_t{4}, std::size_t{8}}) {
                const std::size_t length = skip + 4 + 2 * width;
                if (bytes.size() < length) continue;
                const std::uint64_t compressed = width == 4 ? U32(bytes, skip + 4) : U64(bytes, skip + 4);
                const std::uint64_t size = width == 4 ? U32(bytes, skip + 4 + width) : U64(bytes, skip + 4 + width);
                if (U32(bytes, skip) == entry.crc && compressed == entry.compressedSize && size == entry.size) {
                    entry.end = at + length;
                    return {};
                }
            }
        }
        // Under 12 bytes cannot hold even the shortest layout, which is unsigned with 32-bit
        // sizes.
        if (bytes.size() < 12) return "the archive ends inside its data descriptor";
        return "its data descriptor and the central directory disagree on its CRC-32 or sizes";
    }

    const File& file_;
};

}  // namespace

// Reader holds only a reference, so file must outlive it, which this scope ensures. The result
// copies the names and does not depend on the file.
ZipDirectory ReadZipDirectory(const std::filesystem::path& path) {
    const File file(path);
    return Reader(file).Read();
}

}  // namespace vestrane::archiver
