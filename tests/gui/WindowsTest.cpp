// SPDX-License-Identifier: GPL-3.0-or-later
#include "GuiFixture.h"

#include "engine/Catalogue.h"
#include "gui/CreateListDialog.h"
#include "gui/DeletionListWindow.h"
#include "gui/DonationWindow.h"
#include "gui/FirmwareFolderDialog.h"
#include "gui/FolderChooser.h"
#include "gui/MainWindow.h"
#include "gui/Messages.h"
#include "gui/Session.h"
#include "gui/UserListsWindow.h"
#include "gui/Windows.h"
#include "support/WideScreen.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

using vestrane::DecodeBase64Text;
using vestrane::FolderChooser;
using vestrane::ListEntry;
using vestrane::MainWindow;
using vestrane::Messages;
using vestrane::test::GuiFixture;

namespace {

// Gathers each row's text in order; an empty widget gives an empty list.
QStringList ItemTexts(const QListWidget* list) {
    QStringList texts;
    for (int i = 0; i < list->count(); ++i) texts.append(list->item(i)->text());
    return texts;
}

/// The inner widgets of a combo box (its editor and popup) are the combo box's own.
bool PartOfComboBox(const QWidget* widget) {
    // Walks every ancestor by class name. A match means the widget is a combo box's editor or
    // popup, which the naming check below skips.
    for (const QWidget* w = widget->parentWidget(); w != nullptr; w = w->parentWidget())
        if (w->inherits("QComboBox") || w->inherits("QComboBoxPrivateContainer")) return true;
    return false;
}

}  // namespace

// Every slot except the centring and decoding ones builds a fresh GuiFixture of its own.
class WindowsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void firmwareFromTheSecondArgument_data();
    void firmwareFromTheSecondArgument();
    void startupOnTheSampleTicksItsApplications();
    void startupWithoutSecondArgumentShowsThePrompt_data();
    void startupWithoutSecondArgumentShowsThePrompt();
    void promptConfirmRefusesEmptyAndHandsThePathOver();
    void browseSetsThePathAndRunsDetectionEvenWhenCancelled();
    void selectAllTicksAndUnticksExactlyTheApplications();
    void centringKeepsTheWindowOnItsScreen_data();
    void centringKeepsTheWindowOnItsScreen();
    void mainWindowOpensCentredOnItsScreen();
    void toolWindowsArePlacedAgainstTheMainWindow();
    void escapeClosesToolWindowsAndFocusComesBackFromABox();
    void viewerShowsAVeryLongListThroughAModel();
    void viewerMarksLinesThatNameNoFile();
    void myApplicationsKeepsTicksWhenListsAreAdded();
    void myApplicationsColumnsAreAsWideAsTheList();
    void listCreationBrowseFillsTheFolderField();
    void donationBoxesHoldTheDecodedAccounts();
    void decodeBase64Text_data();
    void decodeBase64Text();
    void unreadableListFileIsShownAndTheProgramGoesOn();
    void closingDeletesTheTemporaryFolder();
    void everyControlIsNamedAndAnnounced();
};

// At most one trailing backslash is removed, then at most one slash. For example, "C:\fw/\" loses
// both and becomes "C:\fw", but "C:\fw\/" only loses the slash. "\" alone becomes empty.
void WindowsTest::firmwareFromTheSecondArgument_data() {
    QTest::addColumn<QString>("argument");
    QTest::addColumn<QString>("expected");
    QTest::newRow("trailing backslash") << QStringLiteral("C:\\fw\\") << QStringLiteral("C:\\fw");
    QTest::newRow("trailing slash") << QStringLiteral("C:\\fw/") << QStringLiteral("C:\\fw");
    QTest::newRow("backslash then slash") << QStringLiteral("C:\\fw\\/") << QStringLiteral("C:\\fw\\");
    QTest::newRow("slash then backslash") << QStringLiteral("C:\\fw/\\") << QStringLiteral("C:\\fw");
    QTest::newRow("two slashes") << QStringLiteral("C:\\fw//") << QStringLiteral("C:\\fw/");
    QTest::newRow("one backslash") << QStringLiteral("\\") << QString();
    QTest::newRow("nothing to remove") << QStringLiteral("/srv/fw") << QStringLiteral("/srv/fw");
}

