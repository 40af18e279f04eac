// SPDX-License-Identifier: GPL-3.0-or-later
#include "GuiFixture.h"

#include "engine/HeldTexts.h"
#include "engine/Removal.h"
#include "gui/ApplicationBoxes.h"
#include "gui/CreateListDialog.h"
#include "gui/DeletionListWindow.h"
#include "gui/FolderChooser.h"
#include "gui/MainWindow.h"
#include "gui/Messages.h"
#include "gui/Session.h"
#include "gui/Texts.h"
#include "gui/UserListsWindow.h"
#include "platform/RunFolder.h"
#include "support/FaultyFileSystem.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <map>
#include <utility>

using vestrane::HeldTexts;
using vestrane::ListEntry;
using vestrane::MainWindow;
using vestrane::Messages;
using vestrane::test::GuiFixture;

namespace {

using Answer = Messages::Answer;

// Gathers the text of every message box recorded since the last Messages::ClearShown, in the order
// shown, so a test can compare the whole run at once. The kind of each box is dropped; tests that
// need it read ShownSoFar directly.
QStringList Shown() {
    QStringList texts;
    for (const Messages::Shown& shown : Messages::ShownSoFar()) texts.append(shown.text);
    return texts;
}

/// Every file under `root` with its bytes, by path relative to `root`.
std::map<QString, QByteArray> Snapshot(const QString& root) {
    // Keys are the path with the root cut off by mid(root.size()), so they begin with '/'. Two
    // snapshots of the same tree therefore compare equal, bytes included. Hidden files count too.
    // A file that fails to open is left out, so it looks the same as an absent one.
    std::map<QString, QByteArray> files;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        if (file.open(QIODevice::ReadOnly)) files[path.mid(root.size())] = file.readAll();
    }
    return files;
}

/// Every file under `root` by its relative path folded to lower case: list
/// lines name firmware files without regard to case.
std::map<QString, QString> FilesByFoldedPath(const QString& root) {
    // The value is the full path on disk. Two files whose paths differ only in case fold to one
    // key, and the one the iterator meets last wins.
    std::map<QString, QString> files;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files[path.mid(root.size()).toLower()] = path;
    }
    return files;
}

/// The file on disk an entry names, or an empty text.
QString OnDisk(const std::map<QString, QString>& files, const ListEntry& entry) {
    // A list line such as "\SYS\bin\Calcsoft.exe" becomes "/sys/bin/calcsoft.exe". That matches
    // the key FilesByFoldedPath makes for <root>/SYS/bin/Calcsoft.exe, because its keys keep the
    // leading '/'.
    QString key = entry.line.toLower();
    key.replace(u'\\', u'/');
    const auto found = files.find(key);
    return found == files.end() ? QString() : found->second;
}

// A red channel above 200 counts as red whatever the other channels hold. IsGreen also needs red
// below 80, so a colour such as (255, 255, 0) is red and not green.
bool IsRed(const QLabel* label) { return label->palette().color(QPalette::WindowText).red() > 200; }
bool IsGreen(const QLabel* label) {
    const QColor colour = label->palette().color(QPalette::WindowText);
    return colour.green() > 100 && colour.red() < 80;
}

}  // namespace

// Each test builds its own GuiFixture and so its own files. The queued answers and the record of
// shown boxes in Messages are global, which is why each command under test is preceded by
// ClearShown.
class CommandsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void addAsksAboutApplicationsOthersNeed_data();
    void addAsksAboutApplicationsOthersNeed();
    void addTwiceListsTwiceAndClearEmpties();
    void mainCommandsTakeTheKeysTheirHintsName();
    void addAndCalculateRefuseAnEmptyFirmwareFolder();
    void calculateShowsWhatTheListedFilesTake();
    void deleteRemovesListedFilesExtraAndEmptyFolders();
    void deleteTestsTheListBeforeTheFolder();
    void deleteAsksBeforeLeavingAPackageWithPartOfItsFiles();
    void deleteAsksBeforeSplittingAnApplication();
    void backupDeleteReturnRestoresEveryByte();
    void returnReportsEachMissingArchive();
    void cancelledBackupKeepsFinishedArchivesOnly();
    void anotherProgramInTheFolderIsWaitedForNotWorkedBeside();
    void detectionPutsEachPresentApplicationsSizeInItsHint();
    void sizeHintsFollowTheLanguage();
    void hintsTellListsWithUnverifiedLines();
    void createAddsAUserListThatAddTakes();
    void createWithoutLanguagePackReplacesTheLanguageListToo();
    void createRefusesMissingOrBadNames_data();
    void createRefusesMissingOrBadNames();
    void unreadableListFileEndsTheCommandWithTheCursorRestored();
    void placesThatCannotBeLookedAtAreReportedNotSkipped();
    void deleteOnAFaultyDiskNamesWhatStayedAndWhy();
};

void CommandsTest::addAsksAboutApplicationsOthersNeed_data() {
    // One answer per question, in the order the main window asks them; the rows cover all, none
    // and mixed answers.
    QTest::addColumn<QList<int>>("answers");  // 1 OK, 0 Cancel: settings wizard, browser, update
    QTest::newRow("all OK") << QList<int>{1, 1, 1};
    QTest::newRow("all Cancel") << QList<int>{0, 0, 0};
    QTest::newRow("OK browser, Cancel the others") << QList<int>{0, 1, 0};
    QTest::newRow("Cancel browser only") << QList<int>{1, 0, 1};
}

// The answers are consumed in order by the questions of one Add. Each Ok keeps its box ticked and
// each Cancel unticks it, so a second Add asks only about the boxes still ticked.
void CommandsTest::addAsksAboutApplicationsOthersNeed() {
    QFETCH(QList<int>, answers);
    GuiFixture fixture;
    auto& windows = fixture.Create();
    windows.start({QStringLiteral("vestrane"), QString(), fixture.Firmware()});
    MainWindow& main = *windows.mainWindow;
    main.setAllApplicationsTicked(false);
    // These boxes follow the order of the answer column and of the expected question texts below.
    const int boxes[] = {3, 36, 30};
    for (int box : boxes) main.applicationBox(box)->setChecked(true);
    main.applicationBox(34)->setChecked(true);  // asked about by nobody
    Messages::ClearShown();
    // Answers are queued before the click; each question takes the next one.
    for (int answer : answers) Messages::SetNextAnswer(answer ? Answer::Ok : Answer::Cancel);

    main.addButton->click();
    const HeldTexts texts;
    QCOMPARE(Shown(), (QStringList{texts.deleteSettingsWizard, texts.deleteBrowser, texts.deleteApplicationUpdate}));
    // An answer of 1 (Ok) must leave its box ticked and 0 (Cancel) must untick it.
    for (int i = 0; i < 3; ++i) QCOMPARE(main.applicationBox(boxes[i])->isChecked(), answers[i] == 1);
    QVERIFY(main.applicationBox(34)->isChecked());

    // Only the kept boxes are asked about next time.
    Messages::ClearShown();
    main.addButton->click();
    // For example, "Cancel browser only" {1, 0, 1} leaves two of the three boxes ticked, so the
    // second Add asks two questions.
    QCOMPARE(Shown().size(), static_cast<qsizetype>(answers.count(1)));
}

