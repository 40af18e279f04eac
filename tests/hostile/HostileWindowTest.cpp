// SPDX-License-Identifier: GPL-3.0-or-later
// Bad input reaching the windows: folder names that would rewrite the
// settings, firmware folders no command may change, and what the stored
// files say.

#include "gui/GuiFixture.h"

#include "engine/HeldTexts.h"
#include "gui/CommandLine.h"
#include "gui/CreateListDialog.h"
#include "gui/DeletionListWindow.h"
#include "gui/DonationWindow.h"
#include "gui/EngineRunner.h"
#include "gui/FirmwareFolderDialog.h"
#include "gui/MainWindow.h"
#include "gui/Messages.h"
#include "gui/Session.h"
#include "gui/UserListsWindow.h"
#include "platform/IniFile.h"
#include "support/HomeAt.h"
#include "support/TempTree.h"
#include "support/WideScreen.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <thread>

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
