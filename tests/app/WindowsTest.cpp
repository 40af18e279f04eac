// SPDX-License-Identifier: GPL-3.0-or-later
#include "GuiFixture.h"

#include "app/FolderChooser.h"
#include "app/Messages.h"
#include "app/TForm1.h"
#include "dialogs/TForm2.h"
#include "dialogs/TForm4.h"
#include "dialogs/TForm6.h"
#include "engine/Catalogue.h"
#include "lists/TForm3.h"
#include "lists/TForm5.h"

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
#include <QTimer>
#include <QToolButton>
#include <QtTest>

using vestrane::DecodeBase64Text;
using vestrane::FolderChooser;
using vestrane::ListEntry;
using vestrane::Messages;
using vestrane::TForm1;
using vestrane::test::GuiFixture;

namespace {

// Returns the text of every row of a list widget, in row order.
QStringList ItemTexts(const QListWidget* list) {
    QStringList texts;
    for (int i = 0; i < list->count(); ++i) texts.append(list->item(i)->text());
    return texts;
}

/// The inner widgets of a combo box (its editor and popup) are the combo box's own.
bool PartOfComboBox(const QWidget* widget) {
    for (const QWidget* w = widget->parentWidget(); w != nullptr; w = w->parentWidget())
        if (w->inherits("QComboBox") || w->inherits("QComboBoxPrivateContainer")) return true;
    return false;
}

}  // namespace

// Qt Test class covering start-up arguments, the prompt, folder browsing, window placement, the
// file viewer, user lists, base64 decoding, closing, and control names.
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
    void toolWindowsArePlacedAgainstTheMainWindow();
    void viewerShowsAVeryLongListThroughAModel();
    void myApplicationsKeepsTicksWhenListsAreAdded();
    void listCreationBrowseFillsTheFolderField();
    void donationBoxesHoldTheDecodedAccounts();
    void decodeBase64Text_data();
    void decodeBase64Text();
    void unreadableListFileIsShownAndTheProgramGoesOn();
    void closingDeletesTheTemporaryFolder();
    void everyControlIsNamedAndAnnounced();
};

// Expected results of trimming the firmware argument. A trailing backslash is removed first, then
// one trailing slash. "C:\fw/\" loses both, "C:\fw\/" loses only the slash, and "C:\fw//" loses
// just one slash. A lone "\" becomes empty.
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

// The third argument becomes the path, and the prompt stays hidden. These paths hold no firmware,
// so nothing is ticked and nothing is reported.
void WindowsTest::firmwareFromTheSecondArgument() {
    QFETCH(QString, argument);
    QFETCH(QString, expected);
    GuiFixture fixture;
    auto& forms = fixture.Create();
    forms.Start({QStringLiteral("vestrane"), QStringLiteral("ignored"), argument});
    QCOMPARE(forms.Form1->Edit1->text(), expected);
    QVERIFY(!forms.Form2->isVisible());
    QVERIFY(fixture.TickedBoxes().empty());
    QVERIFY(GuiFixture::Errors().isEmpty());
}

// On the sample firmware, detection ticks exactly the sample's boxes and leaves no busy cursor
// behind.
void WindowsTest::startupOnTheSampleTicksItsApplications() {
    GuiFixture fixture;
    auto& forms = fixture.Create();
    // The first argument is not used, whatever it holds.
    forms.Start({QStringLiteral("vestrane"), QStringLiteral("/nowhere"), fixture.Firmware() + QStringLiteral("/")});
    QCOMPARE(forms.Form1->Edit1->text(), fixture.Firmware());
    QCOMPARE(fixture.TickedBoxes(), GuiFixture::SampleBoxes());
    QVERIFY(forms.Form1->isVisible());
    QVERIFY(QApplication::overrideCursor() == nullptr);
    QVERIFY(GuiFixture::Errors().isEmpty());
}

// Fewer than three arguments mean there is no firmware argument.
void WindowsTest::startupWithoutSecondArgumentShowsThePrompt_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("no argument") << QStringList{QStringLiteral("vestrane")};
    QTest::newRow("a single folder argument")
        << QStringList{QStringLiteral("vestrane"), QStringLiteral("/some/folder")};
}

