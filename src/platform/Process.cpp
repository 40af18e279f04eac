#include "platform/Process.h"

#include <QProcess>

namespace vestrane {

ProcessResult RunAndWait(const QString& program, const QStringList& arguments, const QString& workingFolder) {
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
    process.waitForFinished(-1);
    result.crashed = process.exitStatus() == QProcess::CrashExit;
    result.exitCode = process.exitCode();
    result.errorText = QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
    if (result.crashed && result.errorText.isEmpty()) result.errorText = process.errorString();
    return result;
}

}  // namespace vestrane
