// SPDX-License-Identifier: GPL-3.0-or-later
// Any bytes as a registration file and as a localisable file: read or
// refused with a ResourceFormatError, never a crash, a hang or an expansion
// past the size the header allows.
#include "engine/Registration.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    try {
        const vestrane::AppRegistration registration = vestrane::ParseRegistration(bytes);
        if (registration.executable.isEmpty() || registration.uid == 0) std::abort();
        if (registration.ExecutableLine().isEmpty()) std::abort();
    } catch (const vestrane::ResourceFormatError& error) {
        if (error.Text().isEmpty()) std::abort();
    }
    // The same bytes as a localisable file, by a plain id and by one with a
    // NAME offset (which needs the signature resource).
    for (const quint32 id : {1u, 0x277D1002u}) {
        try {
            vestrane::ParseLocalisableInfo(bytes, id);
        } catch (const vestrane::ResourceFormatError& error) {
            if (error.Text().isEmpty()) std::abort();
        }
    }
    return 0;
}
