// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/OrdinaryUser.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace vestrane::test {

// As root the check runs in a forked child, so the lowered identity stays in the child and the
// test process keeps root. Otherwise the check runs right here and its return value passes
// straight through.
int AsOrdinaryUser(const std::function<int()>& check) {
    if (::geteuid() != 0) return check();
    const pid_t child = ::fork();
    if (child == 0) {
        constexpr uid_t kNobody = 65534;
        // The groups and the group ID are dropped before the user ID, because once setuid gives up
        // root the process can no longer change its groups. If any of the three calls fails, the
        // child exits with 100.
        if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(100);
        // The tests' own working folder may be one the user cannot enter.
        if (::chdir("/") != 0) ::_exit(100);
        ::_exit(check());
    }
    int status = 0;
    // A failed fork, a failed wait, or a child ended by a signal all give 101. Callers can
    // therefore treat every value from 100 up as "could not run".
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return 101;
    return WEXITSTATUS(status);
}

namespace {

void OpenToAll(const QString& path, mode_t mode) {
    if (::chmod(QFile::encodeName(path).constData(), mode) != 0)
        ADD_FAILURE() << "cannot open " << path.toStdString() << " to other users";
}

// Copies `source` (a file or a folder tree) to `target`, readable by all;
// files keep whether they may be run.
void CopyOpen(const QString& source, const QString& target) {
    const QFileInfo info(source);
    // Each folder is made and opened to all before its entries are copied into it. The Hidden
    // filter makes dot files part of the copy too.
    if (info.isDir()) {
        QDir().mkpath(target);
        OpenToAll(target, 0755);
        QDirIterator it(source, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        while (it.hasNext()) {
            const QString child = it.next();
            CopyOpen(child, target + u'/' + it.fileName());
        }
        return;
    }
    if (!QFile::copy(source, target)) ADD_FAILURE() << "cannot copy " << source.toStdString();
    OpenToAll(target, info.isExecutable() ? 0755 : 0644);
}

}  // namespace

SharedProgramFolder::SharedProgramFolder(const QString& programFolder)
    : dir_(QDir::tempPath() + QStringLiteral("/vestrane-program-XXXXXX")), path_(QDir::cleanPath(dir_.path())) {
    if (!dir_.isValid()) ADD_FAILURE() << "cannot make a temporary folder";
    // QTemporaryDir makes the folder private to its owner, so it is opened before anything goes
    // in. Without this, the open copies inside could not be reached.
    OpenToAll(path_, 0755);
    for (const QString& name : {QStringLiteral("vestrane-rar"), QStringLiteral("SISDel"), QStringLiteral("lang")})
        CopyOpen(programFolder + u'/' + name, path_ + u'/' + name);
}

}  // namespace vestrane::test
