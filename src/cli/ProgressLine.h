// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "engine/Work.h"

#include <QString>
#include <QTextStream>

#include <chrono>

namespace vestrane::cli {

/// The one progress line a command shows on a terminal: redrawn in place
/// ("\r", the text, erase to the end of the line) at most a few times a
/// second, and erased before anything else is printed and at the end, so
/// nothing of it stays in the terminal's text. Shows nothing when disabled
/// (stderr is a file or a pipe).
class ProgressLine {
public:
    ProgressLine(QTextStream& err, bool enabled, int columns) : err_(err), enabled_(enabled), columns_(columns) {}
    ~ProgressLine() { Clear(); }
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    /// "calc 41% (4100 of 10000) \resource\apps\x.r01", cut to the width.
    void Show(const QString& title, const WorkStep& step);
    /// Erases the line if one is shown.
    void Clear();

    /// The text of one step as Show draws it, at most `columns - 1`
    /// characters (the last column would wrap on some terminals).
    static QString Text(const QString& title, const WorkStep& step, int columns);

private:
    QTextStream& err_;
    bool enabled_;
    int columns_;
    bool shown_ = false;
    std::chrono::steady_clock::time_point last_{};
};

}  // namespace vestrane::cli
