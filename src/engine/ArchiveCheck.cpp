// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/ArchiveCheck.h"

#include "archiver/ArchiveCheck.h"
#include "engine/Backup.h"
#include "platform/Error.h"
#include "platform/FileSystem.h"
#include "platform/FirmwareLookup.h"

#include <QFile>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vestrane {

std::optional<FileDigest> DigestFile(FileSystem& fs, const QString& path, std::error_code& error) {
    FileDigest digest;
    const bool read = fs.ReadFile(
        path,
        [&digest](QByteArrayView piece) {
            digest.crc = archiver::Crc32(digest.crc, piece.data(), static_cast<std::size_t>(piece.size()));
            digest.size += piece.size();
        },
        error);
    if (!read) return std::nullopt;
    return digest;
}

namespace {

// The read-back runs in a child process: a decoder that loops inside one
// call (libarchive 3.6 does on some damaged RAR archives) can only be
// stopped from outside, and Return and verify must never hang on an archive.
// The child watches its own progress and ends when it stands still; it hands
// its findings back through a pipe.

constexpr int kStallSeconds = 30;
constexpr int kStalledStatus = 90;

int StallSeconds() {
    // Tests shorten the wait; the archiver reads the same variable.
    if (const char* text = std::getenv("VESTRANE_RAR_STALL_SECONDS")) {
        const int seconds = std::atoi(text);
        if (seconds > 0) return seconds;
    }
    return kStallSeconds;
}

void Put(std::string& out, const void* data, std::size_t size) { out.append(static_cast<const char*>(data), size); }
void PutText(std::string& out, const std::string& text) {
    const auto size = static_cast<std::uint32_t>(text.size());
    Put(out, &size, sizeof size);
    out += text;
}

class Taker {
public:
    explicit Taker(const std::string& in) : in_(in) {}
    template <typename T>
    bool Take(T& value) {
        if (in_.size() - pos_ < sizeof value) return false;
        std::memcpy(&value, in_.data() + pos_, sizeof value);
        pos_ += sizeof value;
        return true;
    }
    bool TakeText(std::string& text) {
        std::uint32_t size = 0;
        if (!Take(size) || in_.size() - pos_ < size) return false;
        text.assign(in_, pos_, size);
        pos_ += size;
        return true;
    }
    bool AtEnd() const { return pos_ == in_.size(); }

private:
    const std::string& in_;
    std::size_t pos_ = 0;
};

std::string Encode(const archiver::CheckResult& checked) {
    std::string out;
    const auto code = static_cast<std::int32_t>(checked.code);
    const auto encrypted = static_cast<std::uint8_t>(checked.encrypted);
    Put(out, &code, sizeof code);
    Put(out, &encrypted, sizeof encrypted);
    const auto messages = static_cast<std::uint32_t>(checked.messages.size());
    Put(out, &messages, sizeof messages);
    for (const std::string& message : checked.messages) PutText(out, message);
    const auto files = static_cast<std::uint32_t>(checked.files.size());
    Put(out, &files, sizeof files);
    for (const archiver::CheckedEntry& entry : checked.files) {
        PutText(out, entry.name);
        Put(out, &entry.size, sizeof entry.size);
        Put(out, &entry.crc, sizeof entry.crc);
    }
    return out;
}

bool Decode(const std::string& in, archiver::CheckResult& checked) {
    Taker taker(in);
    std::int32_t code = 0;
    std::uint8_t encrypted = 0;
    std::uint32_t count = 0;
    if (!taker.Take(code) || !taker.Take(encrypted) || !taker.Take(count)) return false;
    checked.code = static_cast<archiver::ExitCode>(code);
    checked.encrypted = encrypted != 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::string message;
        if (!taker.TakeText(message)) return false;
        checked.messages.push_back(std::move(message));
    }
    if (!taker.Take(count)) return false;
    for (std::uint32_t i = 0; i < count; ++i) {
        archiver::CheckedEntry entry;
        if (!taker.TakeText(entry.name) || !taker.Take(entry.size) || !taker.Take(entry.crc)) return false;
        checked.files.push_back(std::move(entry));
    }
    return taker.AtEnd();
}

bool WriteAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return false;
        done += static_cast<std::size_t>(wrote);
    }
    return true;
}

[[noreturn]] void CheckInChild(const std::filesystem::path& path, int fd, int stallSeconds) {
    std::thread([stallSeconds] {
        unsigned long long last = archiver::ProgressCount();
        for (int still = 0; still < stallSeconds;) {
            std::this_thread::sleep_for(std::chrono::seconds(1));
            const unsigned long long now = archiver::ProgressCount();
            still = now == last ? still + 1 : 0;
            last = now;
        }
        ::_exit(kStalledStatus);
    }).detach();
    const archiver::CheckResult checked = archiver::CheckArchive(path);
    ::_exit(WriteAll(fd, Encode(checked)) ? 0 : 1);
}

