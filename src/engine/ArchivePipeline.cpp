// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/ArchivePipeline.h"

#include "engine/ArchiveNames.h"
#include "platform/ProgramFolder.h"

namespace vestrane {

// Returns empty for a name starting with "/" or for any ".." part. Otherwise backslashes become
// "/", and empty and "." parts are dropped. For example "a\.\b//c" becomes "a/./b//c", splits to
// a, ., b, c, and comes back as "a/b/c".
QString CleanEntryName(const QString& name) {
    if (name.startsWith(u'/')) return {};
    QStringList parts;
    for (const QString& part : QString(name).replace(u'\\', u'/').split(u'/', Qt::SkipEmptyParts)) {
        if (part == QStringLiteral(".")) continue;
        if (part == QStringLiteral("..")) return {};
        parts.append(part);
    }
    return parts.join(u'/');
}

// Walks the parts between slashes in place instead of splitting. It rejects a leading or trailing
// "/", any backslash, an empty part (as in "a//b"), "." and "..". The empty name passes, just as
// CleanEntryName gives it back empty.
bool IsCleanEntryName(const QString& name) {
    if (name.startsWith(u'/') || name.endsWith(u'/') || name.contains(u'\\')) return false;
    qsizetype start = 0;
    // "<=" lets the part after the last slash be checked. For "a/b" the parts are "a" then "b";
    // then start is 4, past the size of 3, and the loop ends.
    while (start <= name.size()) {
        qsizetype end = name.indexOf(u'/', start);
        if (end < 0) end = name.size();
        const QStringView part = QStringView(name).sliced(start, end - start);
        if ((part.isEmpty() && !name.isEmpty()) || part == u"." || part == u"..") return false;
        start = end + 1;
    }
    return true;
}

// "/a/b" gives "/a". Both "/a" (slash at 0) and "a" (no slash, -1) give "/".
QString ParentOf(const QString& path) {
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

// The working folder is the program folder, so relative archive arguments such as "back/NAME.rsis"
// resolve there. The lambda is polled for a cancel, and kStopGrace is handed on with it.
ProcessResult RunArchiver(const ArchiveSetup& setup, const QStringList& arguments, const Work& work, Output output) {
    return RunAndWait(
        setup.archiver, arguments, setup.program.Path(), [&work] { return work.CancelRequested(); }, kStopGrace,
        output);
}

ArchiveOutcome OutcomeOf(const ArchiveSetup& setup, const QString& name, const ProcessResult& run,
                         ArchiveOutcome::Status success) {
    ArchiveOutcome outcome{name, ArchivePath(setup.program, name), success, {}};
    // A stop is checked before failure, so a stopped run counts as Stopped even if it also failed.
    if (run.stopped) {
        outcome.status = ArchiveOutcome::Status::Stopped;
    } else if (!run.Succeeded()) {
        outcome.status = ArchiveOutcome::Status::ArchiverFailed;
        // The detail says, in order of checks, why the archiver failed: it never started, it
        // crashed, or it exited with a status, plus any error text.
        if (!run.started)
            outcome.detail = setup.archiver + QStringLiteral(": ") + run.errorText;
        else if (run.crashed)
            outcome.detail = setup.archiver + QStringLiteral(" crashed");
        else
            outcome.detail = QStringLiteral("exit status %1").arg(run.exitCode) +
                             (run.errorText.isEmpty() ? QString() : QStringLiteral(": ") + run.errorText);
    }
    return outcome;
}

// Also marks the run cancelled when any finished archive was stopped, even if no cancel is pending
// now.
void FinishRun(ArchiveRunResult& result, const Work& work, qint64 total) {
    // A cancel may come after the last archive was started: heard all the same.
    if (work.CancelRequested() ||
        std::any_of(result.archives.begin(), result.archives.end(),
                    [](const ArchiveOutcome& outcome) { return outcome.status == ArchiveOutcome::Status::Stopped; }))
        result.end.cancelled = true;
    // Reports total of total only when the run completed, so progress ends full only then.
    if (result.end.Completed()) work.Report(QString(), total, total);
}

}  // namespace vestrane