void CommandsTest::addTwiceListsTwiceAndClearEmpties() {
    GuiFixture fixture;
    auto& windows = fixture.Create();
    windows.start({QStringLiteral("vestrane"), QString(), fixture.Firmware()});
    MainWindow& main = *windows.mainWindow;
    // A fresh window with an empty list starts with both the state and the list label in red.
    QVERIFY(IsRed(main.listStateLabel) && IsRed(main.listLabel));

    // Nothing ticked on an empty list: nothing changes.
    const QString emptyWord = main.listStateLabel->text();
    main.setAllApplicationsTicked(false);
    main.addButton->click();
    QVERIFY(windows.deletionListWindow->entries().empty());
    QCOMPARE(main.listStateLabel->text(), emptyWord);
    QVERIFY(IsRed(main.listStateLabel));

    main.applicationBox(34)->setChecked(true);
    main.addButton->click();
    // A copy, not a reference: the next Add grows the same list.
    const std::vector<ListEntry> once = windows.deletionListWindow->entries();
    QVERIFY(!once.empty());
    QVERIFY(IsGreen(main.listStateLabel) && IsGreen(main.listLabel));
    QCOMPARE(main.listStateLabel->text(), HeldTexts().listReady);

    main.addButton->click();
    // Taken by reference; it stays valid only until the list changes again at Clear.
    const std::vector<ListEntry>& twice = windows.deletionListWindow->entries();
    QCOMPARE(twice.size(), once.size() * 2);
    // The second Add appends a full second copy after the first, in the same order, with no
    // merging of duplicates.
    for (size_t i = 0; i < once.size(); ++i) QCOMPARE(twice[once.size() + i].Text(), once[i].Text());

    // Clear must empty the list and bring back both red labels and the empty word.
    main.clearButton->click();
    QVERIFY(windows.deletionListWindow->entries().empty());
    QVERIFY(IsRed(main.listStateLabel) && IsRed(main.listLabel));
    QCOMPARE(main.listStateLabel->text(), HeldTexts().listEmptyWord);
}

void CommandsTest::mainCommandsTakeTheKeysTheirHintsName() {
    GuiFixture fixture;
    auto& windows = fixture.Create();
    windows.start({QStringLiteral("vestrane"), QString(), fixture.Firmware()});
    MainWindow& main = *windows.mainWindow;
    // Each command button is paired with the key its tooltip must name and that must run it.
    const std::pair<QAbstractButton*, QKeySequence> commands[] = {
        {main.calculateButton, QKeySequence(Qt::Key_F5)},         {main.addButton, QKeySequence(Qt::Key_F6)},
        {main.clearButton, QKeySequence(Qt::SHIFT | Qt::Key_F6)}, {main.showListButton, QKeySequence(Qt::Key_F7)},
        {main.deleteButton, QKeySequence(Qt::CTRL | Qt::Key_F8)}, {main.backupButton, QKeySequence(Qt::Key_F9)},
        {main.returnButton, QKeySequence(Qt::CTRL | Qt::Key_F9)}};
    for (const auto& [button, keys] : commands) {
        // The expected tail uses the native key text, such as " (F5)", so it matches how the
        // platform names keys.
        const QString named = QStringLiteral(" (") + keys.toString(QKeySequence::NativeText) + u')';
        QVERIFY2(button->toolTip().endsWith(named), qPrintable(button->objectName() + u' ' + button->toolTip()));
    }

    // The keys run the commands: Calculate, Add, then Clear. A slow run shows
    // its progress window, which takes the activation for a while; shortcuts
    // only reach the active window, so each key waits for it to come back.
    const auto press = [&main](Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        main.activateWindow();
        // QTRY_VERIFY keeps processing events and retries until the window is active or the wait
        // runs out.
        QTRY_VERIFY(main.isActiveWindow());
        QTest::keyClick(&main, key, modifiers);
    };
    main.setAllApplicationsTicked(false);
    main.applicationBox(34)->setChecked(true);  // Calculator
    Messages::ClearShown();
    press(Qt::Key_F5);
    // Calculate with only the Calculator ticked must have written a figure ending in " MB".
    QVERIFY2(main.freedLabel->text().endsWith(QStringLiteral(" MB")), qPrintable(main.freedLabel->text()));
    press(Qt::Key_F6);
    // On failure, the errors the fixture caught are printed, joined by '|', to tell why Add
    // produced nothing.
    QVERIFY2(!windows.deletionListWindow->entries().empty(), qPrintable(GuiFixture::Errors().join(u'|')));
    press(Qt::Key_F6, Qt::ShiftModifier);
    QVERIFY(windows.deletionListWindow->entries().empty());
}

void CommandsTest::addAndCalculateRefuseAnEmptyFirmwareFolder() {
    GuiFixture fixture;
    auto& windows = fixture.Create();
    windows.start({QStringLiteral("vestrane"), QString(), fixture.Firmware()});
    MainWindow& main = *windows.mainWindow;
    // With the firmware path empty, each of the four commands must refuse with the same text and
    // do nothing else.
    main.firmwareEdit->clear();
    const QString freed = main.freedLabel->text();
    Messages::ClearShown();
    main.addButton->click();
    main.calculateButton->click();
    main.backupButton->click();
    main.returnButton->click();
    const QString refusal = HeldTexts().doNotEnterThePath;
    // Exactly four refusals, one per click; no other error is reported.
    QCOMPARE(GuiFixture::Errors(), (QStringList{refusal, refusal, refusal, refusal}));
    QVERIFY(windows.deletionListWindow->entries().empty());
    // An unchanged freed label shows that Calculate did not run.
    QCOMPARE(main.freedLabel->text(), freed);
}

void CommandsTest::calculateShowsWhatTheListedFilesTake() {
    GuiFixture fixture;
    auto& windows = fixture.Create();
    windows.start({QStringLiteral("vestrane"), QString(), fixture.Firmware()});
    MainWindow& main = *windows.mainWindow;
    main.addButton->click();  // the same ticks, listed, to count independently
    const auto onDisk = FilesByFoldedPath(fixture.Firmware());
    // The listed files are counted here on their own: only entries whose file exists on disk add
    // bytes and a file, as Calculate is expected to do.
    qint64 bytes = 0, files = 0;
    for (const ListEntry& entry : windows.deletionListWindow->entries()) {
        const QString path = OnDisk(onDisk, entry);
        if (!path.isEmpty()) {
            bytes += QFileInfo(path).size();
            ++files;
        }
    }
    QVERIFY(files > 0);

    main.calculateButton->click();
    QCOMPARE(main.freedLabel->text(),
             QStringLiteral("Will be freed: %1 MB").arg(vestrane::FormatMegabytes(bytes, QLocale().decimalPoint())));
    QCOMPARE(main.removedLabel->text(), QStringLiteral("Will be removed: %1 files").arg(files));
    // The busy cursor must be gone once the command returns.
    QVERIFY(QApplication::overrideCursor() == nullptr);
    QVERIFY(GuiFixture::Errors().isEmpty());
}

