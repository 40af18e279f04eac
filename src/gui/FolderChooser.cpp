// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/FolderChooser.h"

#include <QDir>
#include <QFileDialog>

#include <optional>

namespace vestrane {
namespace {

// A function-local static holding at most one pending folder, used up by the next Choose.
std::optional<QString>& NextDirectory() {
    static std::optional<QString> next;
    return next;
}

// Counts every Choose call, including calls answered by the pending folder.
int& Asked() {
    static int asked = 0;
    return asked;
}

}  // namespace

QString FolderChooser::Choose(QWidget* owner, const QString& title) {
    ++Asked();
    if (std::optional<QString>& next = NextDirectory(); next) {
        const QString folder = *next;
        // Resetting here means a set folder answers exactly one Choose.
        next.reset();
        return folder;
    }
    const QString folder = QFileDialog::getExistingDirectory(owner, title, QString(), QFileDialog::ShowDirsOnly);
    // A cancelled dialog stays empty; otherwise separators become native, e.g. "C:/fw" becomes
    // "C:\fw" on Windows.
    return folder.isEmpty() ? QString() : QDir::toNativeSeparators(folder);
}

void FolderChooser::SetNextDirectory(const QString& folder) { NextDirectory() = folder; }
int FolderChooser::TimesAsked() { return Asked(); }

}  // namespace vestrane
