// SPDX-License-Identifier: GPL-3.0-or-later
#include "GuiFixture.h"

#include "engine/HeldTexts.h"
#include "gui/MainWindow.h"
#include "gui/Messages.h"
#include "gui/PackagesDialog.h"
#include "gui/Session.h"
#include "gui/Translation.h"
#include "gui/UserListsWindow.h"
#include "gui/Windows.h"
#include "platform/IniFile.h"
#include "platform/ListFile.h"
#include "platform/RunFolder.h"
#include "support/SisBuilder.h"

#include <QComboBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableView>
#include <QtTest>

#include <utility>

using vestrane::Messages;
using vestrane::PackagesDialog;
using vestrane::test::GuiFixture;

// Each slot builds its own GuiFixture, so no test sees files or windows left by another. Qt Test
// calls init before every slot.
class PackagesDialogTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Clearing the recorded messages before each test means that errors and ShownSoFar only hold
    // what that test caused.
    void init() { Messages::ClearShown(); }
    void myApplicationsOpensTheDialogFromAnnouncedButton();
    void onePackageIsSavedUnderTheNameTyped();
    void severalPackagesAreSavedUnderTheirOwnNames();
    void aBadNameIsRefusedAndNothingIsWritten();
    void savingWaitsForAnotherProgramInTheFolder();
    void stubReasonsAreSaidInTheChosenLanguage();
    void targetsThatNameNoFirmwareFileAreLeftOutAndSaid();
};