void CommandsTest::deleteRemovesListedFilesExtraAndEmptyFolders() {
    GuiFixture fixture;
    fixture.tree.Write(QStringLiteral("firmware/Resource/xhtml/help.htm"));  // Help's extra folder
    auto& windows = fixture.Create();
    windows.start({QStringLiteral("vestrane"), QString(), fixture.Firmware()});
    MainWindow& main = *windows.mainWindow;
    // The expected set depends on which boxes start ticked after detection; this checks one of
    // them.
    QVERIFY(main.applicationBox(17)->isChecked());
    main.addButton->click();
    const std::vector<ListEntry> listed = windows.deletionListWindow->entries();
    // The expected result starts as every file and loses each listed one, folded the same way
    // OnDisk folds lines.
    auto expected = FilesByFoldedPath(fixture.Firmware());
    const size_t before = expected.size();
    for (const ListEntry& entry : listed) {
        QString key = entry.line.toLower();
        key.replace(u'\\', u'/');
        expected.erase(key);
    }
    // And whatever lies in the extra folders of the ticked applications.
    for (const vestrane::ExtraFolder& extra : vestrane::ExtraFolders()) {
        // The base name is looked up to its box; the lookup's result is used without a check, so
        // each extra folder's application must have a box.
        const auto ticked = [&](QStringView base) {
            return main.applicationBox(vestrane::FindApplicationBox(base)->number)->isChecked();
        };
        // An extra folder counts only if its application is ticked and, when alsoApplication is
        // set, that one is ticked too.
        if (!ticked(extra.application) || (!extra.alsoApplication.isEmpty() && !ticked(extra.alsoApplication)))
            continue;
        // The trailing slash limits the match to files inside the folder, not a sibling whose name
        // merely begins the same.
        const QString folder = extra.line.toString().toLower().replace(u'\\', u'/') + u'/';
        std::erase_if(expected, [&](const auto& file) { return file.first.startsWith(folder); });
    }
    // The file written above must fall under an extra folder of a ticked application.
    QVERIFY(!expected.contains(QStringLiteral("/resource/xhtml/help.htm")));
    // More than ten files must be due to go, so the test cannot pass by removing almost nothing.
    QVERIFY(expected.size() + 10 < before);

    // Empty folder removal is switched on so the final walk can demand that no file-less folder is
    // left.
    main.removeEmptyFoldersCheckBox->setChecked(true);
    Messages::ClearShown();
    main.deleteButton->click();
    // One box, saying how many paths went and that none stayed.
    const QStringList shown = Shown();
    QCOMPARE(shown.size(), 1);
    // The box text must be exactly "Done!", then the count of removed paths (above ten) and
    // "Stayed: 0.".
    const QRegularExpressionMatch removed =
        QRegularExpression(QStringLiteral("^Done!\\nRemoved: (\\d+) files and folders\\. Stayed: 0\\.$"))
            .match(shown[0]);
    QVERIFY2(removed.hasMatch() && removed.captured(1).toInt() > 10, qPrintable(shown[0]));
    QCOMPARE(Messages::ShownSoFar().back().kind, Messages::Kind::Information);
    // Exactly the listed files and the extra folder went.
    QCOMPARE(FilesByFoldedPath(fixture.Firmware()), expected);
    // The extra folder itself went, not only its file.
    QVERIFY(!fixture.tree.Exists(QStringLiteral("firmware/Resource/xhtml")));
    // No folder without files is left.
    QDirIterator folders(fixture.Firmware(), QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden,
                         QDirIterator::Subdirectories);
    // Every folder left must hold at least one file somewhere below it; the inner iterator is
    // recursive.
    while (folders.hasNext()) {
        const QString folder = folders.next();
        QDirIterator files(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        QVERIFY2(files.hasNext(), qPrintable(folder));
    }
    // The list and the indicator stay as they were.
    QCOMPARE(windows.deletionListWindow->entries().size(), listed.size());
    QVERIFY(IsGreen(main.listStateLabel));
}

void CommandsTest::deleteTestsTheListBeforeTheFolder() {
    GuiFixture fixture;
    auto& windows = fixture.Create();
    windows.start({QStringLiteral("vestrane"), QString(), fixture.Firmware()});
    MainWindow& main = *windows.mainWindow;
    const HeldTexts texts;
    const QStringList files = fixture.tree.Files();
    main.firmwareEdit->clear();
    // With both the list and the path missing, only the list is reported, so the list is checked
    // before the folder.
    main.deleteButton->click();  // both missing: the list is told
    QCOMPARE(GuiFixture::Errors(), QStringList{texts.listEmpty});

    // The path is filled in for Add and then cleared again, leaving a full list and no folder.
    main.firmwareEdit->setText(fixture.Firmware());
    main.addButton->click();
    main.firmwareEdit->clear();
    Messages::ClearShown();
    main.deleteButton->click();
    // Now the path is reported, and the file list proves that nothing was deleted.
    QCOMPARE(GuiFixture::Errors(), QStringList{texts.doNotEnterThePath});
    QCOMPARE(fixture.tree.Files(), files);
}

void CommandsTest::deleteAsksBeforeLeavingAPackageWithPartOfItsFiles() {
    // The SyncML framework claims two files of the Notes list (as it stood
    // when this was found); the sample holds them and the test adds another
    // file of the framework.
    GuiFixture fixture;
    // The Notes list is replaced with three lines; two of them belong to the framework package, as
    // the comment above says.
    fixture.tree.WriteList(
        QStringLiteral("program/SISDel/Notes.txt"),
        {QStringLiteral("\\sys\\bin\\Notepad.exe"), QStringLiteral("\\sys\\bin\\nsmlnotepaddataprovider.dll"),
         QStringLiteral("\\resource\\NSmlNotepadDataStoreFormat.RSC")});
    // The package stub from the test data goes under system/install in the firmware so that Delete
    // can read which files the package holds.
    fixture.tree.Write(
        QStringLiteral("firmware/system/install/syncmlfw_stub.sis"),
        vestrane::test::ReadBytes(QStringLiteral(VESTRANE_SOURCE_DIR "/tests/data/sis-stubs/more/syncmlfw_stub.sis")));
    // The framework's third file, which the Notes list does not name.
    fixture.tree.Write(QStringLiteral("firmware/SYS/bin/nsmlhttp.dll"));
    auto& windows = fixture.Create();
    windows.start({QStringLiteral("vestrane"), QString(), fixture.Firmware()});
    MainWindow& main = *windows.mainWindow;
    main.setAllApplicationsTicked(false);
    main.applicationBox(15)->setChecked(true);  // Notes
    main.addButton->click();
    // Taken after Add and before any Delete.
    const auto before = Snapshot(fixture.Firmware());

    // No, the default: nothing goes.
    Messages::ClearShown();
    // Cancel answers the one risky question, so nothing may go.
    Messages::SetNextAnswer(Answer::Cancel);
    main.deleteButton->click();
    // Exactly one box, of the Risky kind; no Done follows a refusal.
    QCOMPARE(Messages::ShownSoFar().size(), size_t{1});
    QCOMPARE(Messages::ShownSoFar().front().kind, Messages::Kind::Risky);
    const QString question = Shown().front();
    // The question names the package with its UID, then how many of its files are listed over how
    // many it has (2/3), then the listed lines.
    QVERIFY2(question.contains(QStringLiteral("\nSyncML Framework (0x20012490), 2/3: "
                                              "\\sys\\bin\\nsmlnotepaddataprovider.dll, "
                                              "\\resource\\NSmlNotepadDataStoreFormat.RSC\n")),
             qPrintable(question));
    // Every byte of the firmware is as it was after Cancel.
    QCOMPARE(Snapshot(fixture.Firmware()), before);
    QVERIFY(QApplication::overrideCursor() == nullptr);

    // Yes: the list goes, the framework's other file stays.
    Messages::ClearShown();
    // With Ok, Delete runs and shows the question and then one more box.
    Messages::SetNextAnswer(Answer::Ok);
    main.deleteButton->click();
    QCOMPARE(Shown().size(), 2);
    QVERIFY2(Shown().size() == 2, qPrintable(Shown().join(QStringLiteral(" ## "))));
    // The listed framework file is gone while the one the list does not name stays.
    QVERIFY(!fixture.tree.Exists(QStringLiteral("firmware/SYS/bin/nsmlnotepaddataprovider.dll")));
    QVERIFY(fixture.tree.Exists(QStringLiteral("firmware/SYS/bin/nsmlhttp.dll")));
}

void CommandsTest::deleteAsksBeforeSplittingAnApplication() {
    // A Calculator list that names the executable alone would leave the
    // sample's registration showing an application that cannot start.
    GuiFixture fixture;
    // A Calculator list that names only the executable, so the registration file is left behind.
    fixture.tree.WriteList(QStringLiteral("program/SISDel/Calc.txt"), {QStringLiteral("\\sys\\bin\\Calcsoft.exe")});
    auto& windows = fixture.Create();
    windows.start({QStringLiteral("vestrane"), QString(), fixture.Firmware()});
    MainWindow& main = *windows.mainWindow;
    main.setAllApplicationsTicked(false);
    main.applicationBox(34)->setChecked(true);  // Calculator
    main.addButton->click();
    const auto before = Snapshot(fixture.Firmware());

    Messages::ClearShown();
    Messages::SetNextAnswer(Answer::Cancel);
    main.deleteButton->click();
    QCOMPARE(Messages::ShownSoFar().size(), size_t{1});
    QCOMPARE(Messages::ShownSoFar().front().kind, Messages::Kind::Risky);
    const QString question = Shown().front();
    // The question starts with the translated warning, then names the application with its UID,
    // the line it removes and the file it leaves, and ends with a blank line.
    QVERIFY2(question.startsWith(vestrane::Tr(vestrane::key::applicationsSplit) +
                                 QStringLiteral("\nCalculator (0x10005902): removes \\sys\\bin\\Calcsoft.exe, "
                                                "leaves \\private\\10003a3f\\apps\\CalcSoft_reg.rsc\n\n")),
             qPrintable(question));
    // After Cancel nothing in the firmware has changed.
    QCOMPARE(Snapshot(fixture.Firmware()), before);
}

void CommandsTest::backupDeleteReturnRestoresEveryByte() {
    GuiFixture fixture;
    auto& windows = fixture.Create();
    windows.start({QStringLiteral("vestrane"), QString(), fixture.Firmware()});
    MainWindow& main = *windows.mainWindow;
    main.setAllApplicationsTicked(false);
    for (int box : {34, 15, 32}) main.applicationBox(box)->setChecked(true);  // Calculator, Notes, Radio
    // The snapshot before any command, compared after Backup and after Return.
    const auto before = Snapshot(fixture.Firmware());

    Messages::ClearShown();
    main.backupButton->click();
    // Done, with what was written where.
    const QString back = QDir::toNativeSeparators(fixture.tree.Path(QStringLiteral("program/back")));
    QStringList shown = Shown();
    QCOMPARE(shown.size(), 1);
    // Done, then "Written into", the backup folder and the list of archives.
    QVERIFY2(shown[0].startsWith(HeldTexts().done + QStringLiteral("\nWritten into ") + back + QStringLiteral(": ")),
             qPrintable(shown[0]));
    for (const char* name : {"Calc", "Notes", "Radio"})
        QVERIFY2(shown[0].contains(QLatin1String(name) + QStringLiteral(".rsis")), qPrintable(shown[0]));
    for (const char* name : {"Calc", "Notes", "Radio"})
        QVERIFY2(fixture.tree.IsFile(QStringLiteral("program/back/%1.rsis").arg(QLatin1String(name))), name);
    QCOMPARE(Snapshot(fixture.Firmware()), before);  // Backup changes nothing in the firmware

    main.addButton->click();
    main.deleteButton->click();
    // Delete must have removed at least one file for the Return below to prove anything.
    QVERIFY(Snapshot(fixture.Firmware()).size() < before.size());

    Messages::ClearShown();
    // Return reads the archives Backup wrote and must put each file back.
    main.returnButton->click();
    shown = Shown();
    QCOMPARE(shown.size(), 1);
    QVERIFY2(shown[0].startsWith(HeldTexts().done + QStringLiteral("\nRestored: ")), qPrintable(shown[0]));
    for (const char* name : {"Calc", "Notes", "Radio"})
        QVERIFY2(shown[0].contains(QLatin1String(name)), qPrintable(shown[0]));
    // Snapshot equality compares contents, so every restored byte matches the first snapshot.
    QCOMPARE(Snapshot(fixture.Firmware()), before);
    QVERIFY(QApplication::overrideCursor() == nullptr);
}

void CommandsTest::returnReportsEachMissingArchive() {
    GuiFixture fixture;
    auto& windows = fixture.Create();
    windows.start({QStringLiteral("vestrane"), QString(), fixture.Firmware()});
    MainWindow& main = *windows.mainWindow;
    main.setAllApplicationsTicked(false);
    main.applicationBox(34)->setChecked(true);
    main.applicationBox(32)->setChecked(true);
    Messages::ClearShown();
    // No Backup ran, so no archive exists for either ticked application.
    main.returnButton->click();
    const HeldTexts texts;
    // A box for each archive that is not there, in the order of the run, then
    // Done naming them once more as not restored.
    const QStringList shown = Shown();
    // One error box per missing archive, Radio before Calc in the order of the run rather than the
    // box order, then Done naming both again in that order.
    QCOMPARE(shown, (QStringList{QStringLiteral("Radio.rsis - ") + texts.packageNotFound,
                                 QStringLiteral("Calc.rsis - ") + texts.packageNotFound,
                                 texts.done + QStringLiteral("\nNot restored, as they have no archive: Radio, Calc")}));
    // Only the two per-archive boxes count as errors; Done is Information.
    QCOMPARE(GuiFixture::Errors().size(), 2);
    QCOMPARE(Messages::ShownSoFar().back().kind, Messages::Kind::Information);
}

void CommandsTest::cancelledBackupKeepsFinishedArchivesOnly() {
    GuiFixture fixture;
    // An archiver that packs the first two applications and hangs on the
    // last, so the cancel lands while an archiver runs.
    const QString marker = fixture.tree.Path(QStringLiteral("second-started"));
    // The shell script hangs for 60 seconds on any call whose arguments hold "Notes" and passes
    // every other call, arguments unchanged, to the real archiver.
    fixture.tree.Write(QStringLiteral("hanging-rar"),
                       QStringLiteral("#!/bin/sh\n"
                                      "case \"$*\" in *Notes*) touch '%1'; exec sleep 60;; esac\n"
                                      "exec '%2' \"$@\"\n")
                           .arg(marker, QStringLiteral(VESTRANE_PROGRAM_DIR "/vestrane-rar"))
                           .toUtf8());
    // Owner read and execute are enough for the script to run.
    QFile(fixture.tree.Path(QStringLiteral("hanging-rar")))
        .setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    // The settings file points Archiver at the script so the window uses it.
    fixture.tree.Write(
        QStringLiteral("program/config.ini"),
        QStringLiteral("[KVL-config]\nArchiver=%1\n").arg(fixture.tree.Path(QStringLiteral("hanging-rar"))).toUtf8());
    auto& windows = fixture.Create();
    windows.start({QStringLiteral("vestrane"), QString(), fixture.Firmware()});
    MainWindow& main = *windows.mainWindow;
    main.setAllApplicationsTicked(false);
    for (int box : {34, 15, 32}) main.applicationBox(box)->setChecked(true);  // Calculator, Notes, Radio

    QTimer poll;
    bool pressed = false;
    // Every 20 ms the poll looks for the progress window's ProgressCancel button. It clicks once,
    // and only after the marker exists, so the cancel lands while Notes hangs; pressed keeps it
    // from clicking twice.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* cancel = qobject_cast<QPushButton*>(
            QApplication::activeModalWidget()
                ? QApplication::activeModalWidget()->findChild<QPushButton*>(QStringLiteral("ProgressCancel"))
                : nullptr);
        if (pressed || cancel == nullptr || !QFileInfo::exists(marker)) return;
        pressed = true;
        cancel->click();
    });
    poll.start(20);
    QElapsedTimer clock;
    clock.start();
    Messages::ClearShown();
    // The timer can fire only while this click is still running, so Backup must keep handling
    // events during its work; pressed is checked once it returns.
    main.backupButton->click();
    QVERIFY(pressed);
    // Finishing well within 30 seconds, half the script's sleep, shows that the hanging archiver
    // was ended, not waited out.
    QVERIFY2(clock.elapsed() < 30000, "the hanging archiver was not stopped");

    // Two archives are made at once: Radio, packed beside the first ones,
    // may still be under way when Notes hangs and the cancel comes.
    const QString calcOnly = HeldTexts().stopped + QStringLiteral("\nCalc");
    // value(0) gives an empty text when no box was shown, so the check below fails cleanly instead
    // of reading past the end.
    const QString shown = Shown().value(0);
    QVERIFY2(Shown().size() == 1 && (shown == calcOnly || shown == calcOnly + QStringLiteral(", Radio")),
             qPrintable(Shown().join(u'|')));
    QCOMPARE(Messages::ShownSoFar().back().kind, Messages::Kind::Information);
    // Calc's archive stays, Notes's never comes, nothing stays in "temp".
    // Radio's, when the cancel stopped it, may be there already, whole or
    // set aside as not checked.
    QStringList left = fixture.tree.Files().filter(QRegularExpression(QStringLiteral("^program/(back|temp)/")));
    // Calc's archive must be there. removeOne takes it out so that what remains can be compared on
    // its own.
    QVERIFY2(left.removeOne(QStringLiteral("program/back/Calc.rsis")), qPrintable(left.join(u'|')));
    const QString radio = QStringLiteral("program/back/Radio.rsis");
    // When the stop message names Radio, its finished archive must be the only other file.
    // Otherwise Radio's archive may be absent, whole, or set aside with ".bad".
    if (shown.endsWith(QStringLiteral("Radio")))
        QCOMPARE(left, QStringList{radio});
    else
        QVERIFY2(left.isEmpty() || left == QStringList{radio} || left == QStringList{radio + QStringLiteral(".bad")},
                 qPrintable(left.join(u'|')));
    QVERIFY(QApplication::overrideCursor() == nullptr);
}

