// SPDX-License-Identifier: GPL-3.0-or-later
#include "GuiFixture.h"
#include "support/WideScreen.h"

#include "gui/CreateListDialog.h"
#include "gui/DeletionListWindow.h"
#include "gui/DonationWindow.h"
#include "gui/FirmwareFolderDialog.h"
#include "gui/MainWindow.h"
#include "gui/Messages.h"
#include "gui/QtTranslations.h"
#include "gui/Session.h"
#include "gui/Texts.h"
#include "gui/Translation.h"
#include "gui/UserListsWindow.h"
#include "gui/WindowSettings.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QKeySequence>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTranslator>
#include <QtTest>

using vestrane::Windows;
using vestrane::test::GuiFixture;

namespace {

// Returns the raw bytes of a language file from the source tree's data/lang folder. For example,
// "Russian" reads data/lang/Russian.lng, which tests copy into program/lang.
QByteArray Shipped(const char* language) {
    return vestrane::test::ReadBytes(QStringLiteral(VESTRANE_SOURCE_DIR "/data/lang/") + QString::fromLatin1(language) +
                                     QStringLiteral(".lng"));
}

// Reads back config.ini as UTF-8 text, so tests can look for whole "Key=value\r\n" lines in what
// the program wrote.
QString Config(GuiFixture& fixture) {
    return QString::fromUtf8(fixture.tree.Read(QStringLiteral("program/config.ini")));
}

// The main window never gets narrower than its content needs, whatever is stored.
int AtLeastMinimum(const QWidget& window, int width) { return std::max(width, window.minimumSizeHint().width()); }

// Compares the indicator's colour through the WindowText palette role, which is the role its text
// is drawn in.
QColor TextColour(const QWidget* widget) { return widget->palette().color(QPalette::WindowText); }

}  // namespace

// Each slot builds its own GuiFixture, so every test starts with a fresh temporary tree, fresh
// windows and an empty message record.
class LanguageSettingsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void startupLanguage_data();
    void startupLanguage();
    void changingTheBoxRetranslatesEveryWindowAtOnce();
    void firstStartTakesTheDefaultSizes();
    void sizesOptionsLanguageAndPathSurviveARestart();
    void storedValuesAreAppliedOrTakeTheirDefault_data();
    void storedValuesAreAppliedOrTakeTheirDefault();
    void unwritableSettingsAreReportedAndTheCloseGoesOn();
    void languageOfAFileName_data();
    void languageOfAFileName();
    void qtOwnTextsFollowTheChosenLanguage();
    void donationMemoIsAsTallAsItsText();
};

