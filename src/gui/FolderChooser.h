// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

class QWidget;

namespace vestrane {

/// The platform's folder chooser: folders only, one instruction line as its
/// title. Tests give the next folder instead of a modal dialog.
class FolderChooser {
public:
    /// The chosen folder, or empty when the user cancelled.
    static QString Choose(QWidget* owner, const QString& title);

    /// Tests: the next Choose returns `folder` (empty: as if cancelled)
    /// without showing anything.
    static void SetNextDirectory(const QString& folder);
    /// Tests: how many times Choose was asked.
    static int TimesAsked();
};

}  // namespace vestrane