void CommandsTest::anotherProgramInTheFolderIsWaitedForNotWorkedBeside() {
    GuiFixture fixture;
    // The other program's work file in its own temp folder must survive both the refused Backup
    // and the closing of the window.
    fixture.tree.Write(QStringLiteral("program/temp/other/work.bin"));
    auto& windows = fixture.Create();
    windows.start({QStringLiteral("vestrane"), QString(), fixture.Firmware()});
    MainWindow& main = *windows.mainWindow;
    main.setAllApplicationsTicked(false);
    main.applicationBox(34)->setChecked(true);
    {
        // Another program (the command line, say) working in the folder.
        const vestrane::ProgramFolderLock other(windows.program);
        Messages::ClearShown();
        main.backupButton->click();
        const QStringList errors = GuiFixture::Errors();
        QCOMPARE(errors.size(), 1);
        // The one error names the program folder that is in use.
        QVERIFY2(errors[0].contains(fixture.Program()), qPrintable(errors[0]));
        // No back folder means the refused Backup wrote nothing.
        QVERIFY(!fixture.tree.Exists(QStringLiteral("program/back")));
        QVERIFY(QApplication::overrideCursor() == nullptr);

        // Closing leaves the other program's work alone.
        QVERIFY(main.close());
        QVERIFY(fixture.tree.IsFile(QStringLiteral("program/temp/other/work.bin")));
    }
    // Once it is done, Backup goes ahead.
    Messages::ClearShown();
    // With the lock released at the end of the block, the same Backup goes ahead and writes Calc's
    // archive.
    main.backupButton->click();
    QCOMPARE(Shown().size(), 1);
    QVERIFY2(Shown().first().startsWith(HeldTexts().done + u'\n'), qPrintable(Shown().first()));
    QVERIFY(fixture.tree.IsFile(QStringLiteral("program/back/Calc.rsis")));
}

