// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Process.h"

#include <QDeadlineTimer>
#include <QProcess>

namespace vestrane {
namespace {

// What is kept of a program's stderr: its last few kilobytes, where the
// reason for a failure usually stands.
constexpr qsizetype kKeptErrorBytes = 4096;

// Keeps the end of what a program writes to stderr, read as it comes, so a
// program that writes without end costs no more memory than the tail.
class ErrorTail {
public:
    explicit ErrorTail(QProcess& process) : process_(process) {}

    void Take() {
        tail_ += process_.readAllStandardError();
        if (tail_.size() > kKeptErrorBytes) {
            tail_.remove(0, tail_.size() - kKeptErrorBytes);
            cut_ = true;
        }
    }

    /// Waits up to `ms` for output or the end, then takes what came.
    void Wait(int ms) {
        // False on a timeout, at the end, or when the program closed its
        // stderr; then wait for the end instead of spinning.
        if (!process_.waitForReadyRead(ms) && process_.state() != QProcess::NotRunning) process_.waitForFinished(ms);
        Take();
    }

    bool Cut() const { return cut_; }

    QString Text() {
        Take();
        QByteArray tail = tail_;
        if (cut_) {
            // Start at a whole character.
            qsizetype start = 0;
            while (start < tail.size() && (static_cast<unsigned char>(tail[start]) & 0xC0u) == 0x80u) ++start;
            tail.remove(0, start);
        }
        QString text = QString::fromLocal8Bit(tail).trimmed();
        if (cut_) text.prepend(QStringLiteral("[cut: only the last %1 KB kept] ...").arg(kKeptErrorBytes / 1024));
        return text;
    }

private:
    QProcess& process_;
    QByteArray tail_;
    bool cut_ = false;
};

}  // namespace

ProcessResult RunAndWait(const QString& program, const QStringList& arguments, const QString& workingFolder,
                         const StopRequest& stop, std::chrono::milliseconds grace, Output output) {
    ProcessResult result;
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setWorkingDirectory(workingFolder);
    // Read along with stderr as it comes, so a full pipe never holds it up.
    if (output == Output::Discarded) process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardInputFile(QProcess::nullDevice());
    process.setReadChannel(QProcess::StandardError);
    process.start();
    if (!process.waitForStarted(-1)) {
        result.errorText = process.errorString();
        return result;
    }
    result.started = true;
    ErrorTail errors(process);
    // Short waits, so a stop is heard within a tenth of a second.
    while (process.state() != QProcess::NotRunning) {
        errors.Wait(100);
        if (!stop || process.state() == QProcess::NotRunning || !stop()) continue;
        result.stopped = true;
        process.terminate();
        QDeadlineTimer deadline(grace);
        while (process.state() != QProcess::NotRunning && !deadline.hasExpired()) errors.Wait(100);
        if (process.state() != QProcess::NotRunning) process.kill();
        break;
    }
    process.waitForFinished(-1);
    result.crashed = process.exitStatus() == QProcess::CrashExit;
    result.exitCode = process.exitCode();
    result.errorText = errors.Text();
    if (output == Output::Kept) result.output = process.readAllStandardOutput();
    result.errorTextCut = errors.Cut();
    if (result.crashed && result.errorText.isEmpty()) result.errorText = process.errorString();
    return result;
}

}  // namespace vestrane