// Each row lists the language files to write, an optional config.ini, the combo items expected in
// their listed order and the chosen position (-1 for none), followed by the texts that the windows
// must show.
void LanguageSettingsTest::startupLanguage_data() {
    QTest::addColumn<QStringList>("files");  // name=content pairs for "lang"; content "@X" is the shipped X
    QTest::addColumn<QString>("config");     // empty: no config.ini
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<int>("chosen");
    QTest::addColumn<QString>("drawing");
    QTest::addColumn<QString>("about");
    QTest::addColumn<QString>("done");     // held Msg_Done
    QTest::addColumn<QString>("removed");  // the label, not the result
    QTest::addColumn<QString>("prompt");   // the prompt's label

    const QString english = QStringLiteral("Enter the path to the firmware");
    // With no language files the combo stays empty and every text keeps its default. The default
    // removed label has no colon, while the shipped English file supplies "Will be removed:".
    QTest::newRow("no language file") << QStringList{} << QString() << QStringList{} << -1 << "Drawing"
                                      << "About"
                                      << "Done!"
                                      << "Will be removed" << english;
    // The files are written Russian first but listed alphabetically, and with no stored Lang the
    // first item, position 0, is chosen.
    QTest::newRow("English and Russian, no settings")
        << QStringList{QStringLiteral("Russian.lng=@Russian"), QStringLiteral("English.lng=@English")} << QString()
        << QStringList{QStringLiteral("English"), QStringLiteral("Russian")} << 0 << "Drawing"
        << "About"
        << "Done!"
        << "Will be removed:" << english;
    QTest::newRow("Russian stored") << QStringList{QStringLiteral("Russian.lng=@Russian"),
                                                   QStringLiteral("English.lng=@English")}
                                    << "[KVL-config]\r\nLang=1\r\n"
                                    << QStringList{QStringLiteral("English"), QStringLiteral("Russian")} << 1
                                    << "Рисовалка"
                                    << "О программе"
                                    << "Готово!"
                                    << "Будет удалено:"
                                    << "Введите путь к прошивке";
    // A stored position past the two items chooses nothing (-1) and leaves every default in place.
    QTest::newRow("position beyond the list")
        << QStringList{QStringLiteral("Russian.lng=@Russian"), QStringLiteral("English.lng=@English")}
        << "[KVL-config]\r\nLang=5\r\n"
        << QStringList{QStringLiteral("English"), QStringLiteral("Russian")} << -1 << "Drawing"
        << "About"
        << "Done!"
        << "Will be removed" << english;
    // A file that gives a single key changes only that text, and every other text falls back to
    // its default.
    QTest::newRow("only Drawing") << QStringList{QStringLiteral("Paint.lng=[AppCheck]\r\nDrawing=Paint\r\n")}
                                  << QString() << QStringList{QStringLiteral("Paint")} << 0 << "Paint"
                                  << "About"
                                  << "Done!"
                                  << "Will be removed" << english;
    // Section and key names match regardless of letter case. An empty value such as "msg_done="
    // yields an empty text rather than the default.
    QTest::newRow("empty value, other letter case")
        << QStringList{QStringLiteral("x.lng=[msg]\r\nmsg_done=\r\n[LBL]\r\nwill BE REMOVED=Gone\r\n"
                                      "enter the path to the firmware=Where?\r\n")}
        << QString() << QStringList{QStringLiteral("x")} << 0 << "Drawing"
        << "About"
        << ""
        << "Gone"
        << "Where?";
    // Only the ".lng" extension is cut off, so a name with further dots, such as "Suomi.2011", is
    // listed whole.
    QTest::newRow("dotted name") << QStringList{QStringLiteral("Suomi.2011.lng=[AppCheck]\r\nAbout=Tietoja\r\n")}
                                 << "[KVL-config]\r\nLang=0\r\n"
                                 << QStringList{QStringLiteral("Suomi.2011")} << 0 << "Drawing"
                                 << "Tietoja"
                                 << "Done!"
                                 << "Will be removed" << english;
}

void LanguageSettingsTest::startupLanguage() {
    QFETCH(QStringList, files);
    QFETCH(QString, config);
    QFETCH(QStringList, items);
    QFETCH(int, chosen);
    QFETCH(QString, drawing);
    QFETCH(QString, about);
    QFETCH(QString, done);
    QFETCH(QString, removed);
    QFETCH(QString, prompt);

    GuiFixture fixture;
    // The split is at the first '=' only, so content may hold more of them. For example,
    // "Paint.lng=[AppCheck]\r\nDrawing=Paint\r\n" gives the name "Paint.lng" and the content after
    // it.
    for (const QString& file : files) {
        const QString name = file.section(u'=', 0, 0);
        const QString content = file.section(u'=', 1);
        fixture.tree.Write(QStringLiteral("program/lang/") + name,
                           content.startsWith(u'@') ? Shipped(qPrintable(content.mid(1))) : content.toUtf8());
    }
    // An empty config column means that no config.ini exists at all.
    if (!config.isEmpty()) fixture.tree.Write(QStringLiteral("program/config.ini"), config.toUtf8());

    Windows& windows = fixture.Create();
    QComboBox* box = windows.mainWindow->languageComboBox;
    QStringList listed;
    for (int i = 0; i < box->count(); ++i) listed.append(box->itemText(i));
    QCOMPARE(listed, items);
    QCOMPARE(box->currentIndex(), chosen);
    QCOMPARE(windows.mainWindow->applicationBox(6)->text(), drawing);
    QCOMPARE(windows.mainWindow->applicationBox(13)->text(), about);
    QCOMPARE(windows.session->texts.done, done);
    QCOMPARE(windows.mainWindow->removedLabel->text(), removed);
    QCOMPARE(windows.firmwareFolderDialog->promptLabel->text(), prompt);
    // Kept out of the language file in every language.
    QCOMPARE(windows.mainWindow->applicationBox(28)->text(), QStringLiteral("Bounce"));
    QCOMPARE(windows.mainWindow->authorLabel->text(), QStringLiteral("Author: Dorvik"));

    // At exit the position is stored, -1 when nothing is chosen; the next
    // start chooses the same again.
    windows.start({QStringLiteral("vestrane"), QString(), fixture.Firmware()});
    QVERIFY(windows.mainWindow->close());
    QVERIFY(Config(fixture).contains(QStringLiteral("Lang=%1\r\n").arg(chosen)));
    // A second Create replaces the windows and reads back the config.ini just written.
    Windows& again = fixture.Create();
    QCOMPARE(again.mainWindow->languageComboBox->currentIndex(), chosen);
    QCOMPARE(again.mainWindow->applicationBox(6)->text(), drawing);
    // Neither the missing files nor the odd values may raise an error box.
    QVERIFY(GuiFixture::Errors().isEmpty());
}