void CommandsTest::detectionPutsEachPresentApplicationsSizeInItsHint() {
    GuiFixture fixture;
    // 3000 bytes make this application present with a size, and its box already has a hint of its
    // own.
    fixture.tree.Write(QStringLiteral("firmware/sys/bin/vcommand.exe"), QByteArray(3000, 'v'));  // a box with a hint
    // An empty folder to browse to later, where no application is present.
    fixture.tree.MakeDir(QStringLiteral("other"));
    auto& windows = fixture.Create();
    windows.start({QStringLiteral("vestrane"), QString(), fixture.Firmware()});
    MainWindow& main = *windows.mainWindow;
    QCheckBox* calculator = main.applicationBox(34);
    QCheckBox* voice = main.applicationBox(20);
    const QString voiceHint = QStringLiteral("Голосовые команды");
    QVERIFY(voice->isChecked());
    // Sizes are measured in the background, so both hints are waited for.
    QTRY_VERIFY(calculator->toolTip().contains(QStringLiteral(" MB, ")));
    // A box with its own hint keeps it as the first line and gains the size on a new line.
    QTRY_VERIFY(voice->toolTip().startsWith(voiceHint + u'\n'));

    // Each hint says what Calculate counts for that application alone.
    for (QCheckBox* box : {calculator, voice}) {
        main.setAllApplicationsTicked(false);
        box->setChecked(true);
        main.calculateButton->click();
        // The second-to-last word of each label is the figure; for example, "Will be freed: 0.003
        // MB" gives "0.003".
        const QString megabytes = main.freedLabel->text().section(u' ', -2, -2);
        const QString files = main.removedLabel->text().section(u' ', -2, -2);
        // The hint's last line must read exactly what Calculate shows for that application alone.
        QCOMPARE(box->toolTip().section(u'\n', -1), QStringLiteral("%1 MB, %2 files").arg(megabytes, files));
    }
    // Absent applications keep their plain hints.
    QCOMPARE(main.applicationBox(37)->toolTip(), QStringLiteral("Электронная почта"));
    // Box 14 is absent and has no hint of its own, so its hint stays empty.
    QVERIFY(main.applicationBox(14)->toolTip().isEmpty());

    // Delete measures again: what is gone frees nothing more.
    main.setAllApplicationsTicked(false);
    calculator->setChecked(true);
    main.addButton->click();
    main.deleteButton->click();
    // After Delete the Calculator is measured again. Its hint holds only the size line, now "0.000
    // MB, 0 files".
    QTRY_COMPARE(calculator->toolTip(), QStringLiteral("0.000 MB, 0 files"));
    QVERIFY(voice->toolTip().contains(QStringLiteral(" MB, ")));

    // Another folder: the sizes of the first one go at once.
    vestrane::FolderChooser::SetNextDirectory(fixture.tree.Path(QStringLiteral("other")));
    // Browsing to the empty folder drops every size at once. The voice box falls back to its own
    // hint and the Calculator to none.
    main.browseButton->click();
    QVERIFY(calculator->toolTip().isEmpty());
    QCOMPARE(voice->toolTip(), voiceHint);
    // A measurement of the first folder that ends late must not bring its sizes back.
    QTest::qWait(100);  // a late result of the first measurement changes nothing
    QVERIFY(calculator->toolTip().isEmpty());
}

