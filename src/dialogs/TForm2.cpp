// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/TForm2.h"

#include "app/Forms.h"
#include "app/Guard.h"
#include "app/Look.h"
#include "app/TForm1.h"
#include "app/Translation.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace vestrane {

// With no parent, the prompt is its own top-level window.
TForm2::TForm2(Forms& forms) : QDialog(nullptr), forms_(forms) {
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(Look::Caption());
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    Look::SetDesignFont(this, 11, false);

    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Look::SetDesignFont(Label1, 13, true);
    Look::SetTextColour(Label1, Look::kNavy);
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    // The path box is at least about 30 average characters wide.
    Edit1->setMinimumWidth(Edit1->fontMetrics().averageCharWidth() * 30);
    Label1->setBuddy(Edit1);
    Button2 = new QPushButton(this);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setAccessibleName(QStringLiteral("Browse"));
    // The browse button is as wide as its "..." text plus 20 pixels.
    Button2->setFixedWidth(Button2->fontMetrics().horizontalAdvance(QStringLiteral("...")) + 20);
    Button1 = new QPushButton(this);
    Button1->setObjectName(QStringLiteral("Button1"));
    // Neither button is the default: Enter in the box confirms nothing.
    for (QPushButton* button : {Button1, Button2}) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }

    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(8, 12, 8, 8);
    layout->setHorizontalSpacing(4);
    layout->setVerticalSpacing(8);
    // The label spans both columns, with the path box and browse button on row 1 and the confirm
    // button centred across row 2. SetFixedSize below makes the dialog take exactly its layout's
    // size.
    layout->addWidget(Label1, 0, 0, 1, 2);
    layout->addWidget(Edit1, 1, 0);
    layout->addWidget(Button2, 1, 1);
    layout->addWidget(Button1, 2, 0, 1, 2, Qt::AlignHCenter);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    SetDesignTexts();
    connect(Button1, &QPushButton::clicked, this, &TForm2::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TForm2::Button2Click);
}

void TForm2::SetDesignTexts() {
    Label1->setText(QStringLiteral("Введите путь к прошивке"));
    Button2->setText(QStringLiteral("..."));
    Button1->setText(QStringLiteral("ОК"));
}

// All creation work is handed to PromptStartup with the shared forms.
void TForm2::FormCreate() { PromptStartup(forms_); }

void TForm2::Button1Click() {
    Guarded(this, [&] {
        QString path = Edit1->text();
        if (path.isEmpty()) return;
        // Only one trailing backslash is removed. For example, "C:\fw\\" becomes "C:\fw\".
        if (path.endsWith(u'\\')) path.chop(1);
        Edit1->setText(path);
        // The trimmed path is written to this box and to the main window's box before CheckApps
        // runs. The dialog closes only after detection returns.
        forms_.Form1->Edit1->setText(path);
        forms_.Form1->CheckApps();
        accept();
    });
}

void TForm2::Button2Click() {
    // Whatever OpenFolderDlg returns replaces the box text, including an empty result.
    Guarded(this, [&] { Edit1->setText(forms_.Form1->OpenFolderDlg()); });
}

}  // namespace vestrane
