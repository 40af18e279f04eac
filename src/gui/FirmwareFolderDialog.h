// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace vestrane {

class Session;

/// The firmware path prompt: shown modally at start-up when no folder was
/// given. Confirm hands the path to the session and runs detection; the close
/// box leaves the session's folder empty.
class FirmwareFolderDialog : public QDialog {
    Q_OBJECT
public:
    explicit FirmwareFolderDialog(Session& session);

    /// Confirm: an empty box is refused silently; otherwise one trailing
    /// backslash goes, the path goes to the session, detection runs and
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

    Session& m_session;
};

}  // namespace vestrane