void WindowsTest::firmwareFromTheSecondArgument() {
    QFETCH(QString, argument);
    QFETCH(QString, expected);
    GuiFixture fixture;
    auto& windows = fixture.Create();
    // The third argument is the firmware; the second is ignored. The rows' paths do not exist, so
    // nothing is ticked, and the empty Errors shows that this is not reported as an error.
    windows.start({QStringLiteral("vestrane"), QStringLiteral("ignored"), argument});
    QCOMPARE(windows.mainWindow->firmwareEdit->text(), expected);
    QVERIFY(!windows.firmwareFolderDialog->isVisible());
    QVERIFY(fixture.TickedBoxes().empty());
    QVERIFY(GuiFixture::Errors().isEmpty());
}

void WindowsTest::startupOnTheSampleTicksItsApplications() {
    GuiFixture fixture;
    auto& windows = fixture.Create();
    // The first argument is not used, whatever it holds.
    windows.start({QStringLiteral("vestrane"), QStringLiteral("/nowhere"), fixture.Firmware() + QStringLiteral("/")});
    QCOMPARE(windows.mainWindow->firmwareEdit->text(), fixture.Firmware());
    QCOMPARE(fixture.TickedBoxes(), GuiFixture::SampleBoxes());
    QVERIFY(windows.mainWindow->isVisible());
    // Detection leaves no override cursor behind.
    QVERIFY(QApplication::overrideCursor() == nullptr);
    QVERIFY(GuiFixture::Errors().isEmpty());
}

void WindowsTest::startupWithoutSecondArgumentShowsThePrompt_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("no argument") << QStringList{QStringLiteral("vestrane")};
    QTest::newRow("a single folder argument")
        << QStringList{QStringLiteral("vestrane"), QStringLiteral("/some/folder")};
}

void WindowsTest::startupWithoutSecondArgumentShowsThePrompt() {
    QFETCH(QStringList, arguments);
    GuiFixture fixture;
    auto& windows = fixture.Create();
    bool promptShown = false;
    // start shows the prompt and returns only once it is gone, so the check runs from a zero timer
    // fired while the prompt is up. The dialog is the timer's context.
    QTimer::singleShot(0, windows.firmwareFolderDialog.get(), [&] {
        promptShown = windows.firmwareFolderDialog->isVisible() && !windows.mainWindow->isVisible();
        // Closing the box shows the main window with an empty path and runs no detection ticks.
        windows.firmwareFolderDialog->close();  // the close box
    });
    windows.start(arguments);
    QVERIFY(promptShown);
    QVERIFY(windows.mainWindow->isVisible());
    QCOMPARE(windows.mainWindow->firmwareEdit->text(), QString());
    QVERIFY(fixture.TickedBoxes().empty());
}

void WindowsTest::promptConfirmRefusesEmptyAndHandsThePathOver() {
    GuiFixture fixture;
    auto& windows = fixture.Create();
    bool stayedOpenWhenEmpty = false;
    bool stayedOpenOnEnter = false;
    QTimer::singleShot(0, windows.firmwareFolderDialog.get(), [&] {
        // No button is the default, and the box's hint says how to confirm.
        QTest::keyClick(windows.firmwareFolderDialog->firmwareEdit, Qt::Key_Return);
        stayedOpenOnEnter = windows.firmwareFolderDialog->isVisible() &&
                            windows.firmwareFolderDialog->firmwareEdit->toolTip() ==
                                QStringLiteral("The Enter key does not confirm the path: press OK (Tab, then Space).");
        windows.firmwareFolderDialog->firmwareEdit->clear();
        windows.firmwareFolderDialog->okButton->click();
        // An empty path keeps the prompt open without a message box.
        stayedOpenWhenEmpty = windows.firmwareFolderDialog->isVisible() && Messages::ShownSoFar().empty();
        // A trailing backslash here is removed before the path is handed to the main window.
        windows.firmwareFolderDialog->firmwareEdit->setText(fixture.Firmware() + QStringLiteral("\\"));
        windows.firmwareFolderDialog->okButton->click();
    });
    windows.start({QStringLiteral("vestrane")});
    QVERIFY(stayedOpenOnEnter);
    QVERIFY(stayedOpenWhenEmpty);
    QVERIFY(!windows.firmwareFolderDialog->isVisible());
    QCOMPARE(windows.firmwareFolderDialog->firmwareEdit->text(), fixture.Firmware());
    QCOMPARE(windows.mainWindow->firmwareEdit->text(), fixture.Firmware());
    QCOMPARE(fixture.TickedBoxes(), GuiFixture::SampleBoxes());
}

