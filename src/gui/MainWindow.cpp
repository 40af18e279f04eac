// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/MainWindow.h"

#include "engine/Catalogue.h"
#include "engine/Language.h"
#include "engine/LineSources.h"
#include "engine/Sizes.h"
#include "gui/ApplicationBoxes.h"
#include "gui/Guard.h"
#include "gui/Icons.h"
#include "gui/Look.h"
#include "gui/Messages.h"
#include "gui/OptionBox.h"
#include "gui/Session.h"
#include "gui/Texts.h"
#include "platform/Error.h"
#include "platform/FileSystem.h"
#include "platform/FirmwareLookup.h"
#include "platform/RunFolder.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QShortcut>
#include <QSignalBlocker>
#include <QSplitter>
#include <QSplitterHandle>
#include <QTextDocument>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <optional>
#include <vector>

namespace vestrane {
namespace {

// The starting height never falls below this, even when the layout's size hint asks for less;
// kDefaultWidth is the starting width, which the splitter's pane minimums can still push wider.
constexpr int kDesignHeight = 360;
constexpr int kDefaultWidth = 700;
// A flat button is kPictureSide + 4 = 39 pixels square, the same as a picture button's minimum
// height of 39, so both kinds of button line up.
constexpr int kPictureSide = 35;

// One sunken pane of the splitter. The caller adds it to the splitter, and a build step later
// gives it a layout.
QFrame* MakePanel(const QString& name, QWidget* parent) {
    auto* panel = new QFrame(parent);
    panel->setObjectName(name);
    panel->setFrameShape(QFrame::StyledPanel);
    panel->setFrameShadow(QFrame::Sunken);
    return panel;
}

// An auto-raised picture button with a 28-pixel icon in a fixed 39 by 39 square. StrongFocus lets
// it take focus both by Tab and by click. Its text stays empty, and SetHint gives it a name.
QToolButton* MakeFlatButton(const QString& name, Picture picture, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setAutoRaise(true);
    button->setIcon(PictureIcon(picture));
    button->setIconSize(QSize(28, 28));
    button->setFixedSize(kPictureSide + 4, kPictureSide + 4);
    button->setFocusPolicy(Qt::StrongFocus);
    return button;
}

// Grows across its panel's whole width while keeping a fixed height of at least 39 pixels.
QPushButton* MakePictureButton(const QString& name, Picture picture, QWidget* parent) {
    auto* button = new QPushButton(parent);
    button->setObjectName(name);
    button->setIcon(PictureIcon(picture));
    button->setIconSize(QSize(22, 22));
    button->setMinimumHeight(39);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return button;
}

/// A tooltip that shows its text as written: a language text or a list name
/// that looks like markup would otherwise be rendered as markup.
QString PlainToolTip(const QString& text) { return Qt::mightBeRichText(text) ? Qt::convertFromPlainText(text) : text; }

/// A flat button's hint is also what a screen reader says for it.
void SetHint(QToolButton* button, const QString& hint) {
    // Only the tooltip goes through PlainToolTip. The accessible name keeps the raw text, because
    // showCommandKeys reads it back as the button's name.
    button->setToolTip(PlainToolTip(hint));
    button->setAccessibleName(hint);
}

}  // namespace

// The build order matters. The panels exist before the build steps fill them, and every widget
// exists before the design texts, colours and hints are set. m_built is set last, so no language
// change can retranslate a half-built window.
MainWindow::MainWindow(Session& session) : m_session(session) {
    setObjectName(QStringLiteral("mainWindow"));
    setWindowTitle(Look::Caption());
    Look::SetDesignFont(this, 11, false);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    // Six panes from left to right: the catalogue columns, then the command panel, then the list
    // panel. A pane never collapses to nothing when a handle is dragged.
    panelSplitter = new QSplitter(Qt::Horizontal, this);
    panelSplitter->setObjectName(QStringLiteral("panelSplitter"));
    panelSplitter->setChildrenCollapsible(false);
    panelSplitter->setHandleWidth(3);
    for (size_t column = 0; column < columnPanels.size(); ++column)
        columnPanels[column] = MakePanel(QStringLiteral("columnPanel%1").arg(column + 1), panelSplitter);
    commandPanel = MakePanel(QStringLiteral("commandPanel"), panelSplitter);
    listPanel = MakePanel(QStringLiteral("listPanel"), panelSplitter);
    for (QFrame* panel : columnPanels) panelSplitter->addWidget(panel);
    panelSplitter->addWidget(commandPanel);
    panelSplitter->addWidget(listPanel);
    // With six widgets, handle(0) sits before the first pane and is always hidden, so only handles
    // 1 to 5 (those between panes) get names.
    for (int i = 1; i <= 5; ++i) panelSplitter->handle(i)->setObjectName(QStringLiteral("panelHandle%1").arg(i));
    // Only pane 5 takes extra width when the window widens; every other pane keeps its size.
    for (int i = 0; i < 5; ++i) panelSplitter->setStretchFactor(i, 0);
    panelSplitter->setStretchFactor(5, 1);

    bottomBar = new QFrame(this);
    bottomBar->setObjectName(QStringLiteral("bottomBar"));

    // Each build step fills a frame created above and sets the member pointers that every later
    // step reads.
    buildCatalogueColumns();
    buildCommandPanel();
    buildListPanel();
    buildBottomBar();
    root->addWidget(panelSplitter, 1);
    root->addWidget(bottomBar, 0);

    // setDesignTexts must come first, because applyColours calls showListState, which overwrites
    // the state word. findUnverifiedLists fills m_unverifiedBoxes before writeHints reads it.
    setDesignTexts();
    applyColours();
    findUnverifiedLists();
    writeHints();

    // Panels never get narrower than their content, so nothing is clipped;
    // the design's minimum widths still hold where the content is smaller.
    commandPanel->setMinimumWidth(std::max(184, commandPanel->minimumSizeHint().width()));
    // The list panel is held to at least 99 pixels, or to its content's minimum when that is
    // wider.
    listPanel->setMinimumWidth(std::max(99, listPanel->minimumSizeHint().width()));
    // Starting widths: 100 for each column, 184 for the command panel and 100 for the list. A
    // minimum width set above raises any pane that is given less.
    panelSplitter->setSizes({100, 100, 100, 100, 184, 100});
    resize(kDefaultWidth, std::max(kDesignHeight, sizeHint().height()));

    connect(addButton, &QToolButton::clicked, this, &MainWindow::addTicked);
    connect(clearButton, &QToolButton::clicked, this, &MainWindow::clearList);
    connect(deleteButton, &QToolButton::clicked, this, &MainWindow::deleteListed);
    connect(calculateButton, &QPushButton::clicked, this, &MainWindow::calculate);
    connect(backupButton, &QPushButton::clicked, this, &MainWindow::backUp);
    connect(returnButton, &QPushButton::clicked, this, &MainWindow::restoreBackup);
    connect(browseButton, &QPushButton::clicked, this, &MainWindow::browseFirmware);
    // The folder box and the boxes are views of the session.
    connect(firmwareEdit, &QLineEdit::textChanged, this, [this](const QString& folder) {
        // The session may turn the folder down. The check below then writes the held folder back
        // into the box.
        Guarded(this, [&] { m_session.setFirmwareFolder(folder); });
        // Refused while a command runs: the box goes back to the folder held.
        if (firmwareEdit->text() != m_session.firmwareFolder()) {
            // The blocker keeps the restoring setText from firing textChanged again, so this
            // handler does not call setFirmwareFolder a second time.
            const QSignalBlocker blocker(firmwareEdit);
            firmwareEdit->setText(m_session.firmwareFolder());
        }
    });
    connect(&m_session, &Session::firmwareChanged, this, [this](const QString& folder) {
        // The comparison avoids a setText whose textChanged would hand the same folder straight
        // back to the session.
        if (firmwareEdit->text() != folder) firmwareEdit->setText(folder);
    });
    // Sizes measured in one folder say nothing about another.
    connect(&m_session, &Session::firmwareChanged, this, &MainWindow::forgetSizeHints);
    // Every box is redrawn from the session's ticks.
    connect(&m_session, &Session::selectionChanged, this, &MainWindow::showSelection);
    connect(&m_session, &Session::applicationsDetected, this, [this](const QStringList& present) {
        // Detection has just read the lists; a list edited since the start is judged as it is now.
        findUnverifiedLists();
        startSizeHints(present);
    });
    // A failed detection stops any measurement still running and drops the sizes shown, so no box
    // keeps a stale size.
    connect(&m_session, &Session::detectionFailed, this, &MainWindow::stopSizeHints);
    // Toggled rather than clicked: assistive technology toggles the box
    // without a click, and select-all must follow it just the same.
    connect(selectAllCheckBox, &QCheckBox::toggled, this, &MainWindow::selectAll);
    ShowOption(removeEmptyFoldersCheckBox, m_session, &Session::removeEmptyFolders, &Session::setRemoveEmptyFolders);
    connect(donateButton, &QPushButton::clicked, this, &MainWindow::showDonation);
    connect(userListsButton, &QPushButton::clicked, this, &MainWindow::showUserLists);
    connect(createListButton, &QPushButton::clicked, this, &MainWindow::showCreateList);
    connect(showListButton, &QPushButton::clicked, this, &MainWindow::showDeletionList);
    for (const auto& [button, keys] : commandKeys()) {
        // A shortcut of its own, not the button's: setText() would drop that.
        auto* shortcut = new QShortcut(keys, this);
        // The shortcut calls click(), so the button's own clicked connection runs with the same
        // refusals as a mouse click. A disabled button's click does nothing.
        connect(shortcut, &QShortcut::activated, button, &QAbstractButton::click);
    }
    // The shortcut keys are added to the tooltips only after setDesignTexts has given the buttons
    // their names.
    showCommandKeys();
    // From here on, changeEvent answers LanguageChange with retranslateUi.
    m_built = true;
}

// The pairs are built fresh on each call from the current button pointers. One list serves both
// for creating the shortcuts and for writing their tooltips, so the two cannot drift apart.
std::vector<std::pair<QAbstractButton*, QKeySequence>> MainWindow::commandKeys() const {
    // Function keys never clash with typing in the path box; the two
    // commands that change the firmware take Ctrl as well.
    return {{calculateButton, QKeySequence(Qt::Key_F5)},         {addButton, QKeySequence(Qt::Key_F6)},
            {clearButton, QKeySequence(Qt::SHIFT | Qt::Key_F6)}, {showListButton, QKeySequence(Qt::Key_F7)},
            {deleteButton, QKeySequence(Qt::CTRL | Qt::Key_F8)}, {backupButton, QKeySequence(Qt::Key_F9)},
            {returnButton, QKeySequence(Qt::CTRL | Qt::Key_F9)}};
}

// For example, a text button reading "Calculate" with F5 gets the tooltip "Calculate (F5)". The
// tooltip is replaced each time, so this must run again whenever a name changes, as retranslateUi
// does.
void MainWindow::showCommandKeys() {
    for (const auto& [button, keys] : commandKeys()) {
        // A picture button is named by its hint, a text button by its text.
        const QString name = qobject_cast<QToolButton*>(button) != nullptr ? button->accessibleName() : button->text();
        button->setToolTip(PlainToolTip(name + QStringLiteral(" (") + keys.toString(QKeySequence::NativeText) + u')'));
    }
}

MainWindow::~MainWindow() {
    // The measurements post their results to this window: none may outlive it.
    m_session.runner().StopBackground();
}

void MainWindow::buildCatalogueColumns() {
    // The boxes are grouped by their column (0 to 3) and then sorted by row within each column.
    // Their order in the table does not matter.
    std::vector<const ApplicationBox*> rows[4];
    for (const ApplicationBox& entry : ApplicationBoxes()) rows[entry.column].push_back(&entry);
    for (size_t column = 0; column < columnPanels.size(); ++column) {
        std::sort(rows[column].begin(), rows[column].end(),
                  [](const ApplicationBox* a, const ApplicationBox* b) { return a->row < b->row; });
        auto* layout = new QVBoxLayout(columnPanels[column]);
        // The first column gets a wider left margin (10 instead of 6), keeping it off the window's
        // edge.
        layout->setContentsMargins(column == 0 ? 10 : 6, 7, 4, 4);
        layout->setSpacing(4);
        for (const ApplicationBox* entry : rows[column]) {
            auto* box = new QCheckBox(columnPanels[column]);
            box->setObjectName(QStringLiteral("applicationCheckBox:") + entry->base.toString());
            box->setText(entry->designCaption.toString());
            // The box is stored at its catalogue number. Slot 0 is never filled, since
            // applicationBox rejects numbers of 0 or below.
            m_applicationBoxes[static_cast<size_t>(entry->number)] = box;
            const QString base = entry->base.toString();
            // The lambda holds its own copy of base, which is still valid after the loop ends.
            connect(box, &QCheckBox::toggled, this, [this, box, base](bool ticked) {
                Guarded(this, [&] { m_session.setTicked(base, ticked); });
                // A refused tick: the box shows the session's again.
                if (m_session.isTicked(base) != ticked) {
                    const QSignalBlocker blocker(box);
                    // The earlier check found the session's state different from ticked, so
                    // !ticked is exactly the session's state.
                    box->setChecked(!ticked);
                }
            });
            layout->addWidget(box);
        }
        // The stretch keeps the boxes packed at the top of the column.
        layout->addStretch(1);
    }
}

// The groups run top to bottom: select-all, the Calculate heading with its button and two result
// labels, the backup heading over its two buttons, the option, then the language choice. A
// separator sits between each pair of groups.
void MainWindow::buildCommandPanel() {
    auto* layout = new QVBoxLayout(commandPanel);
    layout->setContentsMargins(6, 7, 6, 6);
    layout->setSpacing(4);

    selectAllCheckBox = new QCheckBox(commandPanel);
    selectAllCheckBox->setObjectName(QStringLiteral("selectAllCheckBox"));
    Look::SetDesignFont(selectAllCheckBox, 13, true);
    layout->addWidget(selectAllCheckBox);
    layout->addWidget(Look::Separator(QStringLiteral("selectAllSeparator"), commandPanel));

    calculateLabel = Look::Heading(QStringLiteral("calculateLabel"), commandPanel);
    layout->addWidget(calculateLabel);
    calculateButton = new QPushButton(commandPanel);
    calculateButton->setObjectName(QStringLiteral("calculateButton"));
    // A fixed policy keeps the button at its hint width instead of filling the panel.
    calculateButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    layout->addWidget(calculateButton);
    freedLabel = new QLabel(commandPanel);
    freedLabel->setObjectName(QStringLiteral("freedLabel"));
    Look::SetDesignFont(freedLabel, 11, true);
    removedLabel = new QLabel(commandPanel);
    removedLabel->setObjectName(QStringLiteral("removedLabel"));
    Look::SetDesignFont(removedLabel, 11, true);
    layout->addWidget(freedLabel);
    layout->addWidget(removedLabel);
    layout->addWidget(Look::Separator(QStringLiteral("calculateSeparator"), commandPanel));

    backupLabel = Look::Heading(QStringLiteral("backupLabel"), commandPanel);
    layout->addWidget(backupLabel);
    auto* backupRow = new QHBoxLayout;
    backupButton = new QPushButton(commandPanel);
    backupButton->setObjectName(QStringLiteral("backupButton"));
    returnButton = new QPushButton(commandPanel);
    returnButton->setObjectName(QStringLiteral("returnButton"));
    backupRow->addWidget(backupButton);
    backupRow->addWidget(returnButton);
    layout->addLayout(backupRow);
    layout->addWidget(Look::Separator(QStringLiteral("backupSeparator"), commandPanel));

    removeEmptyFoldersCheckBox = new QCheckBox(commandPanel);
    removeEmptyFoldersCheckBox->setObjectName(QStringLiteral("removeEmptyFoldersCheckBox"));
    Look::SetDesignFont(removeEmptyFoldersCheckBox, 11, true);
    layout->addWidget(removeEmptyFoldersCheckBox);
    layout->addWidget(Look::Separator(QStringLiteral("optionsSeparator"), commandPanel));

    languageLabel = Look::Heading(QStringLiteral("languageLabel"), commandPanel);
    layout->addWidget(languageLabel);
    languageComboBox = new QComboBox(commandPanel);
    languageComboBox->setObjectName(QStringLiteral("languageComboBox"));
    // The box is editable so that its edit text can show a prompt, set in setDesignTexts. NoInsert
    // keeps anything typed there from becoming an item.
    languageComboBox->setEditable(true);
    languageComboBox->setInsertPolicy(QComboBox::NoInsert);
    // The width comes from a minimum of 12 characters, not from the longest item, so a long
    // language name cannot widen the panel.
    languageComboBox->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    languageComboBox->setMinimumContentsLength(12);
    languageComboBox->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // As the label's buddy, the combo box gets the focus when the label's shortcut is pressed.
    languageLabel->setBuddy(languageComboBox);
    layout->addWidget(languageComboBox);
    layout->addStretch(1);
}

void MainWindow::buildListPanel() {
    auto* layout = new QVBoxLayout(listPanel);
    layout->setContentsMargins(6, 7, 6, 6);
    layout->setSpacing(6);

    userListsButton = MakePictureButton(QStringLiteral("userListsButton"), Picture::MyApplications, listPanel);
    createListButton = MakePictureButton(QStringLiteral("createListButton"), Picture::CreateList, listPanel);
    layout->addWidget(userListsButton);
    layout->addWidget(createListButton);
    layout->addWidget(Look::Separator(QStringLiteral("listButtonsSeparator"), listPanel));

    auto* stateRow = new QHBoxLayout;
    auto* words = new QVBoxLayout;
    words->setSpacing(0);
    listLabel = new QLabel(listPanel);
    listLabel->setObjectName(QStringLiteral("listLabel"));
    listStateLabel = new QLabel(listPanel);
    listStateLabel->setObjectName(QStringLiteral("listStateLabel"));
    // Both words get the same 15-pixel bold font and are stacked with no gap, so they read as one
    // phrase. showListState colours them together.
    for (QLabel* word : {listLabel, listStateLabel}) {
        Look::SetDesignFont(word, 15, true);
        words->addWidget(word);
    }
    clearButton = MakeFlatButton(QStringLiteral("clearButton"), Picture::Clear, listPanel);
    stateRow->addLayout(words);
    stateRow->addStretch(1);
    // The clear button sits at the right, centred against the two words.
    stateRow->addWidget(clearButton, 0, Qt::AlignVCenter);
    layout->addLayout(stateRow);

    showListButton = MakePictureButton(QStringLiteral("showListButton"), Picture::ShowList, listPanel);
    layout->addWidget(showListButton);
    layout->addWidget(Look::Separator(QStringLiteral("donateSeparator"), listPanel));
    donateButton = MakePictureButton(QStringLiteral("donateButton"), Picture::Donate, listPanel);
    Look::SetDesignFont(donateButton, 12, false);
    layout->addWidget(donateButton);
    layout->addStretch(1);
}

// From left to right: the add button, the path grid, the delete button, free space, then the
// author label.
void MainWindow::buildBottomBar() {
    auto* layout = new QHBoxLayout(bottomBar);
    layout->setContentsMargins(10, 4, 10, 4);
    layout->setSpacing(6);

    addButton = MakeFlatButton(QStringLiteral("addButton"), Picture::Add, bottomBar);
    // Bottom alignment puts the flat buttons level with the path edit in the grid's lower row, not
    // with the label above it.
    layout->addWidget(addButton, 0, Qt::AlignBottom);

    auto* pathBox = new QGridLayout;
    pathBox->setHorizontalSpacing(4);
    pathBox->setVerticalSpacing(2);
    firmwareLabel = new QLabel(bottomBar);
    firmwareLabel->setObjectName(QStringLiteral("firmwareLabel"));
    Look::SetDesignFont(firmwareLabel, 12, true);
    firmwareEdit = new QLineEdit(bottomBar);
    firmwareEdit->setObjectName(QStringLiteral("firmwareEdit"));
    firmwareEdit->setMinimumWidth(160);
    firmwareLabel->setBuddy(firmwareEdit);
    browseButton = new QPushButton(bottomBar);
    browseButton->setObjectName(QStringLiteral("browseButton"));
    // The visible text is only three dots, so a screen reader needs this name.
    browseButton->setAccessibleName(Tr(key::browse));
    // The width is the advance of "..." plus 16 pixels of padding, and never less than 28 pixels.
    browseButton->setFixedWidth(
        std::max(28, browseButton->fontMetrics().horizontalAdvance(QStringLiteral("...")) + 16));
    // The label spans both grid columns above the edit and the button. Column 0 stretches, so the
    // edit takes all the spare width.
    pathBox->addWidget(firmwareLabel, 0, 0, 1, 2);
    pathBox->addWidget(firmwareEdit, 1, 0);
    pathBox->addWidget(browseButton, 1, 1);
    pathBox->setColumnStretch(0, 1);
    // A stretch of 3 against the trailing stretch of 1 gives the path grid three quarters of the
    // bar's spare width.
    layout->addLayout(pathBox, 3);

    deleteButton = MakeFlatButton(QStringLiteral("deleteButton"), Picture::Delete, bottomBar);
    layout->addWidget(deleteButton, 0, Qt::AlignBottom);
    layout->addStretch(1);

    authorLabel = new QLabel(bottomBar);
    authorLabel->setObjectName(QStringLiteral("authorLabel"));
    Look::SetDesignFont(authorLabel, 11, true);
    layout->addWidget(authorLabel, 0, Qt::AlignRight | Qt::AlignBottom);
}

// These are the built-in texts shown before any language is applied. retranslateUi later replaces
// most of them, but it never sets the author label, the browse button's dots or the combo box's
// prompt, so those keep these texts.
void MainWindow::setDesignTexts() {
    SetHint(addButton, QStringLiteral("Добавить"));
    firmwareLabel->setText(QStringLiteral("Путь к прошивке:"));
    browseButton->setText(QStringLiteral("..."));
    SetHint(deleteButton, QStringLiteral("Удалить"));
    authorLabel->setText(QStringLiteral("Author: Dorvik"));

    selectAllCheckBox->setText(QStringLiteral("Выбрать все"));
    calculateLabel->setText(QStringLiteral("Сколько освободится места?"));
    calculateButton->setText(QStringLiteral("Посчитать"));
    freedLabel->setText(QStringLiteral("Освободится:"));
    removedLabel->setText(QStringLiteral("Будет удалено:"));
    backupLabel->setText(QStringLiteral("Резервные копии"));
    backupButton->setText(QStringLiteral("Backup"));
    returnButton->setText(QStringLiteral("Вернуть"));
    removeEmptyFoldersCheckBox->setText(QStringLiteral("Удалять пустые папки"));
    languageLabel->setText(QStringLiteral("Язык интерфейса"));
    languageComboBox->setEditText(QStringLiteral("Выберете язык"));

    userListsButton->setText(QStringLiteral("Мои приложения"));
    createListButton->setText(QStringLiteral("Создать список"));
    listLabel->setText(QStringLiteral("Список"));
    listStateLabel->setText(QStringLiteral("пуст"));
    SetHint(clearButton, QStringLiteral("Очистить"));
    showListButton->setText(QStringLiteral("Показать список"));
    donateButton->setText(QStringLiteral("Поддержать"));
}

// This runs at start-up and on every palette change. SetTextColour reads the current palette each
// time, so a switch to dark lightens the colours again. showListState colours the list words by
// the list's state.
void MainWindow::applyColours() {
    Look::SetTextColour(firmwareLabel, Look::kNavy);
    Look::SetTextColour(authorLabel, Look::kDarkBlue);
    Look::SetTextColour(selectAllCheckBox, Look::kMaroon);
    for (QLabel* heading : {calculateLabel, backupLabel, languageLabel}) Look::SetTextColour(heading, Look::kNavy);
    Look::SetTextColour(returnButton, Look::kMaroon);
    showListState();
}

// Box captions are looked up in section "AppCheck", with the English caption serving as both the
// key and the default.
void MainWindow::retranslateUi() {
    for (const ApplicationBox& entry : ApplicationBoxes()) {
        // A caption without a key stays as designed in every language.
        if (!entry.englishCaption.isEmpty())
            applicationBox(entry.number)->setText(Tr(TextKey{u"AppCheck", entry.englishCaption, entry.englishCaption}));
    }
    selectAllCheckBox->setText(Tr(key::selectAll));
    removeEmptyFoldersCheckBox->setText(Tr(key::removeEmptyFolders));
    calculateButton->setText(Tr(key::calculate));
    returnButton->setText(Tr(key::restore));
    backupButton->setText(Tr(key::backup));
    userListsButton->setText(Tr(key::myApplications));
    createListButton->setText(Tr(key::createList));
    donateButton->setText(Tr(key::donate));
    showListButton->setText(Tr(key::showList));
    calculateLabel->setText(Tr(key::howMuchSpace));
    backupLabel->setText(Tr(key::applicationBackup));
    listLabel->setText(Tr(key::list));
    firmwareLabel->setText(Tr(key::pathToTheFirmware));
    // The figures of a Calculate before go: they were in the other language.
    freedLabel->setText(Tr(key::willBeFreed));
    removedLabel->setText(Tr(key::willBeRemoved));
    languageLabel->setText(Tr(key::language));
    // The hints are set before showCommandKeys, because it reads them back through the accessible
    // names.
    SetHint(clearButton, Tr(key::clear));
    SetHint(addButton, Tr(key::add));
    SetHint(deleteButton, Tr(key::remove));
    browseButton->setAccessibleName(Tr(key::browse));
    showCommandKeys();
    // The state word is written again in the new language, and the box tooltips are rebuilt with
    // the session's current texts.
    showListState();
    writeHints();
}

void MainWindow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Before m_built is set, not every widget exists yet, so a language change is ignored.
    if (event->type() == QEvent::LanguageChange && m_built) retranslateUi();
    // firmwareLabel is created by the last build step; until it exists, applyColours would reach
    // widgets not yet made.
    if (event->type() == QEvent::PaletteChange && firmwareLabel != nullptr) {
        // The design colours follow a switch between light and dark.
        static bool applying = false;
        if (applying) return;
        applying = true;
        applyColours();
        applying = false;
    }
}

