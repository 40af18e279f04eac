// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace vestrane {

class Windows;

/// The firmware path prompt: shown modally by the main window's first show
/// when no folder was given. Confirm hands the path to the main window and
/// runs detection; the close box leaves the main window's path empty.
class FirmwareFolderDialog : public QDialog {
    Q_OBJECT
public:
    explicit FirmwareFolderDialog(Windows& windows);

    /// Creation: the language files into the main window's language box, the
    /// stored firmware path into firmwareEdit and the stored language chosen, then
    /// promptLabel and the folder chooser's title in that language.
    void startUp();

    /// Confirm: an empty box is refused silently; otherwise one trailing
    /// backslash goes, the path goes to the main window, detection runs and
    /// the prompt closes.
    void confirm();
    /// Browse: the chooser's folder into firmwareEdit (empty after a cancel).
    void browse();

    QLabel* promptLabel;
    QLineEdit* firmwareEdit;
    QPushButton* browseButton;
    QPushButton* okButton;

private:
    void setDesignTexts();

    Windows& m_windows;
};

}  // namespace vestrane
