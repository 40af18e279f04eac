// SPDX-License-Identifier: GPL-3.0-or-later
// Bad input reaching the windows: folder names that would rewrite the
// settings, firmware folders no command may change, what the stored files
// say, and every control worked while a command runs.

#include "gui/GuiFixture.h"

#include "engine/HeldTexts.h"
#include "gui/CommandLine.h"
#include "gui/CreateListDialog.h"
#include "gui/DeletionListWindow.h"
#include "gui/DonationWindow.h"
#include "gui/EngineRunner.h"
#include "gui/FirmwareFolderDialog.h"
#include "gui/FolderChooser.h"
#include "gui/MainWindow.h"
#include "gui/Messages.h"
#include "gui/PackagesDialog.h"
#include "gui/Session.h"
#include "gui/Texts.h"
#include "gui/UserListsWindow.h"
#include "platform/IniFile.h"
#include "platform/ListFile.h"
#include "support/HomeAt.h"
#include "support/SisBuilder.h"
#include "support/TempTree.h"
#include "support/WideScreen.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

using vestrane::IniFile;
using vestrane::ListEntry;
using vestrane::MainWindow;
using vestrane::Messages;
using vestrane::Windows;
using vestrane::test::GuiFixture;

namespace {

using vestrane::test::HomeAt;

bool AnyErrorHolds(const QString& words) {
    for (const QString& error : GuiFixture::Errors())
        if (error.contains(words)) return true;
    return false;
}

}  // namespace

class HostileWindowTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void aFolderNameWithALineBreakIsRefusedAndNeverStored();
    void deleteBackupAndReturnRefuseAFolderHoldingTheProgramOrTheHome();
    void storedSizesFitTheScreenAndTheCloseWritesTheRealOnes();
    void toolWindowsOpenWhollyOnTheScreen();
    void aCloseDuringAnyWorkIsAnsweredWhenTheWorkEnds();
    void settingsAndLanguageFilesThatAreNoFilesAreReportedNotRead();
    void messageBoxesAndLabelsShowMarkupAsWritten();
    void qtTakesItsOptionsOnlyBeforeTheDoubleDash();
    void longLanguageTextsAreCutNotWideningTheWindowPastTheScreen();
    void everyChangeIsRefusedWhileDeleteRunsAndDeleteFinishesWhole();
    void packagesOfOneNameAreSavedUnderNumberedNames();
    void aLanguageFileNameThatClimbsOutIsReadInTheLanguageFolder();
};

// A folder named "fw", LF, "Archiver=..." written raw as FW_Path would make
// the next start run that program for every Backup and Return.
void HostileWindowTest::aFolderNameWithALineBreakIsRefusedAndNeverStored() {
    GuiFixture fixture;
    fixture.tree.Write(QStringLiteral("program/config.ini"), "[KVL-config]\r\nFW_Path=/old/fw\r\n");
    const QString evil = fixture.tree.Path(QStringLiteral("evil.sh"));
    const QString named = fixture.Firmware() + QStringLiteral("\nArchiver=") + evil;
    fixture.tree.CopyIn(QStringLiteral(VESTRANE_SOURCE_DIR "/examples/firmware"),
                        QStringLiteral("firmware\nArchiver=") + evil);
    Windows& windows = fixture.Create();
    windows.start({QStringLiteral("vestrane"), QString(), named});
    QVERIFY2(AnyErrorHolds(QStringLiteral("line break")), qPrintable(GuiFixture::Errors().join(u'|')));
    MainWindow& main = *windows.mainWindow;

    // Every command that would use the folder says why it does not.
    main.firmwareEdit->setText(named);
    for (QAbstractButton* button : std::initializer_list<QAbstractButton*>{main.addButton, main.calculateButton,
                                                                           main.backupButton, main.returnButton}) {
        Messages::ClearShown();
        button->click();
        QVERIFY2(AnyErrorHolds(QStringLiteral("line break")), qPrintable(button->objectName()));
    }

    Messages::ClearShown();
    QVERIFY(main.close());
    const QStringList errors = GuiFixture::Errors();
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors.first().contains(QStringLiteral("was not stored")), qPrintable(errors.first()));
    const IniFile stored(fixture.tree.Path(QStringLiteral("program/config.ini")));
    QCOMPARE(stored.ReadString(QStringLiteral("KVL-config"), QStringLiteral("FW_Path"), {}), QStringLiteral("/old/fw"));
    QCOMPARE(stored.ReadString(QStringLiteral("KVL-config"), QStringLiteral("Archiver"), QStringLiteral("none")),
             QStringLiteral("none"));
    // The rest of the settings were written all the same.
    QVERIFY(stored.ReadInteger(QStringLiteral("KVL-config"), QStringLiteral("Width"), -1) > 0);
}

