// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QTemporaryDir>

#include <functional>

namespace vestrane::test {

/// Runs `check` as an ordinary user, so that file permissions apply: when
/// the tests run as root (whom permissions do not stop) it runs in a child
/// process that has dropped to the user "nobody"; otherwise in place.
/// Returns what `check` returned (0 for success), or 100 and more when the
/// child could not run. Anything `check` needs must be readable by others
/// (see SharedProgramFolder); its working folder is "/".
int AsOrdinaryUser(const std::function<int()>& check);

/// A copy of the built program folder `programFolder` (vestrane-rar and the
/// data folders SISDel and lang) in a fresh folder under the system's
/// temporary folder that every user may enter and read: checks run as an
/// ordinary user reach what they run and read wherever the build lies (a
/// clone in a mode-700 home folder, say). Removed afterwards.
class SharedProgramFolder {
public:
    explicit SharedProgramFolder(const QString& programFolder);
    const QString& Path() const { return path_; }

private:
    QTemporaryDir dir_;
    QString path_;
};

}  // namespace vestrane::test