namespace {

// Gathers the text of every row, top to bottom, so a whole list can be compared in one step. An
// empty widget gives an empty QStringList.
QStringList ItemTexts(const QListWidget* list) {
    QStringList texts;
    for (int i = 0; i < list->count(); ++i) texts.append(list->item(i)->text());
    return texts;
}

// The dialog over the sample firmware, read, with My applications told of
// saved lists as the window tells it.
std::unique_ptr<PackagesDialog> OpenDialog(GuiFixture& fixture) {
    auto& windows = fixture.windows();
    // The package texts come from the language file the windows have chosen at the moment of
    // opening. A test that switches the language first therefore gets translated reasons in the
    // dialog.
    auto dialog = std::make_unique<PackagesDialog>(
        windows.session->runner(), windows.session->program(), fixture.Firmware(),
        vestrane::PackageTexts::read(vestrane::IniFile(vestrane::ChosenLanguageFile(windows))), windows.session->texts,
        windows.userListsWindow.get());
    // Without this reload, saved lists would reach the disk but not listsWidget, and the checks on
    // listsWidget after a save would fail. The window is the connection's context, so the
    // connection ends when that window goes.
    QObject::connect(dialog.get(), &PackagesDialog::listsSaved, windows.userListsWindow.get(),
                     [&windows] { windows.userListsWindow->loadUserLists(); });
    // A failed load gives null, and every test checks for null before touching the dialog.
    if (!dialog->load()) return nullptr;
    return dialog;
}

// Any earlier selection is cleared, then each listed row is added through its column-0 index. The
// Rows flag widens that to the whole row. An empty list leaves nothing selected.
void SelectRows(QTableView* view, std::initializer_list<int> rows) {
    view->clearSelection();
    for (const int row : rows)
        view->selectionModel()->select(view->model()->index(row, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

}  // namespace

void PackagesDialogTest::myApplicationsOpensTheDialogFromAnnouncedButton() {
    GuiFixture fixture;
    auto& windows = fixture.Create();
    QCOMPARE(windows.userListsWindow->fromPackageButton->text(), QStringLiteral("From a package..."));
    // The check is on the TabFocus bit, so it passes for both TabFocus and StrongFocus.
    QVERIFY(windows.userListsWindow->fromPackageButton->focusPolicy() & Qt::TabFocus);
    // Both shipped languages carry the texts.
    const auto russian =
        vestrane::PackageTexts::read(vestrane::IniFile(QStringLiteral(VESTRANE_SOURCE_DIR "/data/lang/Russian.lng")));
    QCOMPARE(russian.fromPackage, QStringLiteral("Из пакета..."));
    QCOMPARE(russian.caption, QStringLiteral("Пакеты прошивки"));
    const auto english =
        vestrane::PackageTexts::read(vestrane::IniFile(QStringLiteral(VESTRANE_SOURCE_DIR "/data/lang/English.lng")));
    QCOMPARE(english.save, QStringLiteral("Save as user lists"));
}

void PackagesDialogTest::onePackageIsSavedUnderTheNameTyped() {
    GuiFixture fixture;
    fixture.tree.Write(QStringLiteral("firmware/system/install/a_text_stub.sis"), "not a package\n");
    auto& windows = fixture.Create();
    const auto dialog = OpenDialog(fixture);
    QVERIFY(dialog != nullptr);
    QTableView* view = dialog->packagesView;
    // Columns of row 3, in order: the package name, its UID in hex, and its file count. The count
    // of 56 is also the line count of the list saved below.
    QCOMPARE(view->model()->rowCount(), 4);
    QCOMPARE(view->model()->index(3, 0).data().toString(), QStringLiteral("photos"));
    QCOMPARE(view->model()->index(3, 1).data().toString(), QStringLiteral("0x20000A14"));
    QCOMPARE(view->model()->index(3, 2).data().toString(), QStringLiteral("56"));
    // This is the fourth column's header, read with the row number used as a section number.
    QCOMPARE(view->model()->headerData(3, Qt::Horizontal).toString(), QStringLiteral("Present"));
    QVERIFY(!view->accessibleName().isEmpty());
    // A stub that is not a package is named as unreadable.
    QVERIFY(dialog->findChild<QLabel*>()->text().contains(QStringLiteral("a_text_stub.sis: not a package")));

    SelectRows(view, {3});
    // Selecting exactly one package makes the name editable and fills it with that package's name.
    QVERIFY(dialog->listNameEdit->isEnabled());
    QCOMPARE(dialog->listNameEdit->text(), QStringLiteral("photos"));
    dialog->listNameEdit->setText(QStringLiteral("Photos pack"));
    dialog->saveButton->click();
    QCOMPARE(fixture.Errors(), QStringList());
    // One list line is written for each of the package's 56 files.
    QCOMPARE(vestrane::LoadListFile(windows.session->program().UserList(QStringLiteral("Photos pack"))).size(), 56);
    // The list appears through the listsSaved connection made in OpenDialog.
    QVERIFY(ItemTexts(windows.userListsWindow->listsWidget).contains(QStringLiteral("Photos pack")));
}

void PackagesDialogTest::severalPackagesAreSavedUnderTheirOwnNames() {
    GuiFixture fixture;
    auto& windows = fixture.Create();
    const auto dialog = OpenDialog(fixture);
    QVERIFY(dialog != nullptr);
    SelectRows(dialog->packagesView, {0, 2});
    // With two packages selected, the edit is read-only: each package is saved under its own name,
    // joined here by ", " only for display.
    QVERIFY(!dialog->listNameEdit->isEnabled());
    // The names they will be saved under are shown where a name is typed.
    QCOMPARE(dialog->listNameEdit->text(), QStringLiteral("Contacts, musicplayer"));
    dialog->saveButton->click();
    QCOMPARE(fixture.Errors(), QStringList());
    // Both lists are added, in selection order, with nothing saved under the joined text.
    QCOMPARE(ItemTexts(windows.userListsWindow->listsWidget),
             (QStringList{QStringLiteral("Contacts"), QStringLiteral("musicplayer")}));
    // The contacts stub's "phonebook.r*" becomes a language list line.
    QVERIFY(vestrane::LoadListFile(windows.session->program().UserLanguageList(QStringLiteral("Contacts")))
                .contains(QStringLiteral("\\resource\\apps\\phonebook")));
}

void PackagesDialogTest::aBadNameIsRefusedAndNothingIsWritten() {
    GuiFixture fixture;
    auto& windows = fixture.Create();
    const auto dialog = OpenDialog(fixture);
    QVERIFY(dialog != nullptr);
    SelectRows(dialog->packagesView, {3});
    // A default HeldTexts gives the English refusal texts, so the expected messages follow
    // whatever the defaults are.
    const vestrane::HeldTexts held;
    // The refusal names what is not allowed; an empty name has nothing to name.
    const std::pair<QString, QString> refusals[] = {
        {QStringLiteral("a/b"), QStringLiteral("a/b: ") + held.badNameForTheList +
                                    QStringLiteral("\nA list name may not hold \\ / : * ? \" < > | or a control "
                                                   "character, nor end in a dot or a blank.")},
        {QString(), held.noNameForTheList},
    };
    // Messages are cleared before each attempt, so each click must produce exactly one error. Row
    // 3 stays selected throughout.
    for (const auto& [name, refusal] : refusals) {
        Messages::ClearShown();
        dialog->listNameEdit->setText(name);
        dialog->saveButton->click();
        QCOMPARE(fixture.Errors(), QStringList{refusal});
    }
    // Neither refused name left a list behind.
    QCOMPARE(windows.userListsWindow->listsWidget->count(), 0);
}

void PackagesDialogTest::savingWaitsForAnotherProgramInTheFolder() {
    GuiFixture fixture;
    auto& windows = fixture.Create();
    const auto dialog = OpenDialog(fixture);
    QVERIFY(dialog != nullptr);
    // Row 0 is Contacts, as the list saved after the lock is released shows.
    SelectRows(dialog->packagesView, {0});
    {
        // Another program (the command line, say) working in the folder: the
        // save waits for it, then says so and writes nothing.
        const vestrane::ProgramFolderLock other(windows.program);
        dialog->saveButton->click();
        const QStringList errors = fixture.Errors();
        QCOMPARE(errors.size(), 1);
        // The error names the program folder that is held.
        QVERIFY2(errors[0].contains(fixture.Program()), qPrintable(errors[0]));
        // Not even the user-list folder was created.
        QVERIFY(!fixture.tree.Exists(QStringLiteral("program/MyApp")));
        QCOMPARE(windows.userListsWindow->listsWidget->count(), 0);
    }
    // Once it is done, the list is saved.
    Messages::ClearShown();
    dialog->saveButton->click();
    QCOMPARE(fixture.Errors(), QStringList());
    QCOMPARE(ItemTexts(windows.userListsWindow->listsWidget), QStringList{QStringLiteral("Contacts")});
}

void PackagesDialogTest::stubReasonsAreSaidInTheChosenLanguage() {
    GuiFixture fixture;
    // Both shipped language files are copied into the program's lang folder, so the language box
    // offers them.
    for (const char* language : {"English", "Russian"}) {
        const QString name = QString::fromLatin1(language) + QStringLiteral(".lng");
        fixture.tree.Write(QStringLiteral("program/lang/") + name,
                           vestrane::test::ReadBytes(QStringLiteral(VESTRANE_SOURCE_DIR "/data/lang/") + name));
    }
    fixture.tree.Write(QStringLiteral("firmware/system/install/a_text_stub.sis"), "not a package\n");
    // A real stub cut short: damaged inside its controller.
    fixture.tree.Write(
        QStringLiteral("firmware/system/install/cut_stub.sis"),
        vestrane::test::ReadBytes(fixture.Firmware() + QStringLiteral("/system/install/contacts_stub.sis")).left(40));
    // A backslash in the name, written as an ordinary character.
    vestrane::test::WriteBytes(
        fixture.Firmware() + QStringLiteral("/system/install/a\\b_stub.sis"),
        vestrane::test::ReadBytes(fixture.Firmware() + QStringLiteral("/system/install/contacts_stub.sis")));
    auto& windows = fixture.Create();
    // The windows are started on the firmware, so the main window's language box is live before it
    // is changed.
    windows.start({QStringLiteral("vestrane"), QString(), fixture.Firmware()});
    // Index 1 picks Russian, as the Russian reasons checked below show.
    windows.mainWindow->languageComboBox->setCurrentIndex(1);
    const auto dialog = OpenDialog(fixture);
    QVERIFY(dialog != nullptr);
    const QString said = dialog->findChild<QLabel*>()->text();
    QVERIFY2(said.contains(QStringLiteral("a_text_stub.sis: не заглушка пакета\n")), qPrintable(said));
    QVERIFY2(said.contains(QStringLiteral("cut_stub.sis: повреждена в поле SISController")), qPrintable(said));
    QVERIFY2(said.contains(QStringLiteral("a\\b_stub.sis: в имени есть обратная косая черта")), qPrintable(said));
    // The English wording must be gone entirely, not just joined by the Russian.
    QVERIFY2(!said.contains(QStringLiteral("not a package")), qPrintable(said));
    QVERIFY2(!said.contains(QStringLiteral("backslash")), qPrintable(said));
}

void PackagesDialogTest::targetsThatNameNoFirmwareFileAreLeftOutAndSaid() {
    GuiFixture fixture;
    auto& windows = fixture.Create();
    // A package is built in memory with two targets. The "!:" target is kept and the "e:" target
    // is dropped, as the final message states.
    vestrane::test::sis::Package card;
    card.names = {QStringLiteral("card")};
    card.files.targets = {QStringLiteral("!:\\sys\\bin\\card.exe"), QStringLiteral("e:\\sys\\bin\\Calcsoft.exe")};
    fixture.tree.Write(QStringLiteral("firmware/system/install/zz_card.sis"), vestrane::test::sis::Controller(card));
    const auto dialog = OpenDialog(fixture);
    QVERIFY(dialog != nullptr);
    QAbstractItemModel* model = dialog->packagesView->model();
    int row = 0;
    while (row < model->rowCount() && model->index(row, 0).data().toString() != QStringLiteral("card")) ++row;
    QVERIFY(row < model->rowCount());
    SelectRows(dialog->packagesView, {row});
    dialog->saveButton->click();
    QCOMPARE(fixture.Errors(), QStringList());
    // The kept target is saved without its drive.
    QCOMPARE(vestrane::LoadListFile(windows.session->program().UserList(QStringLiteral("card"))),
             QStringList{QStringLiteral("\\sys\\bin\\card.exe")});
    // Left-out targets count as information, not an error: Errors stays empty, and the reason
    // appears in the last message shown, together with the firmware's drives.
    QCOMPARE(Messages::ShownSoFar().back().text,
             QStringLiteral("Saved as user lists: card\nTargets left out of the lists, as they name no file of the "
                            "firmware:\ncard: e:\\sys\\bin\\Calcsoft.exe: on drive e:, not one of the firmware's "
                            "drives z:, c: and !:"));
}

// QTEST_MAIN supplies main(). The moc include is needed because the Q_OBJECT class is declared in
// this .cpp.
QTEST_MAIN(PackagesDialogTest)
#include "PackagesDialogTest.moc"