// Returns null for 0, for a negative number and for any number past the array. The callers in this
// file pass only catalogue numbers and use the result without a check.
QCheckBox* MainWindow::applicationBox(int box) const {
    if (box <= 0 || box >= static_cast<int>(m_applicationBoxes.size())) return nullptr;
    return m_applicationBoxes[static_cast<size_t>(box)];
}

Selection MainWindow::currentSelection() const { return m_session.selection(); }

void MainWindow::showSelection() {
    for (const ApplicationBox& box : ApplicationBoxes())
        applicationBox(box.number)->setChecked(m_session.isTicked(box.base.toString()));
}

// The list counts as ready once the session holds at least one deletion entry. Ready shows green
// with state word 1; otherwise red with word 0.
void MainWindow::showListState() {
    const bool ready = !m_session.deletionEntries().empty();
    for (QLabel* word : {listLabel, listStateLabel}) Look::SetTextColour(word, ready ? Look::kGreen : Look::kRed);
    listStateLabel->setText(ListStateWord(m_session.texts, ready ? 1 : 0));
}

// Strips one trailing backslash, then one trailing slash. For example, "/mnt/fw/" becomes
// "/mnt/fw", "a/\" loses both characters, "a//" loses just one, and "/" becomes empty.
QString MainWindow::firmwareFromArgument(QString argument) {
    if (argument.endsWith(u'\\')) argument.chop(1);
    if (argument.endsWith(u'/')) argument.chop(1);
    return argument;
}

