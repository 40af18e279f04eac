// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/ProgressLine.h"

#include <algorithm>

namespace vestrane::cli {

QString ProgressLine::Text(const QString& title, const WorkStep& step, int columns) {
    QString text = title;
    if (step.total > 0) {
        const qint64 percent = step.done * 100 / step.total;
        text += QStringLiteral(" %1% (%2 of %3)").arg(percent).arg(step.done).arg(step.total);
    }
    const qsizetype room = std::max(columns - 1, 1) - text.size() - 1;
    if (!step.what.isEmpty() && room > 3) {
        // The end of a path says more than its start, which the user typed.
        text += u' ' + (step.what.size() <= room ? step.what : QStringLiteral("...") + step.what.right(room - 3));
    }
    return text.left(std::max(columns - 1, 1));
}

void ProgressLine::Show(const QString& title, const WorkStep& step) {
    if (!enabled_) return;
    // A terminal redrawn thousands of times a second slows the work down
    // and shows nothing more.
    const auto now = std::chrono::steady_clock::now();
    if (shown_ && now - last_ < std::chrono::milliseconds(100)) return;
    last_ = now;
    err_ << u'\r' << Text(title, step, columns_) << QStringLiteral("\x1b[K");
    err_.flush();
    shown_ = true;
}

void ProgressLine::Clear() {
    if (!shown_) return;
    err_ << QStringLiteral("\r\x1b[K");
    err_.flush();
    shown_ = false;
}

}  // namespace vestrane::cli
