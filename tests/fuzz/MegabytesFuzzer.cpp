// SPDX-License-Identifier: GPL-3.0-or-later
// Any byte count and any decimal point: the text has three decimals and
// either four significant digits in plain form (below 10,000 MB) or in
// exponent form, and reads back to within rounding of the true figure.
#include "engine/Removal.h"

#include <QRegularExpression>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < sizeof(qint64)) return 0;
    qint64 bytes = 0;
    std::memcpy(&bytes, data, sizeof bytes);
    // The decimal point is one character, as a locale gives it.
    const bool comma = size > sizeof bytes && (data[sizeof bytes] & 1) != 0;
    const QString point = comma ? QStringLiteral(",") : QStringLiteral(".");

    const QString text = vestrane::FormatMegabytes(bytes, point);
    static const QRegularExpression plain(QStringLiteral("^(\\d+)[.,](\\d{3})$"));
    static const QRegularExpression exponent(QStringLiteral("^[1-9][.,]\\d{3}E\\+(\\d{2,})$"));
    const bool isPlain = plain.match(text).hasMatch();
    const bool isExponent = exponent.match(text).hasMatch();
    if (!isPlain && !isExponent) std::abort();
    if (!text.contains(point)) std::abort();

    QString number = text;
    number.replace(point, QStringLiteral("."));
    const double shown = number.toDouble();
    const double megabytes = bytes <= 0 ? 0.0 : static_cast<double>(bytes) / 1024.0 / 1024.0;
    if (isPlain && megabytes >= 10000.0 && shown >= 10000.0) std::abort();
    if (isExponent && shown < 10000.0) std::abort();
    // Four significant digits: off by at most half a unit of the fourth
    // digit, or half a thousandth where the three decimals show more.
    const double allowed = std::max(megabytes * 5e-4, 5e-4) * (1 + 1e-9);
    if (std::fabs(shown - megabytes) > allowed) std::abort();
    return 0;
}