void WindowsTest::browseSetsThePathAndRunsDetectionEvenWhenCancelled() {
    GuiFixture fixture;
    auto& windows = fixture.Create();
    windows.start({QStringLiteral("vestrane"), QString(), fixture.Firmware()});

    const int asked = FolderChooser::TimesAsked();
    // An empty next directory stands for the user cancelling the chooser.
    FolderChooser::SetNextDirectory(QString());  // cancelled
    windows.mainWindow->browseButton->click();
    QCOMPARE(FolderChooser::TimesAsked(), asked + 1);
    QCOMPARE(windows.mainWindow->firmwareEdit->text(), QString());
    // Cancelling still empties the path, and detection on it unticks everything.
    QVERIFY(fixture.TickedBoxes().empty());  // detection ran on the empty path

    FolderChooser::SetNextDirectory(fixture.Firmware());
    windows.mainWindow->browseButton->click();
    QCOMPARE(windows.mainWindow->firmwareEdit->text(), fixture.Firmware());
    QCOMPARE(fixture.TickedBoxes(), GuiFixture::SampleBoxes());

    // The prompt's browse fills only its own box, also with an empty result.
    windows.firmwareFolderDialog->firmwareEdit->setText(QStringLiteral("old"));
    FolderChooser::SetNextDirectory(QString());
    windows.firmwareFolderDialog->browseButton->click();
    QCOMPARE(windows.firmwareFolderDialog->firmwareEdit->text(), QString());
    QCOMPARE(windows.mainWindow->firmwareEdit->text(), fixture.Firmware());
}

void WindowsTest::selectAllTicksAndUnticksExactlyTheApplications() {
    GuiFixture fixture;
    // A user list named Alpha appears as the first item of the list window.
    fixture.tree.Write(QStringLiteral("program/MyApp/Alpha.txt"), "\\a.txt\r\n");
    auto& windows = fixture.Create();
    windows.start({QStringLiteral("vestrane"), QString(), fixture.Firmware()});
    windows.userListsWindow->listsWidget->item(0)->setCheckState(Qt::Checked);

    windows.mainWindow->selectAllCheckBox->click();
    // Select-all ticks all 52 application boxes.
    QCOMPARE(fixture.TickedBoxes().size(), size_t{52});
    windows.mainWindow->applicationBox(6)->click();
    QVERIFY(windows.mainWindow->selectAllCheckBox->isChecked());  // single boxes leave select-all alone
    QCOMPARE(fixture.TickedBoxes().size(), size_t{51});

    windows.mainWindow->selectAllCheckBox->click();
    QVERIFY(fixture.TickedBoxes().empty());  // also those detection had ticked
    // Select-all does not touch the option box.
    QVERIFY(!windows.mainWindow->removeEmptyFoldersCheckBox->isChecked());
    // User lists keep their own ticks.
    QCOMPARE(windows.userListsWindow->tickedLists(), QStringList{QStringLiteral("Alpha")});
}

void WindowsTest::centringKeepsTheWindowOnItsScreen_data() {
    QTest::addColumn<QSize>("size");
    QTest::newRow("smaller than the screen") << QSize(300, 200);
    QTest::newRow("wider than the screen") << QSize(5000, 200);
    QTest::newRow("taller than the screen") << QSize(300, 5000);
}

// A bare QWidget is enough here; no fixture is needed.
void WindowsTest::centringKeepsTheWindowOnItsScreen() {
    QFETCH(QSize, size);
    QWidget window;
    window.resize(size);
    vestrane::CentreOnScreen(window);
    const QRect screen = window.screen()->availableGeometry();
    const QRect frame = window.frameGeometry();
    // Centred along each side that fits; a side that does not starts at the screen's edge.
    if (size.width() <= screen.width())
        QVERIFY(qAbs(frame.center().x() - screen.center().x()) <= 1);
    else
        QCOMPARE(frame.left(), screen.left());
    if (size.height() <= screen.height())
        QVERIFY(qAbs(frame.center().y() - screen.center().y()) <= 1);
    else
        QCOMPARE(frame.top(), screen.top());
}