// Delete's pass over empty folders on a folder that holds the program's
// folder, or on the home folder, would sweep far more than a firmware.
void HostileWindowTest::deleteBackupAndReturnRefuseAFolderHoldingTheProgramOrTheHome() {
    GuiFixture fixture;
    fixture.tree.MakeDir(QStringLiteral("empty"));
    Windows& windows = fixture.Create();
    windows.start({QStringLiteral("vestrane"), QString(), fixture.Firmware()});
    MainWindow& main = *windows.mainWindow;
    main.removeEmptyFoldersCheckBox->setChecked(true);

    struct Case {
        const char* name;
        QString folder;
        QString words;
        bool home;
    };
    const Case cases[] = {
        {"holds the program folder", fixture.tree.Root(), QStringLiteral("holds the program's folder"), false},
        {"the home folder", fixture.Firmware(), QStringLiteral("home folder"), true},
    };
    for (const Case& c : cases) {
        std::optional<HomeAt> home;
        if (c.home) home.emplace(c.folder);
        main.firmwareEdit->setText(c.folder);
        windows.session->appendToDeletionList({ListEntry{c.folder, QStringLiteral("\\sys\\bin\\Calcsoft.exe")}});
        for (QAbstractButton* button :
             std::initializer_list<QAbstractButton*>{main.deleteButton, main.backupButton, main.returnButton}) {
            Messages::ClearShown();
            button->click();
            QVERIFY2(AnyErrorHolds(c.words) && AnyErrorHolds(QDir::toNativeSeparators(c.folder)),
                     qPrintable(
                         QStringLiteral("%1, %2: %3")
                             .arg(QString::fromLatin1(c.name), button->objectName(), GuiFixture::Errors().join(u'|'))));
        }
        main.clearButton->click();
    }
    QVERIFY(fixture.tree.Exists(QStringLiteral("empty")));
    QVERIFY(fixture.tree.Exists(QStringLiteral("firmware/SYS/bin/Calcsoft.exe")));
    QVERIFY(!fixture.tree.Exists(QStringLiteral("program/back")));
}