/// CheckArchive in a child process; a failure of the child itself becomes
/// a Fatal message.
archiver::CheckResult CheckApart(const QString& archive) {
    const std::filesystem::path path(QFile::encodeName(archive).toStdString());
    archiver::CheckResult checked;
    const int stallSeconds = StallSeconds();
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        checked.Report(archiver::ExitCode::Fatal, archive.toStdString() + ": cannot start reading it back (" +
                                                      std::generic_category().message(errno) + ")");
        return checked;
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        CheckInChild(path, fds[1], stallSeconds);
    }
    ::close(fds[1]);
    if (child < 0) {
        ::close(fds[0]);
        checked.Report(archiver::ExitCode::Fatal, archive.toStdString() + ": cannot start reading it back (" +
                                                      std::generic_category().message(errno) + ")");
        return checked;
    }
    std::string bytes;
    std::array<char, 65536> buffer{};
    while (true) {
        const ssize_t got = ::read(fds[0], buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        bytes.append(buffer.data(), static_cast<std::size_t>(got));
    }
    ::close(fds[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0 && Decode(bytes, checked)) return checked;
    checked = {};
    std::string why;
    if (WIFEXITED(status) && WEXITSTATUS(status) == kStalledStatus)
        why = "no progress for " + std::to_string(stallSeconds) +
              " seconds, the archive keeps the decoder from moving on; stopped";
    else if (WIFSIGNALED(status))
        why = "reading it back ended by signal " + std::to_string(WTERMSIG(status));
    else
        why = "reading it back failed";
    checked.Report(archiver::ExitCode::Fatal, archive.toStdString() + ": " + why);
    return checked;
}

}  // namespace

ArchiveContents ReadBackArchive(const QString& archive) {
    ArchiveContents contents;
    const archiver::CheckResult checked = CheckApart(archive);
    QStringList problems;
    for (const std::string& message : checked.messages) problems.append(QString::fromStdString(message));
    contents.error = problems.join(QStringLiteral("; "));
    if (!checked.Succeeded() && contents.error.isEmpty())
        contents.error = archive + QStringLiteral(": cannot be read back");
    contents.encrypted = checked.encrypted;
    for (const archiver::CheckedEntry& entry : checked.files) {
        const QString name = QString::fromStdString(entry.name);
        contents.files.insert(name, {entry.size, entry.crc});
        contents.order.append(name);
    }
    return contents;
}

QStringList DifferingFiles(const ArchiveContents& contents, const QHash<QString, FileDigest>& expected) {
    QStringList differing;
    for (auto it = expected.begin(); it != expected.end(); ++it) {
        const auto found = contents.files.constFind(it.key());
        if (found == contents.files.constEnd() || *found != it.value()) differing.append(it.key());
    }
    std::sort(differing.begin(), differing.end());
    return differing;
}

bool VerifyResult::AllUpToDate() const {
    return end.Completed() && std::all_of(archives.begin(), archives.end(), [](const ArchiveVerdict& verdict) {
               return verdict.status == ArchiveVerdict::Status::UpToDate;
           });
}

VerifyResult VerifyArchives(const ProgramFolder& program, FirmwareLookup& lookup, const QString& firmware,
                            const Selection& selection, const Work& work) {
    VerifyResult result;
    std::vector<std::pair<QString, QStringList>> applications;
    try {
        ListAssembler assembler(program, lookup, firmware);
        std::vector<ListEntry> unused;
        assembler.CollectCheckedApps(
            selection, ListTarget::Staging, unused,
            [&](const QString& name, const QStringList& lines) { applications.emplace_back(name, lines); });
    } catch (const Error& error) {
        result.end.error = error.Message();
        return result;
    }
    const QString root = FirmwareLookup::RootPath(firmware);
    const auto total = static_cast<qint64>(applications.size());
    qint64 done = 0;
    for (const auto& [name, lines] : applications) {
        if (work.CancelRequested()) {
            result.end.cancelled = true;
            break;
        }
        work.Report(name, done++, total);
        ArchiveVerdict verdict;
        verdict.name = name;
        verdict.archive = ArchivePath(program, name);
        std::error_code error;
        const EntryType archiveType = lookup.Fs().Stat(verdict.archive, error).type;
        if (error) {
            result.end.error = FailureText(verdict.archive, error);
            return result;
        }
        if (archiveType != EntryType::File) {
            verdict.status = ArchiveVerdict::Status::Missing;
            result.archives.push_back(std::move(verdict));
            continue;
        }
        // The files as Backup would stage them now: under their names on disk.
        QHash<QString, FileDigest> expected;
        for (const QString& line : lines) {
            const auto resolved = lookup.Resolve(firmware, line);
            if (resolved && resolved->Failed()) {
                result.end.error = resolved->FailureText();
                return result;
            }
            if (!resolved || resolved->type != EntryType::File) continue;
            const QString entry = resolved->path.mid(root.size() + 1);
            if (expected.contains(entry)) continue;
            const auto digest = DigestFile(lookup.Fs(), resolved->path, error);
            if (!digest) {
                result.end.error = FailureText(resolved->path, error);
                return result;
            }
            expected.insert(entry, *digest);
        }
        const ArchiveContents contents = ReadBackArchive(verdict.archive);
        if (!contents.Readable()) {
            verdict.status = ArchiveVerdict::Status::Unreadable;
            verdict.error = contents.error;
        } else {
            verdict.differing = DifferingFiles(contents, expected);
            // Archived files that the firmware no longer holds differ too.
            for (auto it = contents.files.begin(); it != contents.files.end(); ++it)
                if (!expected.contains(it.key())) verdict.differing.append(it.key());
            std::sort(verdict.differing.begin(), verdict.differing.end());
            if (!verdict.differing.isEmpty()) verdict.status = ArchiveVerdict::Status::Differs;
        }
        result.archives.push_back(std::move(verdict));
    }
    work.Report(QString(), done, total);
    return result;
}

}  // namespace vestrane