void CommandsTest::sizeHintsFollowTheLanguage() {
    GuiFixture fixture;
    for (const char* language : {"English", "Russian"}) {
        const QString name = QString::fromLatin1(language) + QStringLiteral(".lng");
        // Both language files are copied from the source data so the combo box can switch between
        // them.
        fixture.tree.Write(QStringLiteral("program/lang/") + name,
                           vestrane::test::ReadBytes(QStringLiteral(VESTRANE_SOURCE_DIR "/data/lang/") + name));
    }
    auto& windows = fixture.Create();
    windows.start({QStringLiteral("vestrane"), QString(), fixture.Firmware()});
    MainWindow& main = *windows.mainWindow;
    QCheckBox* calculator = main.applicationBox(34);
    QTRY_VERIFY(calculator->toolTip().contains(QStringLiteral(" MB, ")));
    const QString english = calculator->toolTip();
    // English hints end in " files" and write the figure with a '.'.
    QVERIFY2(english.endsWith(QStringLiteral(" files")) && english.contains(u'.'), qPrintable(english));

    // The word comes from the language file, both ways; the number is
    // written as Calculate writes it, whatever the language.
    main.languageComboBox->setCurrentIndex(1);
    QString russian = english;
    // Only the word changes with the language; the figure is kept exactly as it was.
    russian.replace(QStringLiteral(" files"), QStringLiteral(" файлов"));
    QCOMPARE(calculator->toolTip(), russian);
    main.setAllApplicationsTicked(false);
    calculator->setChecked(true);
    main.calculateButton->click();
    // The "<figure> MB" part of the hint must be the same text Calculate shows at the end of its
    // label.
    const QString megabytes = QRegularExpression(QStringLiteral("(\\S+ MB), ")).match(russian).captured(1);
    QVERIFY2(main.freedLabel->text().endsWith(u' ' + megabytes),
             qPrintable(main.freedLabel->text() + QStringLiteral(" | ") + russian));
    main.languageComboBox->setCurrentIndex(0);
    // Switching back restores the English hint unchanged.
    QCOMPARE(calculator->toolTip(), english);
}

void CommandsTest::hintsTellListsWithUnverifiedLines() {
    GuiFixture fixture;
    for (const char* language : {"English", "Russian"}) {
        const QString name = QString::fromLatin1(language) + QStringLiteral(".lng");
        fixture.tree.Write(QStringLiteral("program/lang/") + name,
                           vestrane::test::ReadBytes(QStringLiteral(VESTRANE_SOURCE_DIR "/data/lang/") + name));
    }
    // A line the user added to a list that the sources back in full.
    QByteArray chat = vestrane::test::ReadBytes(fixture.tree.Path(QStringLiteral("program/SISDel/Chat.txt")));
    // The extra line ends in CRLF, as the list's own lines do, and is one the sources do not back.
    fixture.tree.Write(QStringLiteral("program/SISDel/Chat.txt"), chat + "\\sys\\bin\\mychat.exe\r\n");
    auto& windows = fixture.Create();
    windows.start({QStringLiteral("vestrane"), QString(), fixture.Firmware()});
    MainWindow& main = *windows.mainWindow;
    const QString english = HeldTexts().unverifiedList;
    QCheckBox* reader = main.applicationBox(7);  // present, list partly unverified
    QTRY_VERIFY(reader->toolTip().contains(QStringLiteral(" MB, ")));

    // The warning stands after a box's own hint and before its size.
    QCOMPARE(reader->toolTip().section(u'\n', 0, 0), english);
    // A box with its own hint shows that hint first and the warning after it; box 14, with no hint
    // of its own, shows the warning alone.
    QCOMPARE(main.applicationBox(19)->toolTip(), QStringLiteral("Чтение сообщений\n") + english);
    QCOMPARE(main.applicationBox(14)->toolTip(), english);
    // Lists the sources back in full carry no warning.
    QCOMPARE(main.applicationBox(20)->toolTip(), QStringLiteral("Голосовые команды"));
    QVERIFY(!main.applicationBox(34)->toolTip().contains(english));
    QVERIFY(main.applicationBox(32)->toolTip().contains(QStringLiteral(" MB, ")));
    // Box 32 is present and has a size, but its list is fully backed, so no warning appears.
    QVERIFY(!main.applicationBox(32)->toolTip().contains(english));

    // It follows the language, both ways.
    main.languageComboBox->setCurrentIndex(1);
    // The Russian warning is read from the session's texts after the switch, so it comes from the
    // language file.
    const QString russian = windows.session->texts.unverifiedList;
    QVERIFY2(russian.contains(QStringLiteral("Показать список")), qPrintable(russian));
    QCOMPARE(reader->toolTip().section(u'\n', 0, 0), russian);
    QCOMPARE(main.applicationBox(19)->toolTip(), QStringLiteral("Чтение сообщений\n") + russian);
    main.languageComboBox->setCurrentIndex(0);
    QCOMPARE(main.applicationBox(14)->toolTip(), english);

    // It stays when another folder drops the sizes.
    fixture.tree.MakeDir(QStringLiteral("other"));
    vestrane::FolderChooser::SetNextDirectory(fixture.tree.Path(QStringLiteral("other")));
    // In the empty folder the size line goes; box 7 has no hint of its own, so only the warning is
    // left.
    main.browseButton->click();
    QCOMPARE(reader->toolTip(), english);
}