void LanguageSettingsTest::changingTheBoxRetranslatesEveryWindowAtOnce() {
    GuiFixture fixture;
    fixture.tree.Write(QStringLiteral("program/lang/English.lng"), Shipped("English"));
    fixture.tree.Write(QStringLiteral("program/lang/Russian.lng"), Shipped("Russian"));
    Windows& windows = fixture.Create();
    windows.start({QStringLiteral("vestrane"), QString(), fixture.Firmware()});
    vestrane::MainWindow& main = *windows.mainWindow;
    // The list is still empty right after start-up.
    QCOMPARE(main.listStateLabel->text(), QStringLiteral("empty"));

    // As after Add and Calculate: a listed file, the indicator green, figures shown.
    windows.deletionListWindow->model().append({{fixture.Firmware(), QStringLiteral("\\sys\\bin\\calc.exe")}});
    main.showListState();
    QCOMPARE(main.listStateLabel->text(), QStringLiteral("ready"));
    // The colour is captured here so that the check after the switch shows retranslation keeps the
    // indicator's colour.
    const QColor ready = TextColour(main.listStateLabel);
    // These labels carry figures on purpose: after the switch they show only their translated
    // captions, so the figures are dropped.
    main.freedLabel->setText(QStringLiteral("Will be freed: 1.25 MB"));
    main.removedLabel->setText(QStringLiteral("Will be removed: 3 files"));

    // Position 1 is Russian because the items are sorted. Setting the index fires the same change
    // as picking with the mouse.
    main.languageComboBox->setCurrentIndex(1);  // as picking "Russian" from the list does
    QCOMPARE(main.freedLabel->text(), QStringLiteral("Освободится:"));
    QCOMPARE(main.removedLabel->text(), QStringLiteral("Будет удалено:"));
    QCOMPARE(main.listStateLabel->text(), QStringLiteral("готов"));
    QCOMPARE(TextColour(main.listStateLabel), ready);
    QCOMPARE(main.applicationBox(6)->text(), QStringLiteral("Рисовалка"));
    QCOMPARE(main.selectAllCheckBox->text(), QStringLiteral("Выбрать все"));
    QCOMPARE(main.donateButton->text(), QStringLiteral("Поддержать"));
    // The tooltip joins the translated caption with the shortcut written in the platform's own
    // notation.
    QCOMPARE(
        main.clearButton->toolTip(),
        QStringLiteral("Очистить (") + QKeySequence(Qt::SHIFT | Qt::Key_F6).toString(QKeySequence::NativeText) + u')');
    QCOMPARE(main.clearButton->accessibleName(), QStringLiteral("Очистить"));
    QCOMPARE(windows.userListsWindow->windowTitle(), QStringLiteral("Мои приложения"));
    QCOMPARE(windows.donationWindow->windowTitle(), QStringLiteral("Поддержать"));
    QVERIFY(windows.donationWindow->appealText->toPlainText().startsWith(QStringLiteral("Если вам понравилась")));
    QCOMPARE(windows.createListDialog->windowTitle(), QStringLiteral("Создание списка для удаления"));
    QCOMPARE(windows.createListDialog->languagePackCheckBox->text(), QStringLiteral("Создавать языковый пакет"));
    QCOMPARE(windows.deletionListWindow->windowTitle(), QStringLiteral("Список файлов для удаления"));
    // The list views take their window's title as their accessible name, so they follow the
    // language as well.
    QCOMPARE(windows.deletionListWindow->listView->accessibleName(), windows.deletionListWindow->windowTitle());
    QCOMPARE(windows.userListsWindow->listsWidget->accessibleName(), windows.userListsWindow->windowTitle());
    QCOMPARE(windows.session->texts.willBeFreed, QStringLiteral("Освободится:"));
    QCOMPARE(windows.session->texts.noNameForTheList, QStringLiteral("Не указано название списка!"));
    // What is only heard, and the progress window's titles, follow too.
    QCOMPARE(main.browseButton->accessibleName(), QStringLiteral("Обзор"));
    QCOMPARE(vestrane::Tr(vestrane::key::detecting), QStringLiteral("Поиск приложений прошивки"));
    // Read once at start-up: they stay in the first language.
    QCOMPARE(windows.firmwareFolderDialog->promptLabel->text(), QStringLiteral("Enter the path to the firmware"));
    QCOMPARE(windows.session->folderChooserTitle, QStringLiteral("Specify the directory with the unpacked firmware"));

    // Typing into the box's field runs the pass too, with the item still chosen.
    main.freedLabel->setText(QStringLiteral("Освободится: 9 MB"));
    // The combo is editable, and a key typed into its field triggers the retranslation pass as
    // well, which resets the freed label to its bare caption.
    QTest::keyClick(main.languageComboBox->lineEdit(), Qt::Key_X);
    QCOMPARE(main.freedLabel->text(), QStringLiteral("Освободится:"));

    // The chosen file gone since start-up: every default, nothing reported.
    QVERIFY(QFile::remove(fixture.tree.Path(QStringLiteral("program/lang/English.lng"))));
    main.languageComboBox->setCurrentIndex(0);
    QCOMPARE(main.applicationBox(6)->text(), QStringLiteral("Drawing"));
    QCOMPARE(main.removedLabel->text(), QStringLiteral("Will be removed"));
    QCOMPARE(main.listStateLabel->text(), QStringLiteral("ready"));
    // "My App" is the default accessible name of the lists widget when no language file supplies
    // one.
    QCOMPARE(windows.userListsWindow->listsWidget->accessibleName(), QStringLiteral("My App"));
    QVERIFY(GuiFixture::Errors().isEmpty());
}