void MainWindow::detectApplications() {
    // The returned list names what could not be read. The message is shown only when that list is
    // not empty.
    const QStringList unreadable = m_session.detectApplications();
    // A box left unticked there may stand for an application that is present.
    if (!unreadable.isEmpty()) Messages::Error(this, m_session.unreadableMessage(unreadable));
}

void MainWindow::startSizeHints(const QStringList& present) {
    // Any earlier measurement is cancelled first, so only the latest detection's sizes can ever
    // arrive.
    stopSizeHints();
    m_measuredApplications = present;
    const QString firmware = firmwareEdit->text();
    // Nothing is measured when no application was found or the folder box is empty.
    if (present.empty() || firmware.isEmpty()) return;
    Selection selection;
    // The selection ticks exactly the applications found, so only those are measured.
    for (const QString& base : present) selection.ticks.Set(base, true);
    const ProgramFolder program = m_session.program();
    // Without the hints the boxes keep their plain ones, and every command
    // still measures for itself.
    m_session.runner().RunThenCallback(
        this,
        [program, firmware, selection, disk = &m_session.disk()](const Work& work) {
            FirmwareLookup lookup(*disk);
            return MeasureApplications(program, lookup, firmware, selection, work);
        },
        [this](const ApplicationSizes& sizes) { showSizeHints(sizes); });
}