void CommandsTest::createAddsAUserListThatAddTakes() {
    GuiFixture fixture;
    // The source folder holds the program and a language resource; the firmware holds only the
    // program.
    fixture.tree.Write(QStringLiteral("mine/sys/bin/mine.exe"));
    fixture.tree.Write(QStringLiteral("mine/resource/apps/mine.r01"));
    fixture.tree.Write(QStringLiteral("firmware/sys/bin/mine.exe"));
    auto& windows = fixture.Create();
    windows.start({QStringLiteral("vestrane"), QString(), fixture.Firmware()});
    windows.createListDialog->nameEdit->setText(QStringLiteral("Mine"));
    windows.createListDialog->folderEdit->setText(fixture.tree.Path(QStringLiteral("mine")));
    Messages::ClearShown();
    // Create writes both a main list and a language list for the name and shows only the ready
    // message.
    windows.createListDialog->createButton->click();
    QCOMPARE(Shown(), QStringList{HeldTexts().newListIsReady});
    QVERIFY(fixture.tree.IsFile(QStringLiteral("program/MyApp/Mine.txt")));
    QVERIFY(fixture.tree.IsFile(QStringLiteral("program/MyApp/lang/Mine.txt")));
    QListWidget* list = windows.userListsWindow->listsWidget;
    QCOMPARE(list->count(), 1);
    QCOMPARE(list->item(0)->text(), QStringLiteral("Mine"));

    // Ticking the user list lets Add take it even though no application box is ticked.
    list->item(0)->setCheckState(Qt::Checked);
    windows.mainWindow->setAllApplicationsTicked(false);
    windows.mainWindow->addButton->click();
    QStringList listed;
    for (const ListEntry& entry : windows.deletionListWindow->entries()) listed.append(entry.Text());
    // The listed entry is the firmware path joined with the backslash line from the list.
    QVERIFY2(listed.contains(fixture.Firmware() + QStringLiteral("\\sys\\bin\\mine.exe")),
             qPrintable(listed.join(u',')));

    // A second Create of the same name adds no second item and keeps the tick.
    windows.createListDialog->createButton->click();
    QCOMPARE(list->count(), 1);
    QCOMPARE(list->item(0)->checkState(), Qt::Checked);

    // A name that cannot be a list line is left out and shown.
    fixture.tree.Write(QStringLiteral("odd/sys/bin/fine.exe"));
    // On this system a backslash can sit inside a file name, but a list line uses backslashes as
    // separators, so this file cannot be listed.
    const QString odd = fixture.tree.Path(QStringLiteral("odd/sys/bin")) + QStringLiteral("/a\\b.exe");
    QFile oddFile(odd);
    QVERIFY(oddFile.open(QIODevice::WriteOnly));
    oddFile.close();
    windows.createListDialog->nameEdit->setText(QStringLiteral("Odd"));
    windows.createListDialog->folderEdit->setText(fixture.tree.Path(QStringLiteral("odd")));
    Messages::ClearShown();
    windows.createListDialog->createButton->click();
    const QStringList shown = Shown();
    QCOMPARE(shown.size(), 1);
    QVERIFY2(shown[0].startsWith(HeldTexts().newListIsReady), qPrintable(shown[0]));
    // The ready message must end with the full path of the file left out.
    QVERIFY2(shown[0].endsWith(odd), qPrintable(shown[0]));
}

void CommandsTest::createWithoutLanguagePackReplacesTheLanguageListToo() {
    GuiFixture fixture;
    // The contacts folder holds a language resource that the firmware also holds, so a stale
    // language list would catch it.
    fixture.tree.Write(QStringLiteral("contacts/sys/bin/phonebook.exe"));
    fixture.tree.Write(QStringLiteral("contacts/resource/apps/phonebook.r01"));
    fixture.tree.Write(QStringLiteral("mine/sys/bin/mine.exe"));
    fixture.tree.Write(QStringLiteral("firmware/resource/apps/phonebook.r01"));
    fixture.tree.Write(QStringLiteral("firmware/sys/bin/mine.exe"));
    auto& windows = fixture.Create();
    windows.start({QStringLiteral("vestrane"), QString(), fixture.Firmware()});
    vestrane::CreateListDialog& create = *windows.createListDialog;
    create.nameEdit->setText(QStringLiteral("Mine"));
    create.folderEdit->setText(fixture.tree.Path(QStringLiteral("contacts")));
    // With the language pack ticked, a language list is written for "Mine".
    create.languagePackCheckBox->setChecked(true);
    create.createButton->click();
    QVERIFY(fixture.tree.IsFile(QStringLiteral("program/MyApp/lang/Mine.txt")));

    // Made again from another folder without the language pack: the old
    // language list would still name phonebook.r01 for Delete.
    create.folderEdit->setText(fixture.tree.Path(QStringLiteral("mine")));
    create.languagePackCheckBox->setChecked(false);
    Messages::ClearShown();
    create.createButton->click();
    QCOMPARE(Shown(), QStringList{HeldTexts().newListIsReady});
    QVERIFY(fixture.tree.IsFile(QStringLiteral("program/MyApp/Mine.txt")));
    // Made again from "mine" without the pack, the old language list must be removed, not left in
    // place.
    QVERIFY(!fixture.tree.Exists(QStringLiteral("program/MyApp/lang/Mine.txt")));

    windows.userListsWindow->listsWidget->item(0)->setCheckState(Qt::Checked);
    windows.mainWindow->setAllApplicationsTicked(false);
    windows.mainWindow->addButton->click();
    QStringList listed;
    for (const ListEntry& entry : windows.deletionListWindow->entries()) listed.append(entry.Text());
    // Add lists exactly the one program line; the firmware's phonebook.r01 is not named.
    QCOMPARE(listed, QStringList{fixture.Firmware() + QStringLiteral("\\sys\\bin\\mine.exe")});
}

void CommandsTest::createRefusesMissingOrBadNames_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("withFolder");
    QTest::addColumn<QString>("message");
    const HeldTexts texts;
    QTest::newRow("no name") << QString() << true << texts.noNameForTheList;
    QTest::newRow("no folder") << QStringLiteral("Mine") << false << texts.noPathToYourFiles;
    // With neither a name nor a folder, only the name is reported, so the name is checked first.
    QTest::newRow("no name and no folder") << QString() << false << texts.noNameForTheList;
    // A name that walks out of the list folder must be refused with the rules spelled out; the
    // test then checks that no outside.txt appeared.
    QTest::newRow("a path as name") << QStringLiteral("../outside") << true
                                    << texts.badNameForTheList +
                                           QStringLiteral(
                                               "\nA list name may not hold \\ / : * ? \" < > | or a "
                                               "control character, nor end in a dot or a blank.");
}

