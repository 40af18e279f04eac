// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

namespace vestrane {

class Session;

/// List creation: names a new user list and the folder to scan; Create
/// writes the list (and, when asked, its language list) and the window
/// stays open for the next one.
class CreateListDialog : public QDialog {
    Q_OBJECT
public:
    /// `mainWindow`: the window it is shown over.
    CreateListDialog(Session& session, QWidget* mainWindow);

    /// Create.
    void createList();
    /// Browse: the chooser's folder into folderEdit (empty after a cancel).
    void browse();

    QLabel* nameLabel;
    QLineEdit* nameEdit;
    QPushButton* createButton;
    QLabel* folderLabel;
    QLineEdit* folderEdit;
    QPushButton* browseButton;
    QFrame* languagePackSeparator;
    QCheckBox* languagePackCheckBox;

    /// The texts in the current language; run on each language change.
    void retranslateUi();

protected:
    void changeEvent(QEvent* event) override;

private:
    void setDesignTexts();

    Session& m_session;
};

}  // namespace vestrane
