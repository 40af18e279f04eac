// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "engine/Assembly.h"
#include "engine/Backup.h"
#include "engine/HeldTexts.h"
#include "gui/EngineRunner.h"

#include <QKeySequence>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <array>
#include <memory>
#include <utility>
#include <vector>

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QSplitter;
class QToolButton;

namespace vestrane {

class Session;
struct ApplicationSizes;

/// The main window: the firmware folder, the 52 catalogue boxes, the
/// commands and the buttons that open the other windows. Controls are named
/// by their role, as members and as object names; the names the stored files
/// use for them live in the language table and in Settings.
class MainWindow : public QWidget {
    Q_OBJECT
public:
    explicit MainWindow(Session& session);
    ~MainWindow() override;

    /// Detection on the firmware folder: ticks the boxes of the applications
    /// present and unticks the rest, then has their sizes measured in the
    /// background for their hints. Throws Error when a list file cannot be
    /// read (the boxes probed before keep their new state). The places that
    /// could not be looked at are reported over this window.
    void detectApplications();

    /// Ticks or unticks all 52 application boxes.
    void setAllApplicationsTicked(bool ticked);

    /// The application box numbered `box` in the catalogue; nullptr for the
    /// option boxes 10 and 29, the missing 48 and anything out of range.
    QCheckBox* applicationBox(int box) const;

    /// The ticks of the 52 boxes and of My applications, as plain data.
    Selection currentSelection() const;

    /// The list state indicator from the deletion list: red "empty" or
    /// green "ready".
    void showListState();

    /// The firmware folder as the second argument gives it: one trailing
    /// backslash removed, then one trailing "/".
    static QString firmwareFromArgument(QString argument);

    // Handlers, named after what they do.
    void addTicked();
    void clearList();
    void calculate();
    void deleteListed();
    void backUp();
    void restoreBackup();
    void browseFirmware();
    void selectAll();
    void showDonation();
    void showUserLists();
    void showCreateList();
    void showDeletionList();

    // Bottom bar.
    QFrame* bottomBar;
    QToolButton* addButton;
    QLabel* firmwareLabel;
    QLineEdit* firmwareEdit;
    QPushButton* browseButton;
    QToolButton* deleteButton;
    QLabel* authorLabel;

    // The row of panels and the splitter between them.
    QSplitter* panelSplitter;
    /// The four columns of application boxes, left to right.
    std::array<QFrame*, 4> columnPanels{};
    QFrame* commandPanel;
    QFrame* listPanel;

    // commandPanel.
    QCheckBox* selectAllCheckBox;
    QLabel* calculateLabel;
    QPushButton* calculateButton;
    QLabel* freedLabel;
    QLabel* removedLabel;
    QLabel* backupLabel;
    QPushButton* backupButton;
    QPushButton* returnButton;
    QCheckBox* removeEmptyFoldersCheckBox;
    QLabel* languageLabel;
    QComboBox* languageComboBox;

    // listPanel.
    QPushButton* userListsButton;
    QPushButton* createListButton;
    QLabel* listLabel;
    QLabel* listStateLabel;
    QToolButton* clearButton;
    QPushButton* showListButton;
    QPushButton* donateButton;

    /// Every text of the window in the current language, the boxes' hints
    /// and the list state word with the session's held texts; run on each
    /// language change.
    void retranslateUi();

Q_SIGNALS:
    // The buttons that open the other windows: whoever owns those shows them.
    void userListsRequested();
    void createListRequested();
    void deletionListRequested();
    void donationRequested();
    /// The window is closing: the settings are to be saved now, before
    /// "temp" goes.
    void closing();

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void buildBottomBar();
    void buildCatalogueColumns();
    void buildCommandPanel();
    void buildListPanel();
    void setDesignTexts();
    /// The main commands and their keys.
    std::vector<std::pair<QAbstractButton*, QKeySequence>> commandKeys() const;
    /// Each command's hint: its name and its key.
    void showCommandKeys();
    void applyColours();
    enum class ArchiveCommand { Backup, Return };
    /// Backup or Return of the ticked applications, then their report.
    void runArchives(ArchiveCommand command);
    /// The boxes for archives that failed or were missing, then "Done", or
    /// after a stop what was finished before it.
    void reportArchives(const ArchiveRunResult& result);
    /// What Backup and Return run with: the archiver the settings name, and the vestrane-rar beside us that reads back.
    ArchiveSetup archiveSetup() const;
    /// Closing: deletes "temp" in the program folder and ends the program.
    void closeProgram();

    /// Measures what each of `present` frees in the background; the result
    /// goes into the boxes' hints. Cancels a measurement still running.
    void startSizeHints(const QStringList& present);
    /// Cancels any measurement and puts the plain hints back.
    void stopSizeHints();
    /// The same, and no later command measures again: the folder changed.
    void forgetSizeHints();
    void showSizeHints(const ApplicationSizes& sizes);
    /// Writes every box's hint in the held texts: its own hint, whether its
    /// list holds lines no source backs, and its measured size.
    void writeHints();
    /// Looks again which boxes' lists hold lines no source backs.
    void findUnverifiedLists();

    bool m_closeAsked = false;           ///< a close came while a command ran; it comes again when it ends
    QStringList m_measuredApplications;  ///< what detection found present, measured again after Delete and Return
    std::unique_ptr<ApplicationSizes> m_shownSizes;  ///< what the hints show now, written again on a language change
    std::array<bool, 56> m_unverifiedBoxes{};        ///< by box number

    /// The opening of the commands that need a firmware folder: without one
    /// the refusal is shown and true returned.
    bool refusedWithoutFirmware();
    /// The boxes follow the session's ticks.
    void showSelection();

    Session& m_session;
    std::array<QCheckBox*, 56> m_applicationBoxes{};
    bool m_built = false;  ///< every control made: a language change may retranslate
};

}  // namespace vestrane