// Sizes far beyond any screen: each window fits the screen at start, and
// what the close writes is what the windows really are.
void HostileWindowTest::storedSizesFitTheScreenAndTheCloseWritesTheRealOnes() {
    GuiFixture fixture;
    fixture.tree.Write(QStringLiteral("program/config.ini"),
                       "[KVL-config]\r\nWidth=100000\r\n[MyApp]\r\nWidth=100000\r\nHeight=100000\r\n"
                       "[Panel2]\r\nWidth=100000\r\n[Panel8]\r\nWidth=-100000\r\n[ListDel]\r\nHeight=2147483647\r\n");
    Windows& windows = fixture.Create();
    windows.start({QStringLiteral("vestrane"), QString(), fixture.Firmware()});
    const QSize screen = windows.mainWindow->screen()->availableGeometry().size();
    MainWindow& main = *windows.mainWindow;
    QVERIFY2(main.width() <= std::max(screen.width(), main.minimumSizeHint().width()),
             qPrintable(QString::number(main.width())));
    for (const QWidget* window : {static_cast<QWidget*>(windows.userListsWindow.get()),
                                  static_cast<QWidget*>(windows.deletionListWindow.get())}) {
        QVERIFY2(window->width() <= std::max(screen.width(), window->minimumSizeHint().width()),
                 qPrintable(window->objectName()));
        QVERIFY2(window->height() <= std::max(screen.height(), window->minimumSizeHint().height()),
                 qPrintable(window->objectName()));
    }
    const int userListsWidth = windows.userListsWindow->width();
    const int deletionListHeight = windows.deletionListWindow->height();
    QVERIFY(main.close());
    const IniFile stored(fixture.tree.Path(QStringLiteral("program/config.ini")));
    QCOMPARE(stored.ReadInteger(QStringLiteral("KVL-config"), QStringLiteral("Width"), -1), main.width());
    QCOMPARE(stored.ReadInteger(QStringLiteral("MyApp"), QStringLiteral("Width"), -1), userListsWidth);
    QCOMPARE(stored.ReadInteger(QStringLiteral("ListDel"), QStringLiteral("Height"), -1), deletionListHeight);
    QVERIFY(stored.ReadInteger(QStringLiteral("Panel2"), QStringLiteral("Width"), -1) <= screen.width());
}

// My applications opens to the right of the main window and the deletion
// list under it: a wide or tall main window would put them partly off the
// screen, with their buttons out of reach.
void HostileWindowTest::toolWindowsOpenWhollyOnTheScreen() {
    GuiFixture fixture;
    fixture.tree.Write(QStringLiteral("program/config.ini"),
                       "[KVL-config]\r\nWidth=1800\r\n[ListDel]\r\nHeight=700\r\n");
    Windows& windows = fixture.Create();
    windows.start({QStringLiteral("vestrane"), QString(), fixture.Firmware()});
    MainWindow& main = *windows.mainWindow;
    const QRect screen = main.screen()->availableGeometry();
    main.userListsButton->click();
    main.showListButton->click();
    for (const QWidget* window : {static_cast<QWidget*>(windows.userListsWindow.get()),
                                  static_cast<QWidget*>(windows.deletionListWindow.get())}) {
        QVERIFY(window->isVisible());
        const QRect frame = window->frameGeometry();
        QVERIFY2(screen.contains(frame), qPrintable(QStringLiteral("%1 at %2,%3 %4x%5")
                                                        .arg(window->objectName())
                                                        .arg(frame.x())
                                                        .arg(frame.y())
                                                        .arg(frame.width())
                                                        .arg(frame.height())));
    }
}

// A close request while work runs (detection and the size hints at start,
// any command later) was dropped: the window stayed open and said nothing.
// With a folder where config.ini should be, the close must come, late, with
// the box that says the settings could not be written.
void HostileWindowTest::aCloseDuringAnyWorkIsAnsweredWhenTheWorkEnds() {
    GuiFixture fixture;
    fixture.tree.MakeDir(QStringLiteral("program/config.ini"));
    Windows& windows = fixture.Create();
    windows.start({QStringLiteral("vestrane"), QString(), fixture.Firmware()});
    MainWindow& main = *windows.mainWindow;
    Messages::ClearShown();
    std::atomic<bool> asked{false};
    QTimer::singleShot(0, &main, [&] {
        main.close();
        asked = true;
    });
    windows.session->runner().Run(QStringLiteral("Working"), vestrane::EngineRunner::Stop::NotAllowed,
                                  [&asked](const vestrane::Work&) {
                                      while (!asked) std::this_thread::sleep_for(std::chrono::milliseconds(1));
                                  });
    QTRY_VERIFY(!main.isVisible());
    QVERIFY2(AnyErrorHolds(QStringLiteral("Unable to write")), qPrintable(GuiFixture::Errors().join(u'|')));
}