// A new folder also drops the list of measured applications, since that list belonged to the old
// folder.
void MainWindow::forgetSizeHints() {
    m_measuredApplications.clear();
    stopSizeHints();
}

void MainWindow::stopSizeHints() {
    // A measurement for an earlier detection never shows.
    m_session.runner().CancelBackground(this);
    m_shownSizes.reset();
    // The tooltips are rewritten at once, without sizes.
    writeHints();
}

void MainWindow::showSizeHints(const ApplicationSizes& sizes) {
    // The window keeps its own copy of the sizes, which writeHints reads until stopSizeHints drops
    // it.
    m_shownSizes = std::make_unique<ApplicationSizes>(sizes);
    writeHints();
}

void MainWindow::findUnverifiedLists() {
    // The line sources are loaded once from the program folder. Each box is then marked by whether
    // its catalogue entry, found by base name, is verified there.
    const LineSources sources = LineSources::Load(m_session.program());
    for (const ApplicationBox& box : ApplicationBoxes())
        m_unverifiedBoxes[static_cast<size_t>(box.number)] =
            !sources.IsVerified(m_session.program(), *FindEntryByBase(box.base));
}

// A tooltip's lines come in this order: the design hint, the unverified warning, then a size line
// for each measured application of the same base name that is not a user list. The size uses the
// locale's decimal point. With no lines the tooltip is empty, and Qt shows none.
void MainWindow::writeHints() {
    for (const ApplicationBox& entry : ApplicationBoxes()) {
        QCheckBox* box = applicationBox(entry.number);
        QStringList lines;
        if (!entry.hint.isEmpty()) lines.append(entry.hint.toString());
        // Said before any size, so that a user reads it before acting.
        if (m_unverifiedBoxes[static_cast<size_t>(entry.number)]) lines.append(m_session.texts.unverifiedList);
        if (m_shownSizes) {
            for (const ApplicationSize& application : m_shownSizes->applications)
                if (!application.userList && entry.base == application.name)
                    lines.append(SizeHint(m_session.texts, application.size, QLocale().decimalPoint()));
        }
        box->setToolTip(PlainToolTip(lines.join(u'\n')));
    }
}

