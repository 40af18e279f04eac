// SPDX-License-Identifier: GPL-3.0-or-later
#include "GuiFixture.h"

#include "app/Messages.h"
#include "app/TForm1.h"
#include "app/Translation.h"
#include "app/WindowSettings.h"
#include "dialogs/TForm2.h"
#include "dialogs/TForm4.h"
#include "dialogs/TForm6.h"
#include "engine/Language.h"
#include "lists/TForm3.h"
#include "lists/TForm5.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QToolButton>
#include <QtTest>

using vestrane::Forms;
using vestrane::LanguageRead;
using vestrane::LanguageTarget;
using vestrane::test::GuiFixture;

namespace {

// Reads a language file from the source tree's data/lang folder as raw bytes, so that the fixture
// gets the same bytes the program ships. For example, Shipped("Russian") reads
// data/lang/Russian.lng.
QByteArray Shipped(const char* language) {
    return vestrane::test::ReadBytes(QStringLiteral(VESTRANE_SOURCE_DIR "/data/lang/") + QString::fromLatin1(language) +
                                     QStringLiteral(".lng"));
}

// Returns the config.ini that the program wrote into the fixture's program folder, decoded as
// UTF-8. Tests look for exact lines in it, including the CRLF line ends.
QString Config(GuiFixture& fixture) {
    return QString::fromUtf8(fixture.tree.Read(QStringLiteral("program/config.ini")));
}

// The main window never gets narrower than its content needs, whatever is stored.
int AtLeastMinimum(const QWidget& window, int width) { return std::max(width, window.minimumSizeHint().width()); }

// Gives the palette colour used for a label's text. The retranslation test compares it before and
// after the language changes, to show that a translated state keeps its colour.
QColor TextColour(const QWidget* widget) { return widget->palette().color(QPalette::WindowText); }

}  // namespace

// A Qt Test class: each private slot is one test, and each slot ending in _data supplies the rows
// that Qt Test runs through the slot of the same name without that suffix.
class LanguageSettingsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void everyTableRowFindsItsControl();
    void startupLanguage_data();
    void startupLanguage();
    void changingTheBoxRetranslatesEveryWindowAtOnce();
    void firstStartTakesTheDefaultSizes();
    void sizesOptionsLanguageAndPathSurviveARestart();
    void storedValuesAreAppliedOrTakeTheirDefault_data();
    void storedValuesAreAppliedOrTakeTheirDefault();
    void unwritableSettingsAreReportedAndTheCloseGoesOn();
};

// Checks every row of both read tables, the language pass and the prompt, against the real
// windows. The window is looked up by the row's form number, and the control by its designer name.
void LanguageSettingsTest::everyTableRowFindsItsControl() {
    // A designer name that no control carries would leave a text untranslated.
    GuiFixture fixture;
    Forms& forms = fixture.Create();
    // Index 0 is empty so that form numbers 1 to 6 pick Form1 to Form6 directly. A row with form 3
    // looks in Form3.
    QWidget* const windows[] = {nullptr,           forms.Form1.get(), forms.Form2.get(), forms.Form3.get(),
                                forms.Form4.get(), forms.Form5.get(), forms.Form6.get()};
    for (const auto reads : {vestrane::LanguagePassReads(), vestrane::PromptReads()}) {
        for (const LanguageRead& row : reads) {
            // A row without an object name names no control, so there is nothing to find.
            if (row.object.isEmpty()) continue;
            const QString name = row.object.toString();
            // On failure the message names the missing control as FormN.Name, for example
            // "Form3.Label2".
            QVERIFY2(vestrane::FindControl(windows[row.form], name) != nullptr,
                     qPrintable(QStringLiteral("Form%1.%2").arg(row.form).arg(name)));
        }
    }
    // Names shared by several windows resolve inside the window asked.
    QCOMPARE(vestrane::FindControl(forms.Form1.get(), QStringLiteral("Label1")), forms.Form1->Label1);
    QCOMPARE(vestrane::FindControl(forms.Form5.get(), QStringLiteral("Label1")), forms.Form5->Label1);
    // The designer name CheckBox1 on the main window resolves to application box 1, so names of
    // the form CheckBoxN reach the application boxes by number.
    QCOMPARE(vestrane::FindControl(forms.Form1.get(), QStringLiteral("CheckBox1")), forms.Form1->AppBox(1));
}