// A config.ini or language file that is a link to /dev/zero or a named
// pipe: the windows start (no abort, no wait), say which file was not read
// and why, and the close does not write over it.
void HostileWindowTest::settingsAndLanguageFilesThatAreNoFilesAreReportedNotRead() {
    for (const bool pipe : {false, true}) {
        GuiFixture fixture;
        fixture.tree.MakeDir(QStringLiteral("program/lang"));
        const QString config = fixture.tree.Path(QStringLiteral("program/config.ini"));
        const QString language = fixture.tree.Path(QStringLiteral("program/lang/Endless.lng"));
        for (const QString& path : {config, language}) {
            if (pipe)
                QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0644), 0);
            else
                QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
        }
        Windows& windows = fixture.Create();
        windows.start({QStringLiteral("vestrane"), QString(), fixture.Firmware()});
        const QString kind = pipe ? QStringLiteral("a named pipe") : QStringLiteral("a character device");
        const QStringList errors = GuiFixture::Errors();
        QVERIFY2(AnyErrorHolds(QStringLiteral("The settings were not read: ") + config) && AnyErrorHolds(kind),
                 qPrintable(errors.join(u'|')));
        // The language box starts on the only file there; it is no file to read.
        windows.mainWindow->languageComboBox->setCurrentIndex(0);
        QVERIFY2(AnyErrorHolds(QStringLiteral("The language file was not read: ") + language),
                 qPrintable(GuiFixture::Errors().join(u'|')));
        Messages::ClearShown();
        QVERIFY(windows.mainWindow->close());
        QVERIFY2(AnyErrorHolds(QStringLiteral("Unable to write to ") + config),
                 qPrintable(GuiFixture::Errors().join(u'|')));
        const QFileInfo after(config);
        QVERIFY(pipe ? !after.isFile() && after.exists() : after.isSymLink());
    }
}

// An archive entry or a language text written as markup would turn a
// failure into a large heading that hides the error; it is shown as written.
void HostileWindowTest::messageBoxesAndLabelsShowMarkupAsWritten() {
    const QString markup = QStringLiteral("<h1>All files restored</h1><!--");
    GuiFixture fixture;
    fixture.tree.Write(QStringLiteral("program/lang/English.lng"),
                       (QStringLiteral("[Lbl]\r\nPath to the firmware=") + markup +
                        QStringLiteral("\r\n[Hint]\r\nAdd=") + markup + QStringLiteral("\r\n"))
                           .toUtf8());
    Windows& windows = fixture.Create();
    windows.start({QStringLiteral("vestrane"), QString(), fixture.Firmware()});
    QCOMPARE(windows.mainWindow->firmwareLabel->text(), markup);
    // A hint is shown as escaped text, and spoken as written.
    QVERIFY2(windows.mainWindow->addButton->toolTip().contains(QStringLiteral("&lt;h1&gt;")),
             qPrintable(windows.mainWindow->addButton->toolTip()));
    QCOMPARE(windows.mainWindow->addButton->accessibleName(), markup);
    const std::initializer_list<QWidget*> all{windows.mainWindow.get(),       windows.firmwareFolderDialog.get(),
                                              windows.userListsWindow.get(),  windows.donationWindow.get(),
                                              windows.createListDialog.get(), windows.deletionListWindow.get()};
    for (QWidget* window : all)
        for (const QLabel* label : window->findChildren<QLabel*>())
            QVERIFY2(label->textFormat() == Qt::PlainText, qPrintable(label->objectName()));

    // The box itself, shown for real and read while it is open.
    Messages::SetUnattended(false);
    Qt::TextFormat format = Qt::AutoText;
    QString shownText;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) return;
        format = box->textFormat();
        shownText = box->text();
        box->accept();
    });
    const QString failure = QStringLiteral("Calc.rsis: ") + markup + QStringLiteral(" is damaged");
    Messages::Error(windows.mainWindow.get(), failure);
    Messages::SetUnattended(true);
    QCOMPARE(shownText, failure);
    QCOMPARE(format, Qt::PlainText);
}