void CommandsTest::createRefusesMissingOrBadNames() {
    QFETCH(QString, name);
    QFETCH(bool, withFolder);
    QFETCH(QString, message);
    GuiFixture fixture;
    fixture.tree.Write(QStringLiteral("mine/sys/bin/mine.exe"));
    auto& windows = fixture.Create();
    // The dialog is used without start; Create must refuse before it needs the main window.
    windows.createListDialog->nameEdit->setText(name);
    windows.createListDialog->folderEdit->setText(withFolder ? fixture.tree.Path(QStringLiteral("mine")) : QString());
    windows.createListDialog->createButton->click();
    QCOMPARE(GuiFixture::Errors(), QStringList{message});
    // A refused Create makes no list folder and adds no item.
    QVERIFY(!fixture.tree.Exists(QStringLiteral("program/MyApp")));
    QVERIFY(!fixture.tree.Exists(QStringLiteral("outside.txt")));
    QCOMPARE(windows.userListsWindow->listsWidget->count(), 0);
}

void CommandsTest::unreadableListFileEndsTheCommandWithTheCursorRestored() {
    GuiFixture fixture;
    auto& windows = fixture.Create();
    windows.start({QStringLiteral("vestrane"), QString(), fixture.Firmware()});
    MainWindow& main = *windows.mainWindow;
    main.calculateButton->click();
    const QString freed = main.freedLabel->text();
    // The Calculator's list file is removed after a first Calculate has set the freed figure.
    QVERIFY(QFile::remove(fixture.tree.Path(QStringLiteral("program/SISDel/Calc.txt"))));
    Messages::ClearShown();
    main.calculateButton->click();
    main.addButton->click();
    const QStringList errors = GuiFixture::Errors();
    // Both Calculate and Add fail, each naming the missing list file.
    QCOMPARE(errors.size(), 2);
    for (const QString& error : errors) QVERIFY2(error.contains(QStringLiteral("Calc.txt")), qPrintable(error));
    // The failed Calculate leaves the earlier figure in place.
    QCOMPARE(main.freedLabel->text(), freed);
    QVERIFY(QApplication::overrideCursor() == nullptr);
    // What Add collected before the failure stays listed; the indicator is left as it was.
    QVERIFY(!windows.deletionListWindow->entries().empty());
    QVERIFY(IsRed(main.listStateLabel));
}

void CommandsTest::placesThatCannotBeLookedAtAreReportedNotSkipped() {
    GuiFixture fixture;
    // A link to itself: looking at it fails, which is not "no such file".
    const QString looped = fixture.tree.Path(QStringLiteral("firmware/SYS/bin/Calcsoft.exe"));
    QVERIFY(QFile::remove(looped));
    QVERIFY(QFile::link(looped, looped));
    auto& windows = fixture.Create();
    windows.start({QStringLiteral("vestrane"), QString(), fixture.Firmware()});
    MainWindow& main = *windows.mainWindow;
    const HeldTexts texts;
    // Detection: the calculator is still found by its other files, and the
    // place it could not look at is told.
    QVERIFY(main.applicationBox(34)->isChecked());
    QStringList errors = GuiFixture::Errors();
    QCOMPARE(errors.size(), 1);
    // The report starts with the not-read text and a count of one place, then names the file.
    QVERIFY2(errors[0].startsWith(texts.notRead + QStringLiteral(" 1\n")) &&
                 errors[0].contains(QStringLiteral("Calcsoft.exe")),
             qPrintable(errors[0]));

    // Calculate shows what it could count, then says what it left out.
    main.setAllApplicationsTicked(false);
    main.applicationBox(34)->setChecked(true);
    Messages::ClearShown();
    main.calculateButton->click();
    // Calculate still shows its figure and reports the place it could not count.
    QVERIFY(main.freedLabel->text().startsWith(texts.willBeFreed));
    errors = GuiFixture::Errors();
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors[0].startsWith(texts.notRead) && errors[0].contains(QStringLiteral("Calcsoft.exe")),
             qPrintable(errors[0]));

    // Delete does not take it for gone: it says so before Done.
    main.addButton->click();
    Messages::ClearShown();
    main.deleteButton->click();
    const QStringList shown = Shown();
    // Delete shows an error naming the file as not deleted, then Done with one path counted as
    // stayed.
    QCOMPARE(shown.size(), 2);
    QVERIFY2(shown[0].startsWith(texts.notDeleted + QStringLiteral(" 1\n")) &&
                 shown[0].contains(QStringLiteral("Calcsoft.exe")),
             qPrintable(shown[0]));
    QCOMPARE(Messages::ShownSoFar()[0].kind, Messages::Kind::Error);
    QVERIFY2(shown[1].startsWith(texts.done + QStringLiteral("\nRemoved: ")) &&
                 shown[1].endsWith(QStringLiteral("Stayed: 1.")),
             qPrintable(shown[1]));
    // The Calculator's other files were still removed.
    QVERIFY(!fixture.tree.Exists(QStringLiteral("firmware/Resource/Apps/Calcsoft.mif")));  // the rest went
}

void CommandsTest::deleteOnAFaultyDiskNamesWhatStayedAndWhy() {
    // The windows work through the session's disk: a removal the system
    // refuses reaches the user with the file and the reason, and the rest
    // of the list still goes.
    // The disk outlives the windows: their background work still uses it
    // until they close.
    vestrane::test::FaultyFileSystem disk;
    // Declared after the disk, so the fixture and its windows are destroyed first and the disk
    // outlives them.
    GuiFixture fixture;
    // Removal of this relative path fails with "permission denied"; every other call goes through.
    disk.Fail(vestrane::test::FsCall::RemoveFile, QStringLiteral("SYS/bin/Calcsoft.exe"), std::errc::permission_denied);
    auto& windows = fixture.Create(&disk);
    windows.start({QStringLiteral("vestrane"), QString(), fixture.Firmware()});
    MainWindow& main = *windows.mainWindow;
    main.setAllApplicationsTicked(false);
    main.applicationBox(34)->setChecked(true);  // Calculator
    main.addButton->click();
    Messages::ClearShown();
    main.deleteButton->click();

    const HeldTexts texts;
    const QStringList shown = Shown();
    QCOMPARE(shown.size(), 2);
    QCOMPARE(Messages::ShownSoFar()[0].kind, Messages::Kind::Error);
    QVERIFY2(shown[0].startsWith(texts.notDeleted + QStringLiteral(" 1\n")) &&
                 shown[0].contains(QStringLiteral("Calcsoft.exe")) &&
                 shown[0].contains(QStringLiteral("Permission denied")),
             qPrintable(shown[0]));
    QVERIFY2(shown[1].startsWith(texts.done) && shown[1].endsWith(QStringLiteral("Stayed: 1.")), qPrintable(shown[1]));
    QVERIFY(fixture.tree.Exists(QStringLiteral("firmware/SYS/bin/Calcsoft.exe")));
    QVERIFY(!fixture.tree.Exists(QStringLiteral("firmware/Resource/Apps/Calcsoft.mif")));
    // More than one removal was attempted, so the failure did not stop the rest of the list.
    QVERIFY(disk.Calls(vestrane::test::FsCall::RemoveFile) > 1);
}

QTEST_MAIN(CommandsTest)
#include "CommandsTest.moc"