// Each row describes one start-up: which language files exist, what config.ini holds, what the box
// should list and choose, and five sample texts from the windows that result. "no language file"
// shows the built-in default "Will be removed" without a colon, while the shipped English file
// gives "Will be removed:". The row "empty value, other letter case" shows that section and key
// names match in any letter case, and that an empty value replaces the default with empty text.
// The row "dotted name" shows that the item keeps every dot before the final .lng.
void LanguageSettingsTest::startupLanguage_data() {
    QTest::addColumn<QStringList>("files");  // name=content pairs for "lang"; content "@X" is the shipped X
    QTest::addColumn<QString>("config");     // empty: no config.ini
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<int>("chosen");
    QTest::addColumn<QString>("drawing");  // CheckBox6
    QTest::addColumn<QString>("about");    // CheckBox13
    QTest::addColumn<QString>("done");     // held Msg_Done
    QTest::addColumn<QString>("removed");  // Label9
    QTest::addColumn<QString>("prompt");   // Form2.Label1

    // The built-in text of the prompt label, expected in every row that does not translate it.
    const QString english = QStringLiteral("Enter the path to the firmware");
    QTest::newRow("no language file") << QStringList{} << QString() << QStringList{} << -1 << "Drawing"
                                      << "About"
                                      << "Done!"
                                      << "Will be removed" << english;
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
    // Lang=5 with only two items chooses nothing (-1), so every text keeps its built-in default.
    QTest::newRow("position beyond the list")
        << QStringList{QStringLiteral("Russian.lng=@Russian"), QStringLiteral("English.lng=@English")}
        << "[KVL-config]\r\nLang=5\r\n"
        << QStringList{QStringLiteral("English"), QStringLiteral("Russian")} << -1 << "Drawing"
        << "About"
        << "Done!"
        << "Will be removed" << english;
    // A file holding a single key changes only that one text. Every other control keeps its
    // default.
    QTest::newRow("only Drawing") << QStringList{QStringLiteral("Paint.lng=[AppCheck]\r\nDrawing=Paint\r\n")}
                                  << QString() << QStringList{QStringLiteral("Paint")} << 0 << "Paint"
                                  << "About"
                                  << "Done!"
                                  << "Will be removed" << english;
    QTest::newRow("empty value, other letter case")
        << QStringList{QStringLiteral("x.lng=[msg]\r\nmsg_done=\r\n[LBL]\r\nwill BE REMOVED=Gone\r\n"
                                      "enter the path to the firmware=Where?\r\n")}
        << QString() << QStringList{QStringLiteral("x")} << 0 << "Drawing"
        << "About"
        << ""
        << "Gone"
        << "Where?";
    QTest::newRow("dotted name") << QStringList{QStringLiteral("Suomi.2011.lng=[AppCheck]\r\nAbout=Tietoja\r\n")}
                                 << "[KVL-config]\r\nLang=0\r\n"
                                 << QStringList{QStringLiteral("Suomi.2011")} << 0 << "Drawing"
                                 << "Tietoja"
                                 << "Done!"
                                 << "Will be removed" << english;
}