void WindowsTest::mainWindowOpensCentredOnItsScreen() {
    GuiFixture fixture;
    auto& windows = fixture.Create();
    windows.start({QStringLiteral("vestrane"), QString(), fixture.Firmware()});
    const MainWindow& main = *windows.mainWindow;
    const QRect screen = main.screen()->availableGeometry();
    const QRect frame = main.frameGeometry();
    // Without a window manager nothing else moves it from 0,0. The frame's
    // margins are known only from the first show, after the window was
    // placed: the centre may be off by half of them.
    const int slack = (frame.height() - main.height()) / 2 + 1;
    QVERIFY2(
        qAbs(frame.center().y() - screen.center().y()) <= slack,
        qPrintable(
            QStringLiteral("frame %1,%2 %3x%4").arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height())));
    if (frame.width() <= screen.width())
        QVERIFY(qAbs(frame.center().x() - screen.center().x()) <= slack);
    else
        QCOMPARE(frame.left(), screen.left());
    // The window really moved from the origin, so the centring was not a coincidence.
    QVERIFY(frame.topLeft() != QPoint(0, 0));
}

void WindowsTest::toolWindowsArePlacedAgainstTheMainWindow() {
    GuiFixture fixture;
    auto& windows = fixture.Create();
    windows.start({QStringLiteral("vestrane"), QString(), fixture.Firmware()});
    MainWindow& main = *windows.mainWindow;
    main.move(100, 50);
    main.resize(main.width(), 400);
    const QRect frame = main.frameGeometry();

    main.userListsButton->click();
    QVERIFY(windows.userListsWindow->isVisible());
    // My applications opens with its frame's left edge at the main frame's right edge, level with
    // its top.
    QCOMPARE(windows.userListsWindow->frameGeometry().topLeft(), QPoint(100 + frame.width(), 50));
    // It opens at a fixed 300 by 283, whatever the main window's size.
    QCOMPARE(windows.userListsWindow->size(), QSize(300, 283));

    main.showListButton->click();
    QVERIFY(windows.deletionListWindow->isVisible());
    // The deletion list opens under the main frame, as wide as the main window and 200 high.
    QCOMPARE(windows.deletionListWindow->frameGeometry().topLeft(), QPoint(100, 50 + frame.height()));
    QCOMPARE(windows.deletionListWindow->width(), main.width());
    QCOMPARE(windows.deletionListWindow->height(), 200);

    // Moving the main window moves neither until they are shown again.
    main.move(150, 60);
    main.showListButton->click();
    // Clicking while the window is already shown does not move it.
    QCOMPARE(windows.deletionListWindow->frameGeometry().topLeft(), QPoint(100, 50 + frame.height()));
    windows.deletionListWindow->hide();
    windows.userListsWindow->hide();
    main.showListButton->click();
    main.userListsButton->click();
    // After being hidden and shown again, both windows are placed against the main window's new
    // position.
    QCOMPARE(windows.deletionListWindow->frameGeometry().topLeft(), QPoint(150, 60 + frame.height()));
    QCOMPARE(windows.userListsWindow->frameGeometry().topLeft(), QPoint(150 + frame.width(), 60));
}

void WindowsTest::escapeClosesToolWindowsAndFocusComesBackFromABox() {
    GuiFixture fixture;
    auto& windows = fixture.Create();
    windows.start({QStringLiteral("vestrane"), QString(), fixture.Firmware()});
    MainWindow& main = *windows.mainWindow;
    // Escape where the focus is, in each tool window.
    main.userListsButton->click();
    QTest::keyClick(windows.userListsWindow->listsWidget, Qt::Key_Escape);
    QVERIFY(!windows.userListsWindow->isVisible());
    main.showListButton->click();
    QTest::keyClick(windows.deletionListWindow->listView, Qt::Key_Escape);
    QVERIFY(!windows.deletionListWindow->isVisible());

    // A box closed leaves the focus where it was before the box came.
    main.activateWindow();
    main.calculateButton->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(main.calculateButton));
    // Unattended is turned off so that Messages::Error shows a real modal box. The zero timer then
    // closes it from inside its own event loop.
    Messages::SetUnattended(false);
    QTimer::singleShot(0, &main, [] {
        if (QWidget* box = QApplication::activeModalWidget()) box->close();
    });
    Messages::Error(&main, QStringLiteral("Closed at once"));
    // Unattended mode is restored so that later messages are recorded rather than shown.
    Messages::SetUnattended(true);
    // QTRY polls, since focus comes back through queued events once the box closes.
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(main.calculateButton));
}