// The timer fires once the prompt's event loop runs. At that moment the prompt must be shown and
// the main window not yet. The prompt is then closed by its close box. Start returns only
// afterwards, and shows the main window with an empty path and nothing ticked.
void WindowsTest::startupWithoutSecondArgumentShowsThePrompt() {
    QFETCH(QStringList, arguments);
    GuiFixture fixture;
    auto& forms = fixture.Create();
    bool promptShown = false;
    QTimer::singleShot(0, forms.Form2.get(), [&] {
        promptShown = forms.Form2->isVisible() && !forms.Form1->isVisible();
        forms.Form2->close();  // the close box
    });
    forms.Start(arguments);
    QVERIFY(promptShown);
    QVERIFY(forms.Form1->isVisible());
    QCOMPARE(forms.Form1->Edit1->text(), QString());
    QVERIFY(fixture.TickedBoxes().empty());
}

// Confirming an empty path keeps the prompt open and shows no message. Confirming a path with a
// trailing backslash closes the prompt, puts the trimmed path in both fields and runs detection.
void WindowsTest::promptConfirmRefusesEmptyAndHandsThePathOver() {
    GuiFixture fixture;
    auto& forms = fixture.Create();
    bool stayedOpenWhenEmpty = false;
    QTimer::singleShot(0, forms.Form2.get(), [&] {
        forms.Form2->Edit1->clear();
        forms.Form2->Button1->click();
        stayedOpenWhenEmpty = forms.Form2->isVisible() && Messages::ShownSoFar().empty();
        forms.Form2->Edit1->setText(fixture.Firmware() + QStringLiteral("\\"));
        forms.Form2->Button1->click();
    });
    forms.Start({QStringLiteral("vestrane")});
    QVERIFY(stayedOpenWhenEmpty);
    QVERIFY(!forms.Form2->isVisible());
    QCOMPARE(forms.Form2->Edit1->text(), fixture.Firmware());
    QCOMPARE(forms.Form1->Edit1->text(), fixture.Firmware());
    QCOMPARE(fixture.TickedBoxes(), GuiFixture::SampleBoxes());
}

// Browsing from the main window asks the folder chooser once per click. A cancelled choice still
// overwrites the path with empty text and reruns detection, which then unticks everything.
void WindowsTest::browseSetsThePathAndRunsDetectionEvenWhenCancelled() {
    GuiFixture fixture;
    auto& forms = fixture.Create();
    forms.Start({QStringLiteral("vestrane"), QString(), fixture.Firmware()});

    const int asked = FolderChooser::TimesAsked();
    // Sets the answer of the next ask. An empty string behaves as a cancel.
    FolderChooser::SetNextDirectory(QString());  // cancelled
    forms.Form1->Button3->click();
    QCOMPARE(FolderChooser::TimesAsked(), asked + 1);
    QCOMPARE(forms.Form1->Edit1->text(), QString());
    QVERIFY(fixture.TickedBoxes().empty());  // detection ran on the empty path

    FolderChooser::SetNextDirectory(fixture.Firmware());
    forms.Form1->Button3->click();
    QCOMPARE(forms.Form1->Edit1->text(), fixture.Firmware());
    QCOMPARE(fixture.TickedBoxes(), GuiFixture::SampleBoxes());

    // The prompt's browse fills only its own box, also with an empty result.
    forms.Form2->Edit1->setText(QStringLiteral("old"));
    FolderChooser::SetNextDirectory(QString());
    forms.Form2->Button2->click();
    QCOMPARE(forms.Form2->Edit1->text(), QString());
    QCOMPARE(forms.Form1->Edit1->text(), fixture.Firmware());
}

// The select-all box ticks all 52 application boxes. Unticking one box by hand leaves select-all
// ticked. Clicking select-all again clears every box but leaves the option CheckBox10 and the
// ticked user lists untouched.
void WindowsTest::selectAllTicksAndUnticksExactlyTheApplications() {
    GuiFixture fixture;
    fixture.tree.Write(QStringLiteral("program/MyApp/Alpha.txt"), "\\a.txt\r\n");
    auto& forms = fixture.Create();
    forms.Start({QStringLiteral("vestrane"), QString(), fixture.Firmware()});
    forms.Form3->CheckListBox1->item(0)->setCheckState(Qt::Checked);

    forms.Form1->CheckBox29->click();
    QCOMPARE(fixture.TickedBoxes().size(), size_t{52});
    forms.Form1->AppBox(6)->click();
    QVERIFY(forms.Form1->CheckBox29->isChecked());  // single boxes leave select-all alone
    QCOMPARE(fixture.TickedBoxes().size(), size_t{51});

    forms.Form1->CheckBox29->click();
    QVERIFY(fixture.TickedBoxes().empty());  // also those detection had ticked
    QVERIFY(!forms.Form1->CheckBox10->isChecked());
    QCOMPARE(forms.Form3->CheckedLists(), QStringList{QStringLiteral("Alpha")});
}