// With no config.ini, each size and option takes its default: the main window 700 wide unless its
// content needs more, My App 300×283, the deletion list 200 high, and the column panels 100 unless
// their hints need more.
void LanguageSettingsTest::firstStartTakesTheDefaultSizes() {
    GuiFixture fixture;
    Windows& windows = fixture.Create();
    windows.start({QStringLiteral("vestrane"), QString(), fixture.Firmware()});
    vestrane::MainWindow& main = *windows.mainWindow;
    QCOMPARE(main.width(), AtLeastMinimum(main, 700));
    QCOMPARE(windows.userListsWindow->size(), QSize(300, 283));
    QCOMPARE(windows.deletionListWindow->height(), 200);
    QCOMPARE(main.commandPanel->width(),
             std::max(vestrane::kCommandPanelMinimumWidth, main.commandPanel->minimumWidth()));
    for (QWidget* panel : main.columnPanels) QCOMPARE(panel->width(), std::max(100, panel->minimumSizeHint().width()));
    QVERIFY(!main.removeEmptyFoldersCheckBox->isChecked());
    QVERIFY(windows.createListDialog->languagePackCheckBox->isChecked());
    QCOMPARE(windows.firmwareFolderDialog->firmwareEdit->text(), QString());
}

void LanguageSettingsTest::sizesOptionsLanguageAndPathSurviveARestart() {
    GuiFixture fixture;
    fixture.tree.Write(QStringLiteral("program/lang/English.lng"), Shipped("English"));
    fixture.tree.Write(QStringLiteral("program/lang/Russian.lng"), Shipped("Russian"));
    // The GUI never edits Archiver, yet the key has to survive the rewrite at close.
    fixture.tree.Write(QStringLiteral("program/config.ini"), "[KVL-config]\r\nArchiver=/opt/rar/rar\r\n");
    QList<int> panels;
    QSize myApp;
    int listHeight = 0;
    {
        Windows& windows = fixture.Create();
        windows.start({QStringLiteral("vestrane"), QString(), fixture.Firmware()});
        vestrane::MainWindow& main = *windows.mainWindow;
        // The short wait lets the wider window lay out before the splitter sizes are read and
        // changed.
        main.resize(1100, main.height());
        QTest::qWait(10);
        QList<int> sizes = main.panelSplitter->sizes();
        // The first four panels grow by 7, 14, 21 and 28 pixels and the fifth by 11. Because the
        // amounts differ, any panels restored in the wrong order would show up in the compare.
        for (int i = 0; i < 4; ++i) sizes[i] += 7 * (i + 1);
        sizes[4] += 11;
        main.panelSplitter->setSizes(sizes);
        windows.userListsWindow->resize(333, 301);
        windows.deletionListWindow->resize(windows.deletionListWindow->width(), 257);
        main.removeEmptyFoldersCheckBox->setChecked(true);
        windows.createListDialog->languagePackCheckBox->setChecked(false);
        main.languageComboBox->setCurrentIndex(1);
        // The sizes are read back after setSizes, because the splitter may adjust what it was
        // given.
        panels = main.panelSplitter->sizes();
        myApp = windows.userListsWindow->size();
        listHeight = windows.deletionListWindow->height();
        QVERIFY(windows.mainWindow->close());
    }
    // FW_Path comes from the firmware folder given to start(), not from any value stored before.
    const QString written = Config(fixture);
    QVERIFY2(written.contains(QStringLiteral("FW_Path=") + fixture.Firmware() + QStringLiteral("\r\n")),
             qPrintable(written));
    QVERIFY(written.contains(QStringLiteral("Archiver=/opt/rar/rar\r\n")));

    // The stored path and language are applied by Create itself, before start() runs.
    Windows& windows = fixture.Create();
    QCOMPARE(windows.firmwareFolderDialog->firmwareEdit->text(), fixture.Firmware());
    QCOMPARE(windows.mainWindow->languageComboBox->currentIndex(), 1);
    QCOMPARE(windows.mainWindow->applicationBox(6)->text(), QStringLiteral("Рисовалка"));
    windows.start({QStringLiteral("vestrane"), QString(), fixture.Firmware()});
    vestrane::MainWindow& main = *windows.mainWindow;
    QCOMPARE(main.width(), 1100);
    // Only the first five splitter sizes are compared, the ones this test changed.
    QCOMPARE(main.panelSplitter->sizes().mid(0, 5), panels.mid(0, 5));
    QCOMPARE(windows.userListsWindow->size(), myApp);
    QCOMPARE(windows.deletionListWindow->height(), listHeight);
    QVERIFY(main.removeEmptyFoldersCheckBox->isChecked());
    QVERIFY(!windows.createListDialog->languagePackCheckBox->isChecked());

    // Closed again unchanged: the file stays as it was.
    QVERIFY(main.close());
    // Closing again with nothing changed must rewrite exactly the same bytes.
    QCOMPARE(Config(fixture), written);
}