void WindowsTest::viewerShowsAVeryLongListThroughAModel() {
    GuiFixture fixture;
    auto& windows = fixture.Create();
    windows.start({QStringLiteral("vestrane"), QString(), fixture.Firmware()});
    std::vector<ListEntry> entries;
    // The count is large enough that one widget item per line would be impractical; the view goes
    // through a model.
    const int count = 200000;
    entries.reserve(count);
    for (int i = 0; i < count; ++i)
        entries.push_back({fixture.Firmware(), QStringLiteral("\\sys\\bin\\file%1.dll").arg(i)});
    windows.deletionListWindow->model().append(std::move(entries));
    windows.mainWindow->showListButton->click();

    QListView* view = windows.deletionListWindow->listView;
    // The view is a plain QListView over a model, not a QListWidget.
    QVERIFY(qobject_cast<QListWidget*>(view) == nullptr);
    QCOMPARE(view->model()->rowCount(), count);
    view->scrollToBottom();
    QApplication::processEvents();
    // The row at the bottom of the viewport after scrolling must be among the last hundred.
    const QModelIndex last = view->indexAt(QPoint(4, view->viewport()->height() - 4));
    QVERIFY(last.isValid());
    QVERIFY(last.row() > count - 100);
    // The list line's separators are shown as the system's, not mixed (a
    // mark may follow the path once the lines have been looked at).
    const QString shown = view->model()->index(count - 1, 0).data().toString();
    QVERIFY2(shown.startsWith(fixture.Firmware() + QStringLiteral("/sys/bin/file199999.dll")), qPrintable(shown));
    QVERIFY2(!shown.contains(u'\\'), qPrintable(shown));
}

void WindowsTest::viewerMarksLinesThatNameNoFile() {
    GuiFixture fixture;
    fixture.tree.Write(QStringLiteral("program/lang/English.lng"),
                       vestrane::test::ReadBytes(QStringLiteral(VESTRANE_SOURCE_DIR "/data/lang/English.lng")));
    fixture.tree.Write(QStringLiteral("program/lang/Russian.lng"),
                       vestrane::test::ReadBytes(QStringLiteral(VESTRANE_SOURCE_DIR "/data/lang/Russian.lng")));
    // A link to itself: looking at it fails, which is not "no such file".
    const QString looped = fixture.tree.Path(QStringLiteral("firmware/SYS/bin/looped.exe"));
    // A link to itself makes looking at the file fail with an error other than "not found".
    QVERIFY(QFile::link(looped, looped));
    auto& windows = fixture.Create();
    windows.start({QStringLiteral("vestrane"), QString(), fixture.Firmware()});
    const QString firmware = fixture.Firmware();
    // The five cases are: a present file, a missing file, a folder, a path leading out of the
    // firmware, and the looped link.
    windows.session->appendToDeletionList({{firmware, QStringLiteral("\\sys\\bin\\calcsoft.exe")},
                                           {firmware, QStringLiteral("\\sys\\bin\\gone.exe")},
                                           {firmware, QStringLiteral("\\sys\\bin")},
                                           {firmware, QStringLiteral("\\..\\beside.txt")},
                                           {firmware, QStringLiteral("\\sys\\bin\\looped.exe")}});
    windows.mainWindow->showListButton->click();
    auto& model = windows.deletionListWindow->model();
    // The checks on the lines come in later, so the test waits until all five have been looked at.
    QTRY_COMPARE(model.looks().size(), size_t{5});

    const auto text = [&](int row) { return model.index(row).data(Qt::AccessibleTextRole).toString(); };
    const auto marked = [&](int row) { return !model.index(row).data(Qt::DecorationRole).isNull(); };
    // The mark is joined to the path by two spaces, an em dash and a space.
    const QString dash = QStringLiteral("  \u2014 ");
    // What a screen reader reads is what is shown: the path, then the mark.
    for (int row = 0; row < 5; ++row) QCOMPARE(model.index(row).data().toString(), text(row));
    QCOMPARE(text(0), firmware + QStringLiteral("/sys/bin/calcsoft.exe"));
    QVERIFY(!marked(0));
    QCOMPARE(text(1), firmware + QStringLiteral("/sys/bin/gone.exe") + dash + QStringLiteral("not in the firmware"));
    QCOMPARE(text(2),
             firmware + QStringLiteral("/sys/bin") + dash + QStringLiteral("a folder, not a file: Delete leaves it"));
    QCOMPARE(text(3), firmware + QStringLiteral("/../beside.txt") + dash +
                          QStringLiteral("leads out of the firmware folder: Delete leaves it"));
    QVERIFY2(text(4).startsWith(firmware + QStringLiteral("/sys/bin/looped.exe") + dash +
                                QStringLiteral("could not be looked at: ") + looped + QStringLiteral(": ")),
             qPrintable(text(4)));
    for (int row = 1; row < 5; ++row) QVERIFY(marked(row));

    // The marks follow the language.
    windows.mainWindow->languageComboBox->setCurrentIndex(1);
    QCOMPARE(text(1), firmware + QStringLiteral("/sys/bin/gone.exe") + dash + QStringLiteral("нет в прошивке"));

    // After Delete the file that went is marked as well.
    windows.mainWindow->languageComboBox->setCurrentIndex(0);
    windows.mainWindow->setAllApplicationsTicked(false);
    Messages::ClearShown();
    // The sample registers Calculator: Delete asks before it leaves the
    // registration without the executable, and is told yes.
    Messages::SetNextAnswer(Messages::Answer::Ok);
    windows.mainWindow->deleteButton->click();
    // Delete removed the executable after the confirmation was answered.
    QVERIFY(!fixture.tree.Exists(QStringLiteral("firmware/SYS/bin/Calcsoft.exe")));
    QTRY_COMPARE(text(0),
                 firmware + QStringLiteral("/sys/bin/calcsoft.exe") + dash + QStringLiteral("not in the firmware"));
}

