// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/EngineRunner.h"
#include "engine/Assembly.h"
#include "engine/Backup.h"
#include "engine/HeldTexts.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <array>
#include <atomic>
#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QSplitter;
class QThread;
class QToolButton;

namespace vestrane {

class Forms;
struct ApplicationSizes;

/// The main window: the firmware folder, the 52 catalogue boxes, the
/// commands and the buttons that open the other windows. Controls keep
/// their designer names, as members and as object names.
class TForm1 : public QWidget {
    Q_OBJECT
public:
    explicit TForm1(Forms& forms);
    ~TForm1() override;

    /// First show: the firmware folder from the second argument (one trailing
    /// backslash, then one trailing "/" removed) and detection, or the prompt
    /// when there is none.
    void FormShow(const QStringList& arguments);

    /// Detection on the folder in Edit1: ticks the boxes of the applications
    /// present and unticks the rest, then has their sizes measured in the
    /// background for their hints. Throws Error when a list file cannot be
    /// read (the boxes probed before keep their new state).
    void CheckApps();

    /// The folder chooser with the held title; empty when cancelled.
    QString OpenFolderDlg();

    /// Ticks or unticks all 52 application boxes.
    void SetAllAppChecks(bool ticked);

    /// The application box numbered `box` (CheckBox<box>); nullptr for the
    /// option boxes 10 and 29, the missing 48 and anything out of range.
    QCheckBox* AppBox(int box) const;

    /// The ticks of the 52 boxes and of My applications, as plain data.
    Selection CurrentSelection() const;

    /// The list state indicator from the deletion list: red "empty" or
    /// green "ready".
    void ShowListState();

    /// The firmware folder as the second argument gives it: one trailing
    /// backslash removed, then one trailing "/".
    static QString FirmwareFromArgument(QString argument);

    /// Lists the language files in ComboBox1 (see Translation.h).
    void LoadLangInFolder();
    /// The language pass over every window and the held texts.
    void Lang();

    // Handlers, named after control and event.
    void ComboBox1Change();
    void SpeedButton5Click();  ///< Add
    void SpeedButton3Click();  ///< Clear
    void Button2Click();       ///< Calculate
    void SpeedButton4Click();  ///< Delete
    void Button4Click();       ///< Backup
    void Button1Click();       ///< Return
    void Button3Click();
    void CheckBox29Click();
    void BitBtn1Click();
    void BitBtn2Click();
    void BitBtn3Click();
    void BitBtn4Click();

    // Bottom bar.
    QFrame* Panel1;
    QToolButton* SpeedButton5;
    QLabel* Label1;
    QLineEdit* Edit1;
    QPushButton* Button3;
    QToolButton* SpeedButton4;
    QLabel* Label5;

    // The row of panels and the splitter between them.
    QSplitter* PanelSplitter;
    QFrame* Panel2;
    QFrame* Panel3;
    QFrame* Panel4;
    QFrame* Panel5;
    QFrame* Panel7;
    QFrame* Panel8;

    // Panel7.
    QCheckBox* CheckBox29;
    QLabel* Label6;
    QPushButton* Button2;
    QLabel* Label4;
    QLabel* Label9;
    QLabel* Label7;
    QPushButton* Button4;
    QPushButton* Button1;
    QCheckBox* CheckBox10;
    QLabel* Label8;
    QComboBox* ComboBox1;

    // Panel8.
    QPushButton* BitBtn2;
    QPushButton* BitBtn3;
    QLabel* Label3;
    QLabel* Label2;
    QToolButton* SpeedButton3;
    QPushButton* BitBtn4;
    QPushButton* BitBtn1;

    /// The message texts and list state words (English until a language is
    /// chosen).
    HeldTexts texts;
    /// The folder chooser's instruction line, held for the program's life.
    QString folderChooserTitle = QStringLiteral("Specify the directory with the unpacked firmware");

    EngineRunner& Runner() { return runner_; }
    Forms& AllForms() { return forms_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void BuildBottomBar();
    void BuildCatalogueColumns();
    void BuildPanel7();
    void BuildPanel8();
    void SetDesignTexts();
    void ApplyColours();
    /// The boxes for archives that failed or were missing, then "Done", or
    /// after a stop what was finished before it.
    void ReportArchives(const ArchiveRunResult& result);
    /// The held text, how many places of the firmware could not be looked
    /// at, and the first few of them with their reasons.
    QString UnreadableMessage(const QStringList& unreadable) const;
    /// Closing: deletes "temp" in the program folder and ends the program.
    void FormClose();

    /// Measures what each of `present` frees in the background; the result
    /// goes into the boxes' hints. Cancels a measurement still running.
    void StartSizeHints(const std::vector<int>& present);
    /// Cancels any measurement and puts the plain hints back.
    void StopSizeHints();
    /// The same, and no later command measures again: the folder changed.
    void ForgetSizeHints();
    void ShowSizeHints(quint64 generation, const ApplicationSizes& sizes);

    struct SizeWorker {
        std::unique_ptr<QThread> thread;
        std::unique_ptr<std::atomic<bool>> cancel;
    };
    std::vector<SizeWorker> sizeWorkers_;
    std::vector<int> measuredBoxes_;  ///< what detection found present, measured again after Delete and Return
    quint64 sizesGeneration_ = 0;

    Forms& forms_;
    EngineRunner runner_;
    std::array<QCheckBox*, 56> appBoxes_{};
};

}  // namespace vestrane
