// SPDX-License-Identifier: GPL-3.0-or-later
#include "Rar5Headers.h"

#include <cstdint>
#include <fstream>
#include <optional>
#include <string_view>
#include <system_error>
#include <vector>

namespace vestrane::archiver {

namespace {

// The explicit length keeps the trailing NUL byte part of the signature.
constexpr std::string_view kSignature("Rar!\x1A\x07\x01\x00", 8);
// A larger declared header ends the scan.
constexpr uint64_t kMaxHeaderSize = 2 * 1024 * 1024;  // the format's own limit
// Caps the blocks visited, so a file of endless tiny headers still ends.
constexpr int kMaxBlocks = 1'000'000;

enum : uint64_t { kFileHeader = 2, kEncryptionHeader = 4, kEndHeader = 5 };
enum : uint64_t { kHasExtraArea = 0x1, kHasDataArea = 0x2 };
enum : uint64_t { kFileHasTime = 0x2, kFileHasCrc = 0x4 };
constexpr uint64_t kEncryptionRecord = 1;

// A cursor over one header's bytes; every read is bounds-checked.
class Reader {
public:
    Reader(const unsigned char* data, size_t size) : data_(data), size_(size) {}

    // Little-endian base 128: seven bits per byte, high bit set while more follow; 0x85 0x01 gives
    // 5 | (1 << 7) = 133. Nullopt when the data ends first or after ten bytes.
    std::optional<uint64_t> Vint() {
        uint64_t value = 0;
        for (int shift = 0; shift < 64 && pos_ < size_; shift += 7) {
            const unsigned char byte = data_[pos_++];
            value |= static_cast<uint64_t>(byte & 0x7F) << shift;
            if ((byte & 0x80) == 0) return value;
        }
        return std::nullopt;
    }
    bool Skip(uint64_t count) {
        // pos_ never passes size_, so the subtraction cannot wrap.
        if (count > size_ - pos_) return false;
        pos_ += static_cast<size_t>(count);
        return true;
    }
    std::optional<std::string> Text(uint64_t count) {
        if (count > size_ - pos_) return std::nullopt;
        std::string text(reinterpret_cast<const char*>(data_ + pos_), static_cast<size_t>(count));
        pos_ += static_cast<size_t>(count);
        return text;
    }
    size_t Position() const { return pos_; }
    size_t Size() const { return size_; }

private:
    const unsigned char* data_;
    size_t size_;
    size_t pos_ = 0;
};

// A vint read straight from the file: the header size precedes the header.
std::optional<uint64_t> ReadVint(std::ifstream& in, int& length) {
    uint64_t value = 0;
    length = 0;
    for (int shift = 0; shift < 64; shift += 7) {
        const int c = in.get();
        if (c == EOF) return std::nullopt;
        ++length;
        value |= static_cast<uint64_t>(c & 0x7F) << shift;
        if ((c & 0x80) == 0) return value;
    }
    return std::nullopt;
}

// The extra area of a file header: does it hold an encryption record?
bool HasEncryptionRecord(Reader extra) {
    // Each record is a size vint, then a type vint and the record's data; the size counts the type
    // and the data, measured from just after the size.
    while (extra.Position() < extra.Size()) {
        const auto size = extra.Vint();
        // A zero or unreadable size ends the search with false.
        if (!size || *size == 0) return false;
        const size_t start = extra.Position();
        const auto type = extra.Vint();
        if (!type) return false;
        if (*type == kEncryptionRecord) return true;
        const size_t used = extra.Position() - start;
        // Skips the rest of the record; a size smaller than its own type vint is malformed and
        // ends the search.
        if (*size < used || !extra.Skip(*size - used)) return false;
    }
    return false;
}

}  // namespace

// Any malformed or truncated block just stops the scan and returns what was found so far.
Rar5Encryption ScanRar5Encryption(const std::filesystem::path& archive) {
    Rar5Encryption found;
    // A second reading needs a file: a pipe gives its bytes once, to libarchive.
    std::error_code notFile;
    // A path that is not a regular file, or cannot be checked, yields an empty result.
    if (!std::filesystem::is_regular_file(archive, notFile)) return found;
    std::ifstream in(archive, std::ios::binary);
    char signature[8] = {};
    if (!in.read(signature, sizeof signature) || std::string_view(signature, sizeof signature) != kSignature)
        return found;
    std::vector<unsigned char> header;
    for (int block = 0; block < kMaxBlocks; ++block) {
        // Each block: a 4-byte CRC (skipped, not checked), the header size vint, then that many
        // header bytes starting with type and flags.
        if (!in.ignore(4)) break;  // the header's CRC-32
        int sizeLength = 0;
        const auto headerSize = ReadVint(in, sizeLength);
        if (!headerSize || *headerSize == 0 || *headerSize > kMaxHeaderSize) break;
        header.resize(static_cast<size_t>(*headerSize));
        if (!in.read(reinterpret_cast<char*>(header.data()), static_cast<std::streamsize>(header.size()))) break;
        Reader r(header.data(), header.size());
        const auto type = r.Vint();
        const auto flags = r.Vint();
        if (!type || !flags) break;
        uint64_t extraSize = 0;
        uint64_t dataSize = 0;
        if ((*flags & kHasExtraArea) != 0) {
            const auto size = r.Vint();
            if (!size) break;
            extraSize = *size;
        }
        if ((*flags & kHasDataArea) != 0) {
            const auto size = r.Vint();
            if (!size) break;
            dataSize = *size;
        }
        // Encrypted headers leave the rest unreadable, so the scan stops.
        if (*type == kEncryptionHeader) {
            found.headers = true;
            break;
        }
        if (*type == kEndHeader) break;
        // The extra area lies at the end of the header, so its size must fit within it.
        if (*type == kFileHeader && extraSize > 0 && extraSize <= header.size()) {
            const auto fileFlags = r.Vint();
            // The fixed file fields are stepped over in order to reach the name; the time and the
            // CRC take 4 bytes each only when their flag is set.
            const bool fields = fileFlags && r.Vint() /* unpacked size */ && r.Vint() /* attributes */ &&
                                r.Skip((*fileFlags & kFileHasTime) != 0 ? 4 : 0) &&
                                r.Skip((*fileFlags & kFileHasCrc) != 0 ? 4 : 0) && r.Vint() /* compression */ &&
                                r.Vint() /* host system */;
            const auto nameLength = fields ? r.Vint() : std::nullopt;
            const auto name = nameLength ? r.Text(*nameLength) : std::nullopt;
            // The name must end before the extra area, measured back from the header's end.
            const size_t extraStart = header.size() - static_cast<size_t>(extraSize);
            if (name && r.Position() <= extraStart &&
                HasEncryptionRecord(Reader(header.data() + extraStart, static_cast<size_t>(extraSize))))
                found.files.insert(*name);
        }
        // The data area follows the header, so seeking past it reaches the next block; a size
        // beyond INT64_MAX cannot be a stream offset.
        if (dataSize > static_cast<uint64_t>(INT64_MAX) ||
            !in.seekg(static_cast<std::streamoff>(dataSize), std::ios::cur))
            break;
    }
    return found;
}

}  // namespace vestrane::archiver