void WindowsTest::myApplicationsKeepsTicksWhenListsAreAdded() {
    GuiFixture fixture;
    fixture.tree.Write(QStringLiteral("program/MyApp/Beta.txt"), "\\b.txt\r\n");
    fixture.tree.Write(QStringLiteral("program/MyApp/Alpha.txt"), "\\a.txt\r\n");
    // A folder named like a list file is still listed, as "Folder".
    fixture.tree.MakeDir(QStringLiteral("program/MyApp/Folder.txt"));
    auto& windows = fixture.Create();
    QListWidget* list = windows.userListsWindow->listsWidget;
    QCOMPARE(ItemTexts(list), (QStringList{QStringLiteral("Alpha"), QStringLiteral("Beta"), QStringLiteral("Folder")}));
    QCOMPARE(windows.userListsWindow->tickedLists(), QStringList());

    list->item(0)->setCheckState(Qt::Checked);
    windows.userListsWindow->show();
    // Closing only hides the window, so ticks survive it.
    windows.userListsWindow->close();  // hides; the ticks stay
    fixture.tree.Write(QStringLiteral("program/MyApp/Gamma.txt"), "\\g.txt\r\n");
    // Reloading picks up Gamma and keeps Alpha's tick by its name.
    windows.userListsWindow->loadUserLists();
    QCOMPARE(ItemTexts(list), (QStringList{QStringLiteral("Alpha"), QStringLiteral("Beta"), QStringLiteral("Folder"),
                                           QStringLiteral("Gamma")}));
    QCOMPARE(windows.userListsWindow->tickedLists(), QStringList{QStringLiteral("Alpha")});
    // The main window's selection reads its user lists from this window.
    QCOMPARE(windows.mainWindow->currentSelection().userLists, QStringList{QStringLiteral("Alpha")});
}

void WindowsTest::myApplicationsColumnsAreAsWideAsTheList() {
    GuiFixture fixture;
    for (int i = 0; i < 60; ++i)
        fixture.tree.Write(QStringLiteral("program/MyApp/List %1.txt").arg(i, 2, 10, QLatin1Char('0')), "\\a.txt\r\n");
    auto& windows = fixture.Create();
    windows.start({QStringLiteral("vestrane"), QString(), fixture.Firmware()});
    windows.mainWindow->userListsButton->click();
    QListWidget* list = windows.userListsWindow->listsWidget;
    QCoreApplication::processEvents();
    for (const int width : {300, 420}) {
        windows.userListsWindow->resize(width, 283);
        QCoreApplication::processEvents();
        // Each column is exactly as wide as the viewport, so further columns are reached by
        // horizontal scrolling, as the scroll bar check shows.
        const int column = list->viewport()->width();
        // Every item starts a whole number of list widths to the right; more than one column is used.
        std::set<int> lefts;
        for (int i = 0; i < list->count(); ++i) {
            const int left = list->visualItemRect(list->item(i)).left();
            QVERIFY2(left % column == 0,
                     qPrintable(QStringLiteral("item %1 at %2, column %3").arg(i).arg(left).arg(column)));
            lefts.insert(left);
        }
        // With 60 lists there is more than one column at both widths.
        QVERIFY(lefts.size() > 1);
        QVERIFY(list->horizontalScrollBar()->maximum() > 0);
    }
}

