#pragma once

#include <QString>
#include <QStringList>

namespace vestrane {

struct ProcessResult {
    bool started = false;  ///< false: the program could not be started at all
    int exitCode = -1;     ///< meaningful when started and not crashed
    bool crashed = false;
    QString errorText;     ///< why it did not start, or what it wrote to stderr

    bool Succeeded() const { return started && !crashed && exitCode == 0; }
};

/// Starts `program` with an argument list (never through a shell, so every
/// argument stays one argument whatever it holds), in `workingFolder`,
/// without a window, and waits for it without a time limit.
ProcessResult RunAndWait(const QString& program, const QStringList& arguments, const QString& workingFolder);

}  // namespace vestrane