// Builds the lang folder and config.ini from the row, creates the windows and compares the listed
// items, the chosen position and the sample texts. It then runs one start-and-close cycle and
// checks that the stored position leads a fresh Create to the same choice.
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
    for (const QString& file : files) {
        // The name is everything before the first '=' and the content is everything after it, so
        // content may hold '=' itself. "x.lng=[msg]\r\nmsg_done=..." gives the name "x.lng" and
        // the rest as content.
        const QString name = file.section(u'=', 0, 0);
        const QString content = file.section(u'=', 1);
        fixture.tree.Write(QStringLiteral("program/lang/") + name,
                           content.startsWith(u'@') ? Shipped(qPrintable(content.mid(1))) : content.toUtf8());
    }
    // An empty config column leaves the file absent, which is not the same as an empty file.
    if (!config.isEmpty()) fixture.tree.Write(QStringLiteral("program/config.ini"), config.toUtf8());

    Forms& forms = fixture.Create();
    QComboBox* box = forms.Form1->ComboBox1;
    QStringList listed;
    for (int i = 0; i < box->count(); ++i) listed.append(box->itemText(i));
    // Russian.lng is written before English.lng, yet the rows expect English listed first.
    QCOMPARE(listed, items);
    QCOMPARE(box->currentIndex(), chosen);
    QCOMPARE(forms.Form1->AppBox(6)->text(), drawing);
    QCOMPARE(forms.Form1->AppBox(13)->text(), about);
    QCOMPARE(forms.Form1->texts.done, done);
    QCOMPARE(forms.Form1->Label9->text(), removed);
    QCOMPARE(forms.Form2->Label1->text(), prompt);
    // Kept out of the language file in every language.
    QCOMPARE(forms.Form1->AppBox(28)->text(), QStringLiteral("Bounce"));
    QCOMPARE(forms.Form1->Label5->text(), QStringLiteral("Author: Dorvik"));

    // At exit the position is stored, -1 when nothing is chosen; the next
    // start chooses the same again.
    forms.Start({QStringLiteral("vestrane"), QString(), fixture.Firmware()});
    QVERIFY(forms.Form1->close());
    // The stored line is, for example, "Lang=1\r\n", or "Lang=-1\r\n" in the rows where nothing
    // was chosen.
    QVERIFY(Config(fixture).contains(QStringLiteral("Lang=%1\r\n").arg(chosen)));
    // A second Create on the same fixture reads the config.ini that the close just wrote.
    Forms& again = fixture.Create();
    QCOMPARE(again.Form1->ComboBox1->currentIndex(), chosen);
    QCOMPARE(again.Form1->AppBox(6)->text(), drawing);
    // Neither start-up nor the close may report an error in any row.
    QVERIFY(GuiFixture::Errors().isEmpty());
}