// Tool windows are placed against the main window's frame. With the main window at (100, 50) and
// frame width w, Form3 appears at (100 + w, 50). Form6 appears below, at (100, 50 + frame height),
// as wide as the main window.
void WindowsTest::toolWindowsArePlacedAgainstTheMainWindow() {
    GuiFixture fixture;
    auto& forms = fixture.Create();
    forms.Start({QStringLiteral("vestrane"), QString(), fixture.Firmware()});
    TForm1& main = *forms.Form1;
    main.move(100, 50);
    main.resize(main.width(), 400);
    const QRect frame = main.frameGeometry();

    main.BitBtn2->click();
    QVERIFY(forms.Form3->isVisible());
    QCOMPARE(forms.Form3->frameGeometry().topLeft(), QPoint(100 + frame.width(), 50));
    QCOMPARE(forms.Form3->size(), QSize(300, 283));

    main.BitBtn4->click();
    QVERIFY(forms.Form6->isVisible());
    QCOMPARE(forms.Form6->frameGeometry().topLeft(), QPoint(100, 50 + frame.height()));
    QCOMPARE(forms.Form6->width(), main.width());
    QCOMPARE(forms.Form6->height(), 200);

    // Moving the main window moves neither until they are shown again.
    main.move(150, 60);
    main.BitBtn4->click();
    QCOMPARE(forms.Form6->frameGeometry().topLeft(), QPoint(100, 50 + frame.height()));
    forms.Form6->hide();
    forms.Form3->hide();
    main.BitBtn4->click();
    main.BitBtn2->click();
    QCOMPARE(forms.Form6->frameGeometry().topLeft(), QPoint(150, 60 + frame.height()));
    QCOMPARE(forms.Form3->frameGeometry().topLeft(), QPoint(150 + frame.width(), 60));
}

// The viewer holds 200000 entries through a model rather than a list widget. Scrolling to the end
// must reach rows near the last one. Each row's text is the firmware folder followed by the stored
// relative path.
void WindowsTest::viewerShowsAVeryLongListThroughAModel() {
    GuiFixture fixture;
    auto& forms = fixture.Create();
    forms.Start({QStringLiteral("vestrane"), QString(), fixture.Firmware()});
    std::vector<ListEntry> entries;
    const int count = 200000;
    entries.reserve(count);
    for (int i = 0; i < count; ++i)
        entries.push_back({fixture.Firmware(), QStringLiteral("\\sys\\bin\\file%1.dll").arg(i)});
    forms.Form6->GeneralListModel().Append(std::move(entries));
    forms.Form1->BitBtn4->click();

    QListView* view = forms.Form6->GeneralList;
    QVERIFY(qobject_cast<QListWidget*>(view) == nullptr);
    QCOMPARE(view->model()->rowCount(), count);
    view->scrollToBottom();
    QApplication::processEvents();
    // Takes the item at a point 4 pixels inside the lower-left corner of the viewport, which is
    // the bottom visible row.
    const QModelIndex last = view->indexAt(QPoint(4, view->viewport()->height() - 4));
    QVERIFY(last.isValid());
    QVERIFY(last.row() > count - 100);
    QCOMPARE(view->model()->index(count - 1, 0).data().toString(),
             fixture.Firmware() + QStringLiteral("\\sys\\bin\\file199999.dll"));
}