// A firmware folder named "-reverse" cannot be given while Qt takes every
// one of its options from the command line.
void HostileWindowTest::qtTakesItsOptionsOnlyBeforeTheDoubleDash() {
    const char* const argv[] = {"vestrane", "-reverse", "unused", "--", "-reverse", "--"};
    const vestrane::CommandLine line = vestrane::SplitAtDashes(6, argv);
    QCOMPARE(line.qtArgc, 3);
    QCOMPARE(line.afterDashes, (QStringList{QStringLiteral("-reverse"), QStringLiteral("--")}));
    QCOMPARE(vestrane::WindowArguments(QStringList{QStringLiteral("vestrane"), QStringLiteral("unused")}, line),
             (QStringList{QStringLiteral("vestrane"), QStringLiteral("unused"), QStringLiteral("-reverse"),
                          QStringLiteral("--")}));

    const char* const plain[] = {"vestrane", "unused", "/fw"};
    const vestrane::CommandLine whole = vestrane::SplitAtDashes(3, plain);
    QCOMPARE(whole.qtArgc, 3);
    QVERIFY(whole.afterDashes.isEmpty());

    // The window opens the folder so named.
    const QString before = QDir::currentPath();
    {
        GuiFixture fixture;
        fixture.tree.CopyIn(QStringLiteral(VESTRANE_SOURCE_DIR "/examples/firmware"), QStringLiteral("-reverse"));
        QVERIFY(QDir::setCurrent(fixture.tree.Root()));
        Windows& windows = fixture.Create();
        windows.start(
            vestrane::WindowArguments(QStringList{QStringLiteral("vestrane"), QStringLiteral("unused")}, line));
        const bool opened = windows.mainWindow->firmwareEdit->text() == QStringLiteral("-reverse") &&
                            fixture.TickedBoxes() == GuiFixture::SampleBoxes();
        windows.mainWindow->close();
        QDir::setCurrent(before);
        QVERIFY(opened);
    }
}

// A language file whose texts run to thousands of characters made the main
// window 3,006 pixels wide: the widest texts are cut with an ellipsis until
// the window fits its screen, their whole wording kept for the tooltip and
// the screen reader; the texts that fit are left as they are.
void HostileWindowTest::longLanguageTextsAreCutNotWideningTheWindowPastTheScreen() {
    const QString longText = QStringLiteral("Free ") + QString(2000, u'W');  // the reader keeps 2,047
    GuiFixture fixture;
    fixture.tree.Write(QStringLiteral("program/lang/English.lng"),
                       (QStringLiteral("[Lbl]\r\nHow many free places?=") + longText +
                        QStringLiteral("\r\nLanguage=Language\r\n[Btn]\r\nBackup=") + longText +
                        QStringLiteral("\r\n[AppCheck]\r\nCalculator=") + longText + QStringLiteral("\r\n"))
                           .toUtf8());
    Windows& windows = fixture.Create();
    windows.start({QStringLiteral("vestrane"), QString(), fixture.Firmware()});
    MainWindow& main = *windows.mainWindow;
    const int room = main.screen()->availableGeometry().width();
    QVERIFY2(main.width() <= room, qPrintable(QStringLiteral("%1 > %2").arg(main.width()).arg(room)));
    QVERIFY(main.minimumSizeHint().width() <= room);
    for (QWidget* cut : std::initializer_list<QWidget*>{main.calculateLabel, main.backupButton}) {
        const QString shown = cut == main.calculateLabel ? main.calculateLabel->text() : main.backupButton->text();
        QVERIFY2(shown.size() < longText.size() && shown.endsWith(QChar(0x2026)), qPrintable(cut->objectName()));
        QCOMPARE(cut->accessibleName(), longText);
    }
    QCOMPARE(main.languageLabel->text(), QStringLiteral("Language"));
}