// Unparsable words fall back to the defaults (700, unticked, ticked). "0x3E8" is read as
// hexadecimal 1000, and any non-zero flag such as 2 counts as ticked. A stored command panel
// narrower than its minimum is raised to that minimum.
void LanguageSettingsTest::storedValuesAreAppliedOrTakeTheirDefault_data() {
    QTest::addColumn<QString>("config");
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("delEmptyFolder");
    QTest::addColumn<bool>("langList");
    QTest::newRow("words") << "[KVL-config]\r\nWidth=wide\r\nDelEmptyFolder=yes\r\n[CreateApp]\r\nLangList=no\r\n"
                           << 700 << false << true;
    QTest::newRow("hexadecimal, 2") << "[KVL-config]\r\nWidth=0x3E8\r\nDelEmptyFolder=2\r\n" << 1000 << true << true;
    QTest::newRow("command panel below its minimum") << "[Panel7]\r\nWidth=100\r\n[KVL-config]\r\nWidth=1001\r\n"
                                                     << 1001 << false << true;
}

void LanguageSettingsTest::storedValuesAreAppliedOrTakeTheirDefault() {
    QFETCH(QString, config);
    QFETCH(int, width);
    QFETCH(bool, delEmptyFolder);
    QFETCH(bool, langList);
    GuiFixture fixture;
    fixture.tree.Write(QStringLiteral("program/config.ini"), config.toUtf8());
    Windows& windows = fixture.Create();
    windows.start({QStringLiteral("vestrane"), QString(), fixture.Firmware()});
    QCOMPARE(windows.mainWindow->width(), AtLeastMinimum(*windows.mainWindow, width));
    QCOMPARE(windows.mainWindow->removeEmptyFoldersCheckBox->isChecked(), delEmptyFolder);
    QCOMPARE(windows.createListDialog->languagePackCheckBox->isChecked(), langList);
    // Whatever Panel7 stored, the command panel is never narrower than kCommandPanelMinimumWidth.
    QVERIFY(windows.mainWindow->commandPanel->width() >= vestrane::kCommandPanelMinimumWidth);
}