// Choosing another item in the language box translates all six windows at once. Texts that carried
// run-time figures go back to their bare translation, and the state indicator is translated but
// keeps its colour.
void LanguageSettingsTest::changingTheBoxRetranslatesEveryWindowAtOnce() {
    GuiFixture fixture;
    fixture.tree.Write(QStringLiteral("program/lang/English.lng"), Shipped("English"));
    fixture.tree.Write(QStringLiteral("program/lang/Russian.lng"), Shipped("Russian"));
    Forms& forms = fixture.Create();
    forms.Start({QStringLiteral("vestrane"), QString(), fixture.Firmware()});
    vestrane::TForm1& main = *forms.Form1;
    // Before any list exists the indicator reads "empty".
    QCOMPARE(main.Label2->text(), QStringLiteral("empty"));

    // As after Add and Calculate: a listed file, the indicator green, figures shown.
    forms.Form6->GeneralListModel().Append({{fixture.Firmware(), QStringLiteral("\\sys\\bin\\calc.exe")}});
    // Appending one entry and asking the main window to show the list state turns the indicator to
    // "ready".
    main.ShowListState();
    QCOMPARE(main.Label2->text(), QStringLiteral("ready"));
    const QColor ready = TextColour(main.Label2);
    // These figures are set by hand so the test can see the pass drop them. "Will be freed: 1.25
    // MB" is expected to become "Освободится:" with the figure gone.
    main.Label4->setText(QStringLiteral("Will be freed: 1.25 MB"));
    main.Label9->setText(QStringLiteral("Will be removed: 3 files"));

    main.ComboBox1->setCurrentIndex(1);  // as picking "Russian" from the list does
    QCOMPARE(main.Label4->text(), QStringLiteral("Освободится:"));
    QCOMPARE(main.Label9->text(), QStringLiteral("Будет удалено:"));
    QCOMPARE(main.Label2->text(), QStringLiteral("готов"));
    // The colour chosen for the ready state must survive the translation of its text.
    QCOMPARE(TextColour(main.Label2), ready);
    QCOMPARE(main.AppBox(6)->text(), QStringLiteral("Рисовалка"));
    QCOMPARE(main.CheckBox29->text(), QStringLiteral("Выбрать все"));
    QCOMPARE(main.BitBtn1->text(), QStringLiteral("Поддержать"));
    QCOMPARE(main.SpeedButton3->toolTip(), QStringLiteral("Очистить"));
    // Tool buttons get the translated text both as tooltip and as accessible name.
    QCOMPARE(main.SpeedButton3->accessibleName(), QStringLiteral("Очистить"));
    QCOMPARE(forms.Form3->windowTitle(), QStringLiteral("Мои приложения"));
    QCOMPARE(forms.Form4->windowTitle(), QStringLiteral("Поддержать"));
    QVERIFY(forms.Form4->Memo1->toPlainText().startsWith(QStringLiteral("Если вам понравилась")));
    QCOMPARE(forms.Form5->windowTitle(), QStringLiteral("Создание списка для удаления"));
    QCOMPARE(forms.Form5->CheckBox1->text(), QStringLiteral("Создавать языковый пакет"));
    QCOMPARE(forms.Form6->windowTitle(), QStringLiteral("Список файлов для удаления"));
    // The list's accessible name follows the window title in the new language.
    QCOMPARE(forms.Form6->GeneralList->accessibleName(), forms.Form6->windowTitle());
    QCOMPARE(main.texts.willBeFreed, QStringLiteral("Освободится:"));
    QCOMPARE(main.texts.noNameForTheList, QStringLiteral("Не указано название списка!"));
    // Read once at start-up: they stay in the first language.
    QCOMPARE(forms.Form2->Label1->text(), QStringLiteral("Enter the path to the firmware"));
    QCOMPARE(main.folderChooserTitle, QStringLiteral("Specify the directory with the unpacked firmware"));

    // Typing into the box's field runs the pass too, with the item still chosen.
    main.Label4->setText(QStringLiteral("Освободится: 9 MB"));
    QTest::keyClick(main.ComboBox1->lineEdit(), Qt::Key_X);
    QCOMPARE(main.Label4->text(), QStringLiteral("Освободится:"));

    // The chosen file gone since start-up: every default, nothing reported.
    QVERIFY(QFile::remove(fixture.tree.Path(QStringLiteral("program/lang/English.lng"))));
    main.ComboBox1->setCurrentIndex(0);
    QCOMPARE(main.AppBox(6)->text(), QStringLiteral("Drawing"));
    QCOMPARE(main.Label9->text(), QStringLiteral("Will be removed"));
    QCOMPARE(main.Label2->text(), QStringLiteral("ready"));
    QVERIFY(GuiFixture::Errors().isEmpty());
}