void MainWindow::setAllApplicationsTicked(bool ticked) { m_session.setAllTicked(ticked); }

void MainWindow::browseFirmware() {
    Guarded(this, [&] {
        // requireIdle comes before the chooser, so no chooser opens while the session refuses
        // work. The new text reaches the session through the box's textChanged handler, and
        // detection then runs on that folder.
        m_session.requireIdle();
        firmwareEdit->setText(m_session.chooseFolder(this));
        detectApplications();
    });
}

void MainWindow::selectAll() {
    // Read once, before any refusal; the box has already toggled by the time this runs.
    const bool ticked = selectAllCheckBox->isChecked();
    Guarded(this, [&] {
        m_session.requireIdle();
        setAllApplicationsTicked(ticked);
    });
    // Refused while a command runs: the box goes back.
    if (m_session.runner().Running()) {
        const QSignalBlocker blocker(selectAllCheckBox);
        selectAllCheckBox->setChecked(!ticked);
    }
}

// These four handlers only emit requests; whoever connects to them opens the window.
void MainWindow::showUserLists() { Q_EMIT userListsRequested(); }

void MainWindow::showCreateList() { Q_EMIT createListRequested(); }

void MainWindow::showDeletionList() { Q_EMIT deletionListRequested(); }

void MainWindow::showDonation() { Q_EMIT donationRequested(); }