// User lists are the .txt names in program/MyApp without the extension, listed alphabetically.
// Reloading after a new file is added keeps earlier ticks, and the main window's selection reports
// the ticked names.
void WindowsTest::myApplicationsKeepsTicksWhenListsAreAdded() {
    GuiFixture fixture;
    fixture.tree.Write(QStringLiteral("program/MyApp/Beta.txt"), "\\b.txt\r\n");
    fixture.tree.Write(QStringLiteral("program/MyApp/Alpha.txt"), "\\a.txt\r\n");
    // A folder whose name ends in .txt is still listed, as "Folder".
    fixture.tree.MakeDir(QStringLiteral("program/MyApp/Folder.txt"));
    auto& forms = fixture.Create();
    QListWidget* list = forms.Form3->CheckListBox1;
    QCOMPARE(ItemTexts(list), (QStringList{QStringLiteral("Alpha"), QStringLiteral("Beta"), QStringLiteral("Folder")}));
    QCOMPARE(forms.Form3->CheckedLists(), QStringList());

    list->item(0)->setCheckState(Qt::Checked);
    forms.Form3->show();
    forms.Form3->close();  // hides; the ticks stay
    fixture.tree.Write(QStringLiteral("program/MyApp/Gamma.txt"), "\\g.txt\r\n");
    forms.Form3->LoadMyApp();
    QCOMPARE(ItemTexts(list), (QStringList{QStringLiteral("Alpha"), QStringLiteral("Beta"), QStringLiteral("Folder"),
                                           QStringLiteral("Gamma")}));
    QCOMPARE(forms.Form3->CheckedLists(), QStringList{QStringLiteral("Alpha")});
    QCOMPARE(forms.Form1->CurrentSelection().userLists, QStringList{QStringLiteral("Alpha")});
}

// The list-creation window starts with "NewApp" and the language option ticked. Its browse button
// writes the chosen folder into FolderFind, and a cancel clears that field.
void WindowsTest::listCreationBrowseFillsTheFolderField() {
    GuiFixture fixture;
    auto& forms = fixture.Create();
    QCOMPARE(forms.Form5->Edit1->text(), QStringLiteral("NewApp"));
    QVERIFY(forms.Form5->CheckBox1->isChecked());
    FolderChooser::SetNextDirectory(QStringLiteral("/srv/unpacked"));
    forms.Form5->Button2->click();
    QCOMPARE(forms.Form5->FolderFind->text(), QStringLiteral("/srv/unpacked"));
    FolderChooser::SetNextDirectory(QString());
    forms.Form5->Button2->click();
    QCOMPARE(forms.Form5->FolderFind->text(), QString());
}

void WindowsTest::donationBoxesHoldTheDecodedAccounts() {
    GuiFixture fixture;
    auto& forms = fixture.Create();
    // The five account fields are compared in order Edit1 to Edit5. Each field, and the memo, must
    // be read-only.
    const QLineEdit* boxes[] = {forms.Form4->Edit1, forms.Form4->Edit2, forms.Form4->Edit3, forms.Form4->Edit4,
                                forms.Form4->Edit5};
    const QStringList expected{QStringLiteral("Z000000000000"), QStringLiteral("R000000000000"),
                               QStringLiteral("E000000000000"), QStringLiteral("U000000000000"),
                               QStringLiteral("410000000000000")};
    for (int i = 0; i < 5; ++i) {
        QCOMPARE(boxes[i]->text(), expected[i]);
        QVERIFY(boxes[i]->isReadOnly());
    }
    QVERIFY(forms.Form4->Memo1->isReadOnly());
}

// Decoding skips characters outside the base64 alphabet, such as CR LF. It reads the bytes in the
// ANSI code page and decodes only once, so encoded base64 comes back as base64 text.
void WindowsTest::decodeBase64Text_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("decoded");
    QTest::newRow("plain") << QStringLiteral("SGVsbG8=") << QStringLiteral("Hello");
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("stray characters skipped") << QStringLiteral("SGVs\r\nbG8=") << QStringLiteral("Hello");
    QTest::newRow("bytes of the ANSI code page") << QStringLiteral("z/Do4uXy") << QStringLiteral("Привет");
    QTest::newRow("first of two decodings") << QStringLiteral("U0dWc2JHOD0=") << QStringLiteral("SGVsbG8=");
}

void WindowsTest::decodeBase64Text() {
    QFETCH(QString, stored);
    QFETCH(QString, decoded);
    QCOMPARE(DecodeBase64Text(stored), decoded);
}

// The sample firmware's Notes.txt list file is removed. Detection then reports exactly one error
// naming that file, shows the main window anyway and restores the cursor.
void WindowsTest::unreadableListFileIsShownAndTheProgramGoesOn() {
    GuiFixture fixture;
    QVERIFY(QFile::remove(fixture.tree.Path(QStringLiteral("program/SISDel/Notes.txt"))));
    auto& forms = fixture.Create();
    forms.Start({QStringLiteral("vestrane"), QString(), fixture.Firmware()});
    QVERIFY(forms.Form1->isVisible());
    QCOMPARE(GuiFixture::Errors().size(), 1);
    QVERIFY2(GuiFixture::Errors().first().contains(QStringLiteral("Notes.txt")),
             qPrintable(GuiFixture::Errors().first()));
    QVERIFY(QApplication::overrideCursor() == nullptr);
    // Boxes probed before the failure keep their new state.
    const std::set<int> ticked = fixture.TickedBoxes();
    QVERIFY(!ticked.empty());
    for (int box : ticked) QVERIFY(GuiFixture::SampleBoxes().count(box) == 1);

    // The program goes on: the next command runs and fails the same way.
    FolderChooser::SetNextDirectory(fixture.Firmware());
    forms.Form1->Button3->click();
    // A second browse reruns detection, which fails again and adds a second error.
    QCOMPARE(GuiFixture::Errors().size(), 2);
}