// Without config.ini every stored size and option takes its default. The main window is 700 wide,
// Form3 is 300 by 283, Form6 is 200 high and panels 2 to 5 are 100 wide. Each is raised to the
// widget's own minimum where that is larger.
void LanguageSettingsTest::firstStartTakesTheDefaultSizes() {
    GuiFixture fixture;
    Forms& forms = fixture.Create();
    forms.Start({QStringLiteral("vestrane"), QString(), fixture.Firmware()});
    vestrane::TForm1& main = *forms.Form1;
    QCOMPARE(main.width(), AtLeastMinimum(main, 700));
    QCOMPARE(forms.Form3->size(), QSize(300, 283));
    QCOMPARE(forms.Form6->height(), 200);
    // Panel7 starts at the larger of the program's minimum constant and the widget's minimum
    // width.
    QCOMPARE(main.Panel7->width(), std::max(vestrane::kPanel7MinimumWidth, main.Panel7->minimumWidth()));
    for (QWidget* panel : {main.Panel2, main.Panel3, main.Panel4, main.Panel5})
        QCOMPARE(panel->width(), std::max(100, panel->minimumSizeHint().width()));
    QVERIFY(!main.CheckBox10->isChecked());
    QVERIFY(forms.Form5->CheckBox1->isChecked());
    QCOMPARE(forms.Form2->Edit1->text(), QString());
}

// One session changes sizes, options and language, then closes. The next session must restore them
// all, and an unchanged second close must rewrite config.ini byte for byte. The Archiver key,
// which nothing here edits, must survive both writes.
void LanguageSettingsTest::sizesOptionsLanguageAndPathSurviveARestart() {
    GuiFixture fixture;
    fixture.tree.Write(QStringLiteral("program/lang/English.lng"), Shipped("English"));
    fixture.tree.Write(QStringLiteral("program/lang/Russian.lng"), Shipped("Russian"));
    fixture.tree.Write(QStringLiteral("program/config.ini"), "[KVL-config]\r\nArchiver=/opt/rar/rar\r\n");
    QList<int> panels;
    QSize myApp;
    int listHeight = 0;
    {
        Forms& forms = fixture.Create();
        forms.Start({QStringLiteral("vestrane"), QString(), fixture.Firmware()});
        vestrane::TForm1& main = *forms.Form1;
        main.resize(1100, main.height());
        // Lets the event loop run briefly so the splitter has taken the new width before its sizes
        // are read.
        QTest::qWait(10);
        QList<int> sizes = main.PanelSplitter->sizes();
        // Panels 0 to 3 grow by 7, 14, 21 and 28 and panel 4 by 11, so each stored size differs
        // from its default.
        for (int i = 0; i < 4; ++i) sizes[i] += 7 * (i + 1);
        sizes[4] += 11;
        main.PanelSplitter->setSizes(sizes);
        forms.Form3->resize(333, 301);
        forms.Form6->resize(forms.Form6->width(), 257);
        main.CheckBox10->setChecked(true);
        forms.Form5->CheckBox1->setChecked(false);
        main.ComboBox1->setCurrentIndex(1);
        // The sizes are read back after setSizes, since the splitter may adjust the requested
        // values. The second session is compared against these.
        panels = main.PanelSplitter->sizes();
        myApp = forms.Form3->size();
        listHeight = forms.Form6->height();
        QVERIFY(forms.Form1->close());
    }
    const QString written = Config(fixture);
    // On failure the whole written file is printed.
    QVERIFY2(written.contains(QStringLiteral("FW_Path=") + fixture.Firmware() + QStringLiteral("\r\n")),
             qPrintable(written));
    QVERIFY(written.contains(QStringLiteral("Archiver=/opt/rar/rar\r\n")));

    Forms& forms = fixture.Create();
    // The path and the language are already applied at Create, before Start runs.
    QCOMPARE(forms.Form2->Edit1->text(), fixture.Firmware());
    QCOMPARE(forms.Form1->ComboBox1->currentIndex(), 1);
    QCOMPARE(forms.Form1->AppBox(6)->text(), QStringLiteral("Рисовалка"));
    forms.Start({QStringLiteral("vestrane"), QString(), fixture.Firmware()});
    vestrane::TForm1& main = *forms.Form1;
    QCOMPARE(main.width(), 1100);
    // Only the first five splitter sizes are compared.
    QCOMPARE(main.PanelSplitter->sizes().mid(0, 5), panels.mid(0, 5));
    QCOMPARE(forms.Form3->size(), myApp);
    QCOMPARE(forms.Form6->height(), listHeight);
    QVERIFY(main.CheckBox10->isChecked());
    QVERIFY(!forms.Form5->CheckBox1->isChecked());

    // Closed again unchanged: the file stays as it was.
    QVERIFY(main.close());
    QCOMPARE(Config(fixture), written);
}