void LanguageSettingsTest::unwritableSettingsAreReportedAndTheCloseGoesOn() {
    // Root may write anywhere; a folder where the file should be stops the write.
    GuiFixture fixture;
    // A folder at the config file's path makes the read at start-up and the write at close both
    // fail.
    fixture.tree.MakeDir(QStringLiteral("program/config.ini"));
    // This file in program/temp shows whether the temp folder is still removed on close when
    // saving the settings fails.
    fixture.tree.Write(QStringLiteral("program/temp/Calc/calc.exe"));
    Windows& windows = fixture.Create();
    windows.start({QStringLiteral("vestrane"), QString(), fixture.Firmware()});
    QCOMPARE(windows.mainWindow->width(), AtLeastMinimum(*windows.mainWindow, 700));
    QVERIFY(windows.mainWindow->close());
    const QString path = QDir::toNativeSeparators(fixture.tree.Path(QStringLiteral("program/config.ini")));
    // The errors come in order: first the failed read at start-up, then the failed write at close.
    // Both show the path with native separators.
    QCOMPARE(
        GuiFixture::Errors(),
        (QStringList{
            QStringLiteral("The settings were not read: ") + path + QStringLiteral(": not a regular file but a folder"),
            QStringLiteral("Unable to write to ") + path + QStringLiteral(": not a regular file but a folder")}));
    QVERIFY(!fixture.tree.Exists(QStringLiteral("program/temp")));
    // The window is hidden even though the write failed, so the close went on.
    QVERIFY(!windows.mainWindow->isVisible());
}

// Cases for LanguageOfName: an English name in any letter case, the language's own name, an ISO
// code with or without a country, and cases that give QLocale::C. Those are a name with a version,
// an unknown name or code, and an empty name.
void LanguageSettingsTest::languageOfAFileName_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QLocale::Language>("language");
    QTest::newRow("English name") << QStringLiteral("Russian") << QLocale::Russian;
    QTest::newRow("other case") << QStringLiteral("rUSSIAN") << QLocale::Russian;
    QTest::newRow("own name") << QStringLiteral("Русский") << QLocale::Russian;
    QTest::newRow("own name, Finnish") << QStringLiteral("suomi") << QLocale::Finnish;
    QTest::newRow("code") << QStringLiteral("de") << QLocale::German;
    QTest::newRow("code with country") << QStringLiteral("pt_BR") << QLocale::Portuguese;
    QTest::newRow("English") << QStringLiteral("English") << QLocale::English;
    QTest::newRow("with a version") << QStringLiteral("Suomi.2011") << QLocale::C;
    QTest::newRow("not a language") << QStringLiteral("Klingon2") << QLocale::C;
    QTest::newRow("unknown code") << QStringLiteral("qq") << QLocale::C;
    QTest::newRow("none chosen") << QString() << QLocale::C;
}