void WindowsTest::listCreationBrowseFillsTheFolderField() {
    GuiFixture fixture;
    auto& windows = fixture.Create();
    // The dialog opens with a default name and the language-pack box ticked.
    QCOMPARE(windows.createListDialog->nameEdit->text(), QStringLiteral("NewApp"));
    QVERIFY(windows.createListDialog->languagePackCheckBox->isChecked());
    FolderChooser::SetNextDirectory(QStringLiteral("/srv/unpacked"));
    windows.createListDialog->browseButton->click();
    QCOMPARE(windows.createListDialog->folderEdit->text(), QStringLiteral("/srv/unpacked"));
    FolderChooser::SetNextDirectory(QString());
    windows.createListDialog->browseButton->click();
    // A cancelled browse empties the folder field.
    QCOMPARE(windows.createListDialog->folderEdit->text(), QString());
}

void WindowsTest::donationBoxesHoldTheDecodedAccounts() {
    GuiFixture fixture;
    auto& windows = fixture.Create();
    const QLineEdit* boxes[] = {windows.donationWindow->webMoneyEdit1, windows.donationWindow->webMoneyEdit2,
                                windows.donationWindow->webMoneyEdit3, windows.donationWindow->webMoneyEdit4,
                                windows.donationWindow->yandexEdit};
    const QStringList expected{QStringLiteral("Z000000000000"), QStringLiteral("R000000000000"),
                               QStringLiteral("E000000000000"), QStringLiteral("U000000000000"),
                               QStringLiteral("410000000000000")};
    // Each box is compared in order with its expected decoded text and must be read-only.
    for (int i = 0; i < 5; ++i) {
        QCOMPARE(boxes[i]->text(), expected[i]);
        QVERIFY(boxes[i]->isReadOnly());
    }
    QVERIFY(windows.donationWindow->appealText->isReadOnly());
}

void WindowsTest::decodeBase64Text_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("decoded");
    QTest::newRow("plain") << QStringLiteral("SGVsbG8=") << QStringLiteral("Hello");
    QTest::newRow("empty") << QString() << QString();
    // The CR and LF in the middle are skipped and decoding goes on.
    QTest::newRow("stray characters skipped") << QStringLiteral("SGVs\r\nbG8=") << QStringLiteral("Hello");
    QTest::newRow("bytes of the ANSI code page") << QStringLiteral("z/Do4uXy") << QStringLiteral("Привет");
    // Only one decoding is done: the stored text encodes another base64 text, which is returned as
    // it is.
    QTest::newRow("first of two decodings") << QStringLiteral("U0dWc2JHOD0=") << QStringLiteral("SGVsbG8=");
}

void WindowsTest::decodeBase64Text() {
    QFETCH(QString, stored);
    QFETCH(QString, decoded);
    QCOMPARE(DecodeBase64Text(stored), decoded);
}

void WindowsTest::unreadableListFileIsShownAndTheProgramGoesOn() {
    GuiFixture fixture;
    // Removing the Notes list makes detection fail at that file.
    QVERIFY(QFile::remove(fixture.tree.Path(QStringLiteral("program/SISDel/Notes.txt"))));
    auto& windows = fixture.Create();
    windows.start({QStringLiteral("vestrane"), QString(), fixture.Firmware()});
    QVERIFY(windows.mainWindow->isVisible());
    // The failure is shown once and the main window still opens.
    QCOMPARE(GuiFixture::Errors().size(), 1);
    QVERIFY2(GuiFixture::Errors().first().contains(QStringLiteral("Notes.txt")),
             qPrintable(GuiFixture::Errors().first()));
    QVERIFY(QApplication::overrideCursor() == nullptr);
    // Boxes probed before the failure keep their new state.
    const std::set<int> ticked = fixture.TickedBoxes();
    QVERIFY(!ticked.empty());
    // Boxes already probed before the failure keep their ticks, and each of them is one of the
    // sample's boxes.
    for (int box : ticked) QVERIFY(GuiFixture::SampleBoxes().count(box) == 1);

    // The program goes on: the next command runs and fails the same way.
    FolderChooser::SetNextDirectory(fixture.Firmware());
    // Browsing runs detection again, which fails the same way and adds a second error.
    windows.mainWindow->browseButton->click();
    QCOMPARE(GuiFixture::Errors().size(), 2);
}

