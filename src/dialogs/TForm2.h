// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace vestrane {

class Forms;

/// The firmware path prompt: shown modally by the main window's first show
/// when no folder was given. Confirm hands the path to the main window and
/// runs detection; the close box leaves the main window's path empty.
class TForm2 : public QDialog {
    Q_OBJECT
public:
    explicit TForm2(Forms& forms);

    /// Creation: the language files into the main window's language box, the
    /// stored firmware path into Edit1 and the stored language chosen, then
    /// Label1 and the folder chooser's title in that language.
    void FormCreate();

    /// Confirm: an empty box is refused silently; otherwise one trailing
    /// backslash goes, the path goes to the main window, detection runs and
    /// the prompt closes.
    void Button1Click();
    /// Browse: the chooser's folder into Edit1 (empty after a cancel).
    void Button2Click();

    QLabel* Label1;
    QLineEdit* Edit1;
    QPushButton* Button2;
    QPushButton* Button1;

private:
    void SetDesignTexts();

    Forms& forms_;
};

}  // namespace vestrane