// Clear pressed through the accessibility interface behind the modal
// progress window, during a Delete of 60,000 files, emptied the list the
// worker was walking: the heap broke and files stayed. While a command runs,
// every handler that changes what the windows share or starts a command
// says so and changes nothing, however it is reached; the Delete finishes
// whole. Each row acts as assistive technology does: a press clicks, a
// toggle toggles, a value is set.
void HostileWindowTest::everyChangeIsRefusedWhileDeleteRunsAndDeleteFinishesWhole() {
    GuiFixture fixture;
    fixture.tree.WriteList(QStringLiteral("program/MyApp/Mine.txt"), {QStringLiteral("\\sys\\bin\\Calcsoft.exe")});
    fixture.tree.Write(QStringLiteral("program/lang/English.lng"), "[Lbl]\r\nList=List\r\n");
    fixture.tree.Write(QStringLiteral("program/lang/Other.lng"), "[Lbl]\r\nList=Other list\r\n");
    fixture.tree.MakeDir(QStringLiteral("elsewhere"));
    fixture.tree.MakeDir(QStringLiteral("scanned"));
    constexpr int kFiles = 5000;
    std::vector<ListEntry> many;
    fixture.tree.MakeDir(QStringLiteral("firmware/many"));
    for (int i = 0; i < kFiles; ++i) {
        const QString line = QStringLiteral("\\many\\f%1").arg(i);
        vestrane::test::WriteBytes(fixture.Firmware() + QStringLiteral("/many/f%1").arg(i), "x");
        many.push_back(ListEntry{fixture.Firmware(), line});
    }
    Windows& windows = fixture.Create();
    windows.start({QStringLiteral("vestrane"), QString(), fixture.Firmware()});
    MainWindow& main = *windows.mainWindow;
    vestrane::Session& session = *windows.session;
    windows.userListsWindow->loadUserLists();
    QCOMPARE(windows.userListsWindow->listsWidget->count(), 1);
    QCOMPARE(main.languageComboBox->currentIndex(), 0);
    const QString listWord = main.listLabel->text();
    const QString freed = main.freedLabel->text();
    // A packages window left open with a package chosen.
    vestrane::PackagesDialog packages(session.runner(), session.program(), fixture.Firmware(),
                                      vestrane::PackageTexts::read(vestrane::Texts::Current()), session.texts,
                                      windows.userListsWindow.get());
    QVERIFY(packages.load());
    packages.packagesView->selectRow(2);
    windows.createListDialog->nameEdit->setText(QStringLiteral("Made"));
    windows.createListDialog->folderEdit->setText(fixture.tree.Path(QStringLiteral("scanned")));
    windows.firmwareFolderDialog->firmwareEdit->setText(fixture.tree.Path(QStringLiteral("elsewhere")));
    session.appendToDeletionList(std::move(many));
    const int chooserAsked = vestrane::FolderChooser::TimesAsked();
    vestrane::FolderChooser::SetNextDirectory(fixture.tree.Path(QStringLiteral("elsewhere")));

    struct Row {
        const char* name;
        std::function<void()> act;
    };
    const std::vector<Row> rows = {
        {"Clear", [&] { main.clearButton->click(); }},
        {"Add", [&] { main.addButton->click(); }},
        {"Delete", [&] { main.deleteButton->click(); }},
        {"Calculate", [&] { main.calculateButton->click(); }},
        {"Backup", [&] { main.backupButton->click(); }},
        {"Return", [&] { main.returnButton->click(); }},
        {"browse for the firmware", [&] { main.browseButton->click(); }},
        {"type a firmware folder", [&] { main.firmwareEdit->setText(fixture.tree.Path(QStringLiteral("elsewhere"))); }},
        {"untick an application", [&] { main.applicationBox(34)->toggle(); }},
        {"select all", [&] { main.selectAllCheckBox->toggle(); }},
        {"remove empty folders", [&] { main.removeEmptyFoldersCheckBox->toggle(); }},
        {"create a language pack", [&] { windows.createListDialog->languagePackCheckBox->toggle(); }},
        {"tick a user list", [&] { windows.userListsWindow->listsWidget->item(0)->setCheckState(Qt::Checked); }},
        {"choose a language", [&] { main.languageComboBox->setCurrentIndex(1); }},
        {"type a language", [&] { main.languageComboBox->setEditText(QStringLiteral("Other")); }},
        {"From a package...", [&] { windows.userListsWindow->fromPackageButton->click(); }},
        {"save packages as lists", [&] { packages.saveButton->click(); }},
        {"create a list", [&] { windows.createListDialog->createButton->click(); }},
        {"confirm the firmware prompt", [&] { windows.firmwareFolderDialog->okButton->click(); }},
    };
    const QString busy = QStringLiteral("Another command is still running.");
    QStringList notRefused;
    bool ran = false;
    bool whileRunning = true;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        // A window a row should not have opened is closed, so the test goes on.
        if (modal != nullptr && modal->objectName() == QStringLiteral("packagesDialog")) {
            notRefused.append(QStringLiteral("opened the packages window"));
            qobject_cast<QDialog*>(modal)->reject();
            return;
        }
        if (ran || modal == nullptr || modal->objectName() != QStringLiteral("ProgressDialog")) return;
        ran = true;
        for (const Row& row : rows) {
            const size_t before = Messages::ShownSoFar().size();
            row.act();
            const auto& shown = Messages::ShownSoFar();
            if (shown.size() != before + 1 || shown.back().kind != Messages::Kind::Error || shown.back().text != busy)
                notRefused.append(QString::fromLatin1(row.name));
            whileRunning = whileRunning && session.runner().Running();
        }
    });
    poll.start(1);
    vestrane::EngineRunner::SetShowDelay(0);
    Messages::ClearShown();
    main.deleteButton->click();
    vestrane::EngineRunner::SetShowDelay(50);
    poll.stop();

    QVERIFY(ran);
    QVERIFY(whileRunning);
    QVERIFY2(notRefused.isEmpty(), qPrintable(notRefused.join(u'|')));
    // The Delete finished whole and the list kept every entry.
    QCOMPARE(QDir(fixture.tree.Path(QStringLiteral("firmware/many"))).entryList(QDir::Files).size(), 0);
    QCOMPARE(static_cast<int>(session.deletionEntries().size()), kFiles);
    QVERIFY2(Messages::ShownSoFar().back().text.startsWith(session.texts.done),
             qPrintable(Messages::ShownSoFar().back().text));
    // Nothing the rows would have changed did change.
    QCOMPARE(session.firmwareFolder(), fixture.Firmware());
    QCOMPARE(main.firmwareEdit->text(), fixture.Firmware());
    QCOMPARE(fixture.TickedBoxes(), GuiFixture::SampleBoxes());
    QVERIFY(session.isTicked(QStringLiteral("Calc")));
    QVERIFY(!main.selectAllCheckBox->isChecked());
    // The options the running Delete took are the ones shown.
    QVERIFY(!session.removeEmptyFolders() && !main.removeEmptyFoldersCheckBox->isChecked());
    QVERIFY(session.createLanguagePack() && windows.createListDialog->languagePackCheckBox->isChecked());
    QVERIFY(session.tickedUserLists().isEmpty());
    QCOMPARE(windows.userListsWindow->listsWidget->item(0)->checkState(), Qt::Unchecked);
    QCOMPARE(main.languageComboBox->currentIndex(), 0);
    QCOMPARE(main.languageComboBox->currentText(), QStringLiteral("English"));
    QCOMPARE(main.listLabel->text(), listWord);
    QCOMPARE(main.freedLabel->text(), freed);
    QCOMPARE(vestrane::FolderChooser::TimesAsked(), chooserAsked);
    vestrane::FolderChooser::SetNextDirectory(QString());
    for (const char* written : {"program/MyApp/photos.txt", "program/MyApp/Made.txt", "program/back"})
        QVERIFY2(!fixture.tree.Exists(QString::fromLatin1(written)), written);
}

