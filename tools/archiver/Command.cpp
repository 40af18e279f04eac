// SPDX-License-Identifier: GPL-3.0-or-later
#include "Command.h"

#include <atomic>
#include <climits>
#include <cstdlib>
#include <utility>

namespace vestrane::archiver {

namespace {

// Ranks codes by seriousness for Report, apart from their exit values: Fatal (exit 2) outranks
// NoFiles (exit 10), and Stopped ranks above all.
int Severity(ExitCode code) {
    switch (code) {
        case ExitCode::Success: return 0;
        case ExitCode::Warning: return 1;
        case ExitCode::NoFiles: return 2;
        case ExitCode::Fatal: return 3;
        case ExitCode::Usage: return 4;
        case ExitCode::Stopped: return 5;
    }
    // A value outside the enumerators ranks as Usage.
    return 4;
}

// One counter for the whole process; relaxed order is enough because the watchdog only compares
// counts over time.
std::atomic<unsigned long long> progress{0};

}  // namespace

void Result::Report(ExitCode severity, std::string message) {
    // The code only rises: Warning then Fatal gives Fatal, and a later Warning leaves it Fatal;
    // the message is kept in every case.
    if (Severity(severity) > Severity(code)) code = severity;
    messages.push_back(std::move(message));
}

ScopedUtf8Locale::ScopedUtf8Locale() {
    // The first name newlocale accepts wins; when none does, the thread keeps its locale and the
    // destructor does nothing.
    for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8"}) {
        locale_ = ::newlocale(LC_CTYPE_MASK, name, nullptr);
        if (locale_ != nullptr) break;
    }
    if (locale_ != nullptr) previous_ = ::uselocale(locale_);
}

ScopedUtf8Locale::~ScopedUtf8Locale() {
    if (locale_ == nullptr) return;
    ::uselocale(previous_);
    ::freelocale(locale_);
}

void NoteProgress() { progress.fetch_add(1, std::memory_order_relaxed); }
unsigned long long ProgressCount() { return progress.load(std::memory_order_relaxed); }

std::uint64_t UnpackLimit(std::uint64_t archiveSize) {
    constexpr std::uint64_t kRatio = 200;
    std::uint64_t floor = std::uint64_t{1} << 30;
    if (const char* text = std::getenv("VESTRANE_RAR_UNPACK_FLOOR")) {
        char* end = nullptr;
        const unsigned long long value = std::strtoull(text, &end, 10);
        // The variable counts only when the whole text parses as a number; otherwise the 1 GiB
        // floor stays.
        if (end != text && *end == '\0') floor = value;
    }
    // Both steps saturate at UINT64_MAX instead of wrapping: a 10,000,000-byte archive gives
    // 2,000,000,000 plus the floor.
    const std::uint64_t scaled = archiveSize > UINT64_MAX / kRatio ? UINT64_MAX : archiveSize * kRatio;
    return scaled > UINT64_MAX - floor ? UINT64_MAX : scaled + floor;
}

std::string UnpackLimitText(const std::string& archive, std::uint64_t limit) {
    return archive + ": the archive unpacks to more than " + std::to_string(limit) +
           " bytes (200 times its size and 1 GiB more); stopped there";
}

}  // namespace vestrane::archiver
