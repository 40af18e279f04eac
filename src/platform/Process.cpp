#include "platform/Process.h"

#include <QProcess>

namespace vestrane {

ProcessResult RunAndWait(const QString& program, const QStringList& arguments, const QString& workingFolder,
                         const StopRequest& stop, std::chrono::milliseconds grace) {
    ProcessResult result;
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setWorkingDirectory(workingFolder);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardInputFile(QProcess::nullDevice());
    process.start();
    if (!process.waitForStarted(-1)) {
        result.errorText = process.errorString();
        return result;
    }
    result.started = true;
    if (!stop) {
        process.waitForFinished(-1);
    } else {
        // Short waits, so a stop is heard within a tenth of a second.
        while (!process.waitForFinished(100)) {
            if (process.state() == QProcess::NotRunning) break;
            if (!stop()) continue;
            result.stopped = true;
            process.terminate();
            if (!process.waitForFinished(static_cast<int>(grace.count()))) {
                process.kill();
                process.waitForFinished(-1);
            }
            break;
        }
    }
    result.crashed = process.exitStatus() == QProcess::CrashExit;
    result.exitCode = process.exitCode();
    result.errorText = QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
    if (result.crashed && result.errorText.isEmpty()) result.errorText = process.errorString();
    return result;
}

}  // namespace vestrane
