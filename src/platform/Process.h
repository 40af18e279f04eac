// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>

namespace vestrane {

struct ProcessResult {
    bool started = false;  ///< false: the program could not be started at all
    int exitCode = -1;     ///< meaningful when started and not crashed
    bool crashed = false;
    bool stopped = false;       ///< ended because the caller asked it to stop
    QString errorText;          ///< why it did not start, or the end of what it wrote to stderr
    bool errorTextCut = false;  ///< stderr was longer than what is kept; `errorText` says so
    QByteArray output;          ///< all it wrote to stdout, when asked for

    bool Succeeded() const { return started && !crashed && !stopped && exitCode == 0; }
};

/// Asked a few times a second while the program runs; true stops it.
using StopRequest = std::function<bool()>;

/// How long a program asked to stop may take before it is killed.
inline constexpr std::chrono::milliseconds kStopGrace{3000};

/// What becomes of a program's stdout.
enum class Output { Discarded, Kept };

/// Starts `program` with an argument list (never through a shell, so every
/// argument stays one argument whatever it holds), in `workingFolder`,
/// without a window, and waits for it without a time limit. Of its stderr only
/// the last 4 KB are kept, marked as cut when there was more.
///
/// Once `stop` says so, the program is asked to end (SIGTERM, so it can
/// remove what it was writing) and killed when it has not ended within
/// `grace`; the result is then `stopped`. With Output::Kept, all it writes
/// to stdout is in `output`. Safe to call from any thread.
ProcessResult RunAndWait(const QString& program, const QStringList& arguments, const QString& workingFolder,
                         const StopRequest& stop = {}, std::chrono::milliseconds grace = kStopGrace,
                         Output output = Output::Discarded);

}  // namespace vestrane