void WindowsTest::closingDeletesTheTemporaryFolder() {
    GuiFixture fixture;
    fixture.tree.Write(QStringLiteral("program/temp/Calc/sys/bin/calc.exe"));
    fixture.tree.Write(QStringLiteral("program/SISDel/keep.txt"));
    auto& windows = fixture.Create();
    windows.start({QStringLiteral("vestrane"), QString(), fixture.Firmware()});
    windows.mainWindow->showListButton->click();
    QVERIFY(windows.mainWindow->close());
    // Closing removes program/temp but leaves SISDel's files.
    QVERIFY(!fixture.tree.Exists(QStringLiteral("program/temp")));
    QVERIFY(fixture.tree.Exists(QStringLiteral("program/SISDel/keep.txt")));
    QVERIFY(!windows.deletionListWindow->isVisible());

    // No temporary folder: closing is just as quiet.
    GuiFixture second;
    auto& again = second.Create();
    again.start({QStringLiteral("vestrane"), QString(), second.Firmware()});
    QVERIFY(again.mainWindow->close());
    // With no temp folder, closing reports nothing.
    QVERIFY(GuiFixture::Errors().isEmpty());

    // A firmware folder kept inside "temp" is never removed with it.
    GuiFixture third;
    third.tree.Write(QStringLiteral("program/temp/fw/sys/bin/calc.exe"), "mine");
    auto& kept = third.Create();
    kept.start({QStringLiteral("vestrane"), QString(), third.tree.Path(QStringLiteral("program/temp/fw"))});
    QVERIFY(kept.mainWindow->close());
    // The firmware's file is still there, with its content unchanged.
    QCOMPARE(third.tree.Read(QStringLiteral("program/temp/fw/sys/bin/calc.exe")), QByteArray("mine"));
}

void WindowsTest::everyControlIsNamedAndAnnounced() {
    GuiFixture fixture;
    auto& windows = fixture.Create();
    const QWidget* all[] = {windows.mainWindow.get(),       windows.firmwareFolderDialog.get(),
                            windows.userListsWindow.get(),  windows.donationWindow.get(),
                            windows.createListDialog.get(), windows.deletionListWindow.get()};
    for (const QWidget* window : all) {
        QVERIFY(!window->objectName().isEmpty());
        for (const QWidget* control : window->findChildren<QWidget*>()) {
            // Here a control is a button, line edit, combo box or list view; labels and containers
            // are not checked.
            const bool isControl = qobject_cast<const QAbstractButton*>(control) ||
                                   qobject_cast<const QLineEdit*>(control) || qobject_cast<const QComboBox*>(control) ||
                                   qobject_cast<const QListView*>(control);
            if (!isControl || PartOfComboBox(control)) continue;
            QVERIFY2(!control->objectName().isEmpty(), control->metaObject()->className());
            // A button needs visible text or an accessible name, so that one with only an icon is
            // still announced.
            if (const auto* button = qobject_cast<const QAbstractButton*>(control))
                QVERIFY2(!button->text().isEmpty() || !button->accessibleName().isEmpty(),
                         qPrintable(button->objectName()));
        }
    }
    // The tooltip repeats the accessible name and adds the key in brackets.
    QCOMPARE(windows.mainWindow->addButton->toolTip(),
             windows.mainWindow->addButton->accessibleName() + QStringLiteral(" (F6)"));
    // Box 20's hint is used as its tooltip.
    QCOMPARE(windows.mainWindow->applicationBox(20)->toolTip(), QStringLiteral("Голосовые команды"));
    // Numbers with no box give null, as 48 and 10 do.
    QVERIFY(windows.mainWindow->applicationBox(48) == nullptr);
    QVERIFY(windows.mainWindow->applicationBox(10) == nullptr);
}

// My applications and the deletion list open beside and under the main
// window; the offscreen default screen (800 pixels wide) has no room there.
int main(int argc, char* argv[]) {
    QTemporaryDir folder;
    // The wide screen is set up before QApplication exists, because the platform's screens are
    // made when the application starts. If it fails, the run ends with 1.
    if (!vestrane::test::UseWideOffscreenScreen(folder)) return 1;
    QApplication application(argc, argv);
    WindowsTest test;
    // qExec runs every private slot of the test in declaration order.
    return QTest::qExec(&test, argc, argv);
}
#include "WindowsTest.moc"