void LanguageSettingsTest::languageOfAFileName() {
    QFETCH(QString, name);
    QFETCH(QLocale::Language, language);
    QCOMPARE(vestrane::LanguageOfName(name), language);
}

namespace {

/// One of Qt's own texts: where Qt looks it up and its English original.
struct QtText {
    const char* context;
    const char* english;
};
// Each pair is the context and English source that Qt's own translation catalogue uses for the
// text.
constexpr QtText kCancelText{"QPlatformTheme", "Cancel"};
constexpr QtText kFolderFieldLabel{"QFileDialog", "Directory:"};

/// What Qt's own Russian translation, as installed, says for `text`. The
/// test follows Qt's wording rather than copying it, so a Qt update that
/// rewords it is no fault of ours; empty when Qt has no such translation.
QString QtRussian(const QtText& text) {
    // Loads Qt's installed qtbase catalogue for Russian from Qt's translations folder. If the load
    // fails the result is empty, and translate also returns empty for a text the catalogue lacks.
    QTranslator translator;
    if (!translator.load(QLocale(QLocale::Russian), QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        return {};
    }
    return translator.translate(text.context, text.english);
}

QString StandardCancelText() {
    // A fresh box created after the switch takes its Cancel label from whatever Qt translator is
    // installed at that moment.
    QMessageBox box;
    box.setStandardButtons(QMessageBox::Cancel);
    return box.button(QMessageBox::Cancel)->text();
}

/// The label of the folder chooser's name field, as the chooser builds it.
QString FolderChooserFieldLabel() {
    QFileDialog dialog;
    // The dialog is set to Qt's own, non-native widgets, so the label text comes from Qt's
    // catalogue rather than from the platform's dialog.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    return dialog.labelText(QFileDialog::FileName);
}

}  // namespace

void LanguageSettingsTest::qtOwnTextsFollowTheChosenLanguage() {
    GuiFixture fixture;
    fixture.tree.Write(QStringLiteral("program/lang/English.lng"), Shipped("English"));
    fixture.tree.Write(QStringLiteral("program/lang/Russian.lng"), Shipped("Russian"));
    // Klingon.lng holds Russian texts, but LanguageOfName finds no language in "Klingon". Qt
    // therefore gets no translator for it.
    fixture.tree.Write(QStringLiteral("program/lang/Klingon.lng"), Shipped("Russian"));
    // The sorted items are English, Klingon and Russian, so Lang=2 starts the program in Russian.
    fixture.tree.Write(QStringLiteral("program/config.ini"), "[KVL-config]\r\nLang=2\r\n");  // sorted: Russian third
    Windows& windows = fixture.Create();
    windows.start({QStringLiteral("vestrane"), QString(), fixture.Firmware()});
    QComboBox* box = windows.mainWindow->languageComboBox;
    const auto choose = [&](const QString& name) {
        box->setCurrentIndex(box->findText(name));
        QCOMPARE(box->currentText(), name);
    };
    const QString englishCancel = QString::fromLatin1(kCancelText.english);
    const QString russianCancel = QtRussian(kCancelText);
    const QString russianLabel = QtRussian(kFolderFieldLabel);
    // Unless Qt's Russian differs from its English, the checks below prove nothing.
    QVERIFY2(!russianCancel.isEmpty() && russianCancel != englishCancel, qPrintable(russianCancel));
    QVERIFY2(!russianLabel.isEmpty() && russianLabel != QLatin1String(kFolderFieldLabel.english),
             qPrintable(russianLabel));

    // Started in Russian: Qt's texts are Russian from the first show.
    QCOMPARE(box->currentText(), QStringLiteral("Russian"));
    QCOMPARE(StandardCancelText(), russianCancel);
    QCOMPARE(FolderChooserFieldLabel(), russianLabel);

    choose(QStringLiteral("English"));
    QCOMPARE(StandardCancelText(), englishCancel);
    QCOMPARE(FolderChooserFieldLabel(), QString::fromLatin1(kFolderFieldLabel.english));

    choose(QStringLiteral("Russian"));
    QCOMPARE(StandardCancelText(), russianCancel);
    // A language Qt has no translations for: Qt's English, even with Russian texts inside.
    choose(QStringLiteral("Klingon"));
    // Choosing Klingon must remove the Russian Qt translator, so Qt's own texts return to English.
    QCOMPARE(StandardCancelText(), englishCancel);
}

void LanguageSettingsTest::donationMemoIsAsTallAsItsText() {
    GuiFixture fixture;
    fixture.tree.Write(QStringLiteral("program/lang/English.lng"), Shipped("English"));
    fixture.tree.Write(QStringLiteral("program/lang/Russian.lng"), Shipped("Russian"));
    // The appeal is "A long appeal. " (15 characters) repeated 60 times, 900 characters in all,
    // which is more than the memo's most lines can hold.
    fixture.tree.Write(
        QStringLiteral("program/lang/Long.lng"),
        QStringLiteral("[Donate]\r\nIf you liked=%1\r\n").arg(QStringLiteral("A long appeal. ").repeated(60)).toUtf8());
    Windows& windows = fixture.Create();
    windows.start({QStringLiteral("vestrane"), QString(), fixture.Firmware()});
    vestrane::DonationWindow& donation = *windows.donationWindow;
    QPlainTextEdit* memo = donation.appealText;
    // One line's spacing is the unit for the room allowed under the text and for the height limit.
    const int line = memo->fontMetrics().lineSpacing();
    // The window is shown so that the memo has a real viewport and real geometry to measure.
    donation.show();
    for (const QString& language : {QStringLiteral("English"), QStringLiteral("Russian"), QStringLiteral("Long")}) {
        QComboBox* box = windows.mainWindow->languageComboBox;
        box->setCurrentIndex(box->findText(language));
        QVERIFY(memo->toPlainText().size() > 20);
        // Processing events lets the memo and window lay out again after the retranslation, before
        // anything is measured.
        QCoreApplication::processEvents();
        memo->moveCursor(QTextCursor::End);
        memo->ensureCursorVisible();
        // The spare room is the viewport height left below the last line once the end of the text
        // is scrolled into view.
        const int spare = memo->viewport()->height() - memo->cursorRect().bottom();
        if (language == QStringLiteral("Long")) {
            // Too long for the fixed window: it scrolls within its most lines.
            QVERIFY(memo->verticalScrollBar()->maximum() > 0);
            // The memo may be at most kMostAppealLines lines tall, plus its top and bottom frames
            // and 8 pixels of slack.
            QVERIFY(memo->height() <= vestrane::DonationWindow::kMostAppealLines * line + 2 * memo->frameWidth() + 8);
        } else {
            // The whole text shows, with no more than a line's room under it.
            QCOMPARE(memo->verticalScrollBar()->maximum(), 0);
            QVERIFY2(spare >= 0 && spare < line,
                     qPrintable(QStringLiteral("%1: %2 px spare").arg(language).arg(spare)));
        }
        // After every switch the window's size matches its size hint, so it grows or shrinks with
        // the appeal.
        QCOMPARE(donation.size(), donation.sizeHint());
    }
}

// The sizes tried here need a screen wider than the offscreen default.
int main(int argc, char* argv[]) {
    // The temporary folder has to outlive the application, because the wide-screen setup is made
    // inside it.
    QTemporaryDir folder;
    // The wide screen is set up before QApplication is created, and the test stops with status 1
    // if the setup fails.
    if (!vestrane::test::UseWideOffscreenScreen(folder)) return 1;
    QApplication application(argc, argv);
    LanguageSettingsTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "LanguageSettingsTest.moc"