// Closing removes program/temp with everything under it, keeps the other program folders and hides
// the viewer. Three fixtures cover a temporary folder, no temporary folder, and a firmware folder
// inside temp.
void WindowsTest::closingDeletesTheTemporaryFolder() {
    GuiFixture fixture;
    fixture.tree.Write(QStringLiteral("program/temp/Calc/sys/bin/calc.exe"));
    fixture.tree.Write(QStringLiteral("program/SISDel/keep.txt"));
    auto& forms = fixture.Create();
    forms.Start({QStringLiteral("vestrane"), QString(), fixture.Firmware()});
    forms.Form1->BitBtn4->click();
    QVERIFY(forms.Form1->close());
    QVERIFY(!fixture.tree.Exists(QStringLiteral("program/temp")));
    QVERIFY(fixture.tree.Exists(QStringLiteral("program/SISDel/keep.txt")));
    QVERIFY(!forms.Form6->isVisible());

    // No temporary folder: closing is just as quiet.
    GuiFixture second;
    auto& again = second.Create();
    again.Start({QStringLiteral("vestrane"), QString(), second.Firmware()});
    QVERIFY(again.Form1->close());
    QVERIFY(GuiFixture::Errors().isEmpty());

    // A firmware folder kept inside "temp" is never removed with it.
    GuiFixture third;
    third.tree.Write(QStringLiteral("program/temp/fw/sys/bin/calc.exe"), "mine");
    auto& kept = third.Create();
    kept.Start({QStringLiteral("vestrane"), QString(), third.tree.Path(QStringLiteral("program/temp/fw"))});
    QVERIFY(kept.Form1->close());
    // The file's content must read back unchanged as "mine".
    QCOMPARE(third.tree.Read(QStringLiteral("program/temp/fw/sys/bin/calc.exe")), QByteArray("mine"));
}

// Every window and every button, line edit, combo box and list view it owns must carry an object
// name, except a combo box's own inner widgets. Every button needs visible text or an accessible
// name.
void WindowsTest::everyControlIsNamedAndAnnounced() {
    GuiFixture fixture;
    auto& forms = fixture.Create();
    const QWidget* windows[] = {forms.Form1.get(), forms.Form2.get(), forms.Form3.get(),
                                forms.Form4.get(), forms.Form5.get(), forms.Form6.get()};
    for (const QWidget* window : windows) {
        QVERIFY(!window->objectName().isEmpty());
        for (const QWidget* control : window->findChildren<QWidget*>()) {
            const bool isControl = qobject_cast<const QAbstractButton*>(control) ||
                                   qobject_cast<const QLineEdit*>(control) || qobject_cast<const QComboBox*>(control) ||
                                   qobject_cast<const QListView*>(control);
            if (!isControl || PartOfComboBox(control)) continue;
            // On failure the message gives the class name of the unnamed control.
            QVERIFY2(!control->objectName().isEmpty(), control->metaObject()->className());
            if (const auto* button = qobject_cast<const QAbstractButton*>(control))
                QVERIFY2(!button->text().isEmpty() || !button->accessibleName().isEmpty(),
                         qPrintable(button->objectName()));
        }
    }
    QCOMPARE(forms.Form1->SpeedButton5->accessibleName(), forms.Form1->SpeedButton5->toolTip());
    // Application box 20 carries this tooltip even though no language was chosen.
    QCOMPARE(forms.Form1->AppBox(20)->toolTip(), QStringLiteral("Голосовые команды"));
    // Box numbers without a box, such as 48 and 10, give nullptr.
    QVERIFY(forms.Form1->AppBox(48) == nullptr);
    QVERIFY(forms.Form1->AppBox(10) == nullptr);
}

QTEST_MAIN(WindowsTest)
#include "WindowsTest.moc"
