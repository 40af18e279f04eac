// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QStringList>
#include <QWidget>

class QListWidget;

namespace vestrane {

class Forms;

/// My applications: one checkable item per user list in "MyApp". The ticks
/// last while the program runs, also while the window is hidden.
class TForm3 : public QWidget {
    Q_OBJECT
public:
    explicit TForm3(Forms& forms);

    void FormCreate();
    /// Each show: beside the main window's right edge, level with its top.
    void FormShow();

    /// Appends every user list in "MyApp" not listed yet, unticked; items
    /// already there keep their place and their ticks.
    void LoadMyApp();

    /// The names of the ticked items, in item order.
    QStringList CheckedLists() const;

    QListWidget* CheckListBox1;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void SetDesignTexts();

    Forms& forms_;
};

}  // namespace vestrane