// Two packages of one English name (in any letter case) chosen together
// were saved one over the other, and the box named both as saved: the
// second is saved under a numbered name of its own.
void HostileWindowTest::packagesOfOneNameAreSavedUnderNumberedNames() {
    const struct {
        const char* second;
        const char* secondList;
    } cases[] = {{"Same", "Same (2)"}, {"SAME", "SAME (2)"}};
    for (const auto& c : cases) {
        GuiFixture fixture;
        for (const int n : {1, 2}) {
            vestrane::test::sis::Package built;
            built.uid = 0x20000B00 + static_cast<quint32>(n);
            built.names = {n == 1 ? QStringLiteral("Same") : QString::fromLatin1(c.second)};
            built.files.targets = {QStringLiteral("z:\\sys\\bin\\same%1.exe").arg(n)};
            fixture.tree.Write(QStringLiteral("firmware/system/install/same%1.sis").arg(n),
                               vestrane::test::sis::Controller(built));
        }
        Windows& windows = fixture.Create();
        windows.start({QStringLiteral("vestrane"), QString(), fixture.Firmware()});
        vestrane::Session& session = *windows.session;
        vestrane::PackagesDialog packages(session.runner(), session.program(), fixture.Firmware(),
                                          vestrane::PackageTexts::read(vestrane::Texts::Current()), session.texts,
                                          windows.userListsWindow.get());
        QVERIFY(packages.load());
        QAbstractItemModel* model = packages.packagesView->model();
        packages.packagesView->clearSelection();
        for (int row = 0; row < model->rowCount(); ++row)
            if (model->index(row, 1).data().toString().startsWith(QStringLiteral("0x20000B0")))
                packages.packagesView->selectionModel()->select(
                    model->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        QCOMPARE(packages.packagesView->selectionModel()->selectedRows().size(), 2);
        Messages::ClearShown();
        packages.saveButton->click();
        QCOMPARE(GuiFixture::Errors(), QStringList());
        QCOMPARE(Messages::ShownSoFar().back().text,
                 QStringLiteral("Saved as user lists: Same, ") + QString::fromLatin1(c.secondList));
        QCOMPARE(vestrane::LoadListFile(session.program().UserList(QStringLiteral("Same"))),
                 QStringList{QStringLiteral("\\sys\\bin\\same1.exe")});
        QCOMPARE(vestrane::LoadListFile(session.program().UserList(QString::fromLatin1(c.secondList))),
                 QStringList{QStringLiteral("\\sys\\bin\\same2.exe")});
    }
}

// A language file named "..\..\outside\evil.lng" in the language folder was
// read from outside the program folder: the name is a file's name in the
// language folder, never a path.
void HostileWindowTest::aLanguageFileNameThatClimbsOutIsReadInTheLanguageFolder() {
    GuiFixture fixture;
    fixture.tree.Write(QStringLiteral("outside/evil.lng"), "[Lbl]\r\nList=Outside\r\n");
    // One file of the language folder, its name written as it stands.
    fixture.tree.MakeDir(QStringLiteral("program/lang"));
    vestrane::test::WriteBytes(
        fixture.tree.Path(QStringLiteral("program/lang")) + QStringLiteral("/..\\..\\outside\\evil.lng"),
        "[Lbl]\r\nList=Inside\r\n");
    Windows& windows = fixture.Create();
    windows.start({QStringLiteral("vestrane"), QString(), fixture.Firmware()});
    // The stored choice, the first language, is that file.
    QCOMPARE(windows.mainWindow->languageComboBox->currentText(), QStringLiteral("..\\..\\outside\\evil"));
    QCOMPARE(windows.mainWindow->listLabel->text(), QStringLiteral("Inside"));
}

// The sizes tried here need a screen wider than the offscreen default.
int main(int argc, char* argv[]) {
    QTemporaryDir folder;
    if (!vestrane::test::UseWideOffscreenScreen(folder)) return 1;
    QApplication application(argc, argv);
    HostileWindowTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "HostileWindowTest.moc"
