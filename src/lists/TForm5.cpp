// SPDX-License-Identifier: GPL-3.0-or-later
#include "lists/TForm5.h"

#include "app/Forms.h"
#include "app/Guard.h"
#include "app/Look.h"
#include "app/Messages.h"
#include "app/TForm1.h"
#include "engine/UserLists.h"
#include "lists/TForm3.h"
#include "platform/Error.h"
#include "platform/FileSystem.h"
#include "platform/RunFolder.h"

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace vestrane {

// A dialog owned by the main window; the flags give it a title and a close button only, with no
// minimize or maximize button.
TForm5::TForm5(Forms& forms) : QDialog(forms.Form1.get()), forms_(forms) {
    setObjectName(QStringLiteral("Form5"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    Look::SetDesignFont(this, 11, false);

    Label1 = Look::Heading(QStringLiteral("Label1"), this);
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Label1->setBuddy(Edit1);
    Button1 = new QPushButton(this);
    Button1->setObjectName(QStringLiteral("Button1"));
    // Neither button is auto-default, so Enter in a line edit presses neither Create nor Browse.
    Button1->setAutoDefault(false);
    Label2 = Look::Heading(QStringLiteral("Label2"), this);
    FolderFind = new QLineEdit(this);
    FolderFind->setObjectName(QStringLiteral("FolderFind"));
    // Wide enough for about 32 average characters of a path.
    FolderFind->setMinimumWidth(FolderFind->fontMetrics().averageCharWidth() * 32);
    Label2->setBuddy(FolderFind);
    Button2 = new QPushButton(this);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setAutoDefault(false);
    Button2->setAccessibleName(QStringLiteral("Browse"));
    // Just wide enough for its three dots plus 20 pixels of padding.
    Button2->setFixedWidth(Button2->fontMetrics().horizontalAdvance(QStringLiteral("...")) + 20);
    Bevel1 = Look::Separator(QStringLiteral("Bevel1"), this);
    CheckBox1 = new QCheckBox(this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    Look::SetDesignFont(CheckBox1, 11, true);
    CheckBox1->setChecked(true);

    // Six rows: the name heading; the name and Create; the folder heading; the folder and Browse;
    // a separator; the check box. Only column 0 stretches.
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(8, 10, 8, 8);
    layout->setHorizontalSpacing(6);
    layout->setVerticalSpacing(4);
    layout->addWidget(Label1, 0, 0, 1, 2);
    layout->addWidget(Edit1, 1, 0);
    layout->addWidget(Button1, 1, 1, 1, 2);
    layout->addWidget(Label2, 2, 0, 1, 3);
    layout->addWidget(FolderFind, 3, 0, 1, 2);
    layout->addWidget(Button2, 3, 2);
    layout->addWidget(Bevel1, 4, 0, 1, 3);
    layout->addWidget(CheckBox1, 5, 0, 1, 3);
    layout->setColumnStretch(0, 1);
    // The dialog takes the layout's size, and the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    SetDesignTexts();
    connect(Button1, &QPushButton::clicked, this, &TForm5::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TForm5::Button2Click);
}

void TForm5::SetDesignTexts() {
    setWindowTitle(QStringLiteral("Создание списка для удлаения"));
    Label1->setText(QStringLiteral("Название нового списка:"));
    Edit1->setText(QStringLiteral("NewApp"));
    Button1->setText(QStringLiteral("Создать"));
    Label2->setText(QStringLiteral("Путь к папке с файлами:"));
    Button2->setText(QStringLiteral("..."));
    CheckBox1->setText(QStringLiteral("Создавать языковый пакет"));
}

void TForm5::Button2Click() {
    Guarded(this, [&] { FolderFind->setText(forms_.Form1->OpenFolderDlg()); });
}

// Every input is read before the run, so the work uses the values as they stood at the click. A
// problem that the creation reports is shown as a message and ends the click. A failure in the
// finished run is thrown as an Error.
void TForm5::Button1Click() {
    Guarded(this, [&] {
        TForm1& main = *forms_.Form1;
        const QString name = Edit1->text();
        const QString folder = FolderFind->text();
        const bool languagePack = CheckBox1->isChecked();
        const ProgramFolder& program = forms_.program;
        // The lambda captures by reference and runs inside the runner, whose result here is the
        // CreatedList the lambda returns.
        const CreatedList created = main.Runner().Run(
            QStringLiteral("Creating the list %1").arg(name), EngineRunner::Stop::NotAllowed, [&](const Work& work) {
                // Another program on the same folder must not write there meanwhile.
                const ProgramFolderLock lock(program);
                RealFileSystem fs;
                return CreateUserList(fs, program, name, folder, languagePack, work);
            });
        if (created.problem != CreateListProblem::None) {
            Messages::Error(this, CreateListMessage(main.texts, created.problem));
            return;
        }
        if (!created.end.error.isEmpty()) throw Error(created.end.error);
        // Refreshes My applications so the new list appears there; items already there keep their
        // ticks.
        forms_.Form3->LoadMyApp();
        QString ready = main.texts.newListIsReady;
        if (!created.skipped.isEmpty()) {
            // Shown, each on a line of its own, whatever the names hold.
            QStringList names;
            // Each name is taken by value, so the replacements below leave created.skipped
            // unchanged. A name holding a line break shows the two characters backslash and n
            // instead.
            for (QString path : created.skipped)
                names.append(path.replace(u'\n', QStringLiteral("\\n")).replace(u'\r', QStringLiteral("\\r")));
            ready +=
                QStringLiteral("\n\nLeft out, as a name with a line break or a backslash cannot be a list line:\n") +
                names.join(u'\n');
        }
        Messages::Information(this, ready);
    });
}

}  // namespace vestrane