// Stored values that are not plain numbers leave their default. "wide" keeps width 700, "yes"
// leaves DelEmptyFolder unticked and "no" leaves LangList ticked. The row "hexadecimal, 2" shows
// that 0x3E8 is read as 1000 and that any non-zero value such as 2 ticks the option. A stored
// Panel7 width of 100 is raised to the program's minimum.
void LanguageSettingsTest::storedValuesAreAppliedOrTakeTheirDefault_data() {
    QTest::addColumn<QString>("config");
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("delEmptyFolder");
    QTest::addColumn<bool>("langList");
    QTest::newRow("words") << "[KVL-config]\r\nWidth=wide\r\nDelEmptyFolder=yes\r\n[CreateApp]\r\nLangList=no\r\n"
                           << 700 << false << true;
    QTest::newRow("hexadecimal, 2") << "[KVL-config]\r\nWidth=0x3E8\r\nDelEmptyFolder=2\r\n" << 1000 << true << true;
    QTest::newRow("Panel7 below its minimum") << "[Panel7]\r\nWidth=100\r\n[KVL-config]\r\nWidth=1001\r\n"
                                              << 1001 << false << true;
}

void LanguageSettingsTest::storedValuesAreAppliedOrTakeTheirDefault() {
    QFETCH(QString, config);
    QFETCH(int, width);
    QFETCH(bool, delEmptyFolder);
    QFETCH(bool, langList);
    GuiFixture fixture;
    fixture.tree.Write(QStringLiteral("program/config.ini"), config.toUtf8());
    Forms& forms = fixture.Create();
    forms.Start({QStringLiteral("vestrane"), QString(), fixture.Firmware()});
    // The window is never narrower than its content, so the expected width is raised the same way.
    QCOMPARE(forms.Form1->width(), AtLeastMinimum(*forms.Form1, width));
    QCOMPARE(forms.Form1->CheckBox10->isChecked(), delEmptyFolder);
    QCOMPARE(forms.Form5->CheckBox1->isChecked(), langList);
    QVERIFY(forms.Form1->Panel7->width() >= vestrane::kPanel7MinimumWidth);
}

// Saving fails here, yet the error is reported once and the rest of closing still runs: the
// temporary folder is deleted and the window is hidden.
void LanguageSettingsTest::unwritableSettingsAreReportedAndTheCloseGoesOn() {
    // Root may write anywhere; a folder where the file should be stops the write.
    GuiFixture fixture;
    // A directory named config.ini makes writing the file fail.
    fixture.tree.MakeDir(QStringLiteral("program/config.ini"));
    // A file under program/temp proves that the folder is still removed after the failed save.
    fixture.tree.Write(QStringLiteral("program/temp/Calc/calc.exe"));
    Forms& forms = fixture.Create();
    forms.Start({QStringLiteral("vestrane"), QString(), fixture.Firmware()});
    QCOMPARE(forms.Form1->width(), AtLeastMinimum(*forms.Form1, 700));
    QVERIFY(forms.Form1->close());
    // The error message shows the path with native separators, so the expected text is built the
    // same way.
    const QString path = QDir::toNativeSeparators(fixture.tree.Path(QStringLiteral("program/config.ini")));
    QCOMPARE(GuiFixture::Errors(), QStringList{QStringLiteral("Unable to write to ") + path});
    QVERIFY(!fixture.tree.Exists(QStringLiteral("program/temp")));
    QVERIFY(!forms.Form1->isVisible());
}

QTEST_MAIN(LanguageSettingsTest)
#include "LanguageSettingsTest.moc"
