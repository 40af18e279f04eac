// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Plain POSIX, no Qt: vestrane-rar uses it too.

#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace vestrane {

/// Writes all `size` bytes to `fd`, going on after a short write or an
/// interrupted call; false with errno set on failure.
inline bool WriteAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

}  // namespace vestrane
