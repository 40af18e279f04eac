// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

namespace vestrane {

class Forms;

/// List creation: names a new user list and the folder to scan; Create
/// writes the list (and, when asked, its language list) and the window
/// stays open for the next one.
class TForm5 : public QDialog {
    Q_OBJECT
public:
    explicit TForm5(Forms& forms);

    /// Create.
    void Button1Click();
    /// Browse: the chooser's folder into FolderFind (empty after a cancel).
    void Button2Click();

    QLabel* Label1;
    QLineEdit* Edit1;
    QPushButton* Button1;
    QLabel* Label2;
    QLineEdit* FolderFind;
    QPushButton* Button2;
    QFrame* Bevel1;
    QCheckBox* CheckBox1;

private:
    void SetDesignTexts();

    Forms& forms_;
};

}  // namespace vestrane