void MainWindow::closeEvent(QCloseEvent* event) {
    if (m_session.runner().Running()) {
        // Answered once the command ends: it may not be broken off, and a
        // request left unanswered would leave the window open for nothing.
        event->ignore();
        // However often a close is asked for, only one callback waits for the run to end.
        if (!m_closeAsked) {
            m_closeAsked = true;
            // Once the run ends, the flag is cleared and close() is tried again. That attempt
            // reaches closeProgram unless another command is running by then.
            m_session.runner().AfterRun(this, [this] {
                m_closeAsked = false;
                close();
            });
        }
        return;
    }
    closeProgram();
    event->accept();
}

void MainWindow::closeProgram() {
    // A settings file that cannot be written is reported; the close goes on.
    Q_EMIT closing();
    Guarded(this, [&] {
        std::optional<ProgramFolderLock> lock;
        try {
            // A zero timeout means the lock is tried once and never waited for.
            lock.emplace(m_session.program(), std::chrono::milliseconds(0));
        } catch (const Error&) {
            return;  // another program is working there: its "temp" stays
        }
        // A firmware folder the user keeps inside "temp" must not go with
        // it (the commands refuse to work on one there).
        try {
            // When the folder in the box fails this check, "temp" is kept.
            RequireUsableFirmware(m_session.program(), firmwareEdit->text());
        } catch (const Error&) {
            return;
        }
        // Its result is not examined: a missing folder is nothing to report.
        DeleteSilently(m_session.program().File(QStringLiteral("temp")));
    });
    // The other top-level windows are hidden before quit() ends the event loop, so none stays on
    // screen while the program shuts down.
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window != this) window->hide();
    QApplication::quit();
}

}  // namespace vestrane
