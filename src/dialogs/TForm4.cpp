// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/TForm4.h"

#include "app/Look.h"
#include "platform/Windows1251.h"

#include <QByteArray>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace vestrane {

// EXAMPLE identifiers, not real accounts: whoever publishes the program puts
// their own purses here (Base64 of Base64 of each identifier), in one edit.
// Decoded: Z000000000000, R000000000000, E000000000000, U000000000000 and the
// wallet 410000000000000.
const char* const kStoredAccounts[5] = {
    "V2pBd01EQXdNREF3TURBd01BPT0=", "VWpBd01EQXdNREF3TURBd01BPT0=", "UlRBd01EQXdNREF3TURBd01BPT0=",
    "VlRBd01EQXdNREF3TURBd01BPT0=", "TkRFd01EQXdNREF3TURBd01EQXc=",
};

// Keeps only characters below 0x80, Base64-decodes their bytes, and reads the result as
// Windows-1251 text. QByteArray::fromBase64 in its default mode skips characters outside the
// alphabet.
QString DecodeBase64Text(const QString& text) {
    // The stored texts are ASCII; a character beyond one byte cannot be part
    // of the alphabet and is dropped like any other stray character.
    QByteArray bytes;
    // The text's length is an upper bound on the bytes kept.
    bytes.reserve(text.size());
    for (QChar c : text)
        if (c.unicode() < 0x80) bytes.append(static_cast<char>(c.unicode()));
    return DecodeWindows1251(QByteArray::fromBase64(bytes));
}

TForm4::TForm4(Forms&) : QDialog(nullptr) {
    setObjectName(QStringLiteral("Form4"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    Look::SetDesignFont(this, 11, false);
    // The dialog's background is filled with the palette's Base colour rather than the window
    // colour.
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(true);

    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setFrameShape(QFrame::Box);
    Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    Look::SetDesignFont(Memo1, 12, true);
    Look::SetTextColour(Memo1, Look::kNavy);
    // The memo is fixed at about 30 average characters wide and is at least 7 lines high. Its
    // stretch factor of 1 in the layout lets it take any extra height.
    Memo1->setFixedWidth(Memo1->fontMetrics().averageCharWidth() * 30);
    Memo1->setMinimumHeight(Memo1->fontMetrics().lineSpacing() * 7);

    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label2 = new QLabel(this);
    Label2->setObjectName(QStringLiteral("Label2"));
    for (QLabel* label : {Label1, Label2}) {
        Look::SetDesignFont(label, 19, true);
        Look::SetTextColour(label, Look::kMoneyGreen);
        label->setAlignment(Qt::AlignHCenter);
    }

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 7, 6, 8);
    layout->setSpacing(5);
    layout->addWidget(Memo1, 1);
    layout->addWidget(Label1);
    // These are pointers to the member pointers, so the loop can create each box and store it
    // straight into Edit1 to Edit5.
    QLineEdit** boxes[] = {&Edit1, &Edit2, &Edit3, &Edit4, &Edit5};
    for (int i = 0; i < 5; ++i) {
        QLineEdit* box = *boxes[i] = new QLineEdit(this);
        box->setObjectName(QStringLiteral("Edit%1").arg(i + 1));
        box->setReadOnly(true);
        box->setAlignment(Qt::AlignHCenter);
        Look::SetDesignFont(box, 13, false);
        // Each box is fixed to the width of a 17-character sample in its own font, plus 16 pixels.
        box->setFixedWidth(box->fontMetrics().horizontalAdvance(QStringLiteral("W4100000000000000")) + 16);
        box->setAccessibleName(i < 4 ? QStringLiteral("Web Money %1").arg(i + 1) : QStringLiteral("Yandex"));
        // Label2 is inserted just before the fifth box, so the first four boxes sit under Label1
        // and the fifth under Label2.
        if (i == 4) layout->addWidget(Label2);
        layout->addWidget(box, 0, Qt::AlignHCenter);
    }
    layout->setSizeConstraint(QLayout::SetFixedSize);
    SetDesignTexts();
}

void TForm4::SetDesignTexts() {
    setWindowTitle(QStringLiteral("Поддержать"));
    Memo1->setPlainText(
        QStringLiteral("Если Вам понравилась одна из моих программ или работ, то Вы можете "
                       "пожертвовать любую денежную сумму на эти счета: "));
    Label1->setText(QStringLiteral("Web Money"));
    Label2->setText(QStringLiteral("Yandex"));
}

// The boxes stay empty until FormCreate runs. Each stored text is decoded twice, because each is
// stored as Base64 of Base64. Stored entries 0 to 4 go to Edit1 to Edit5 in order.
void TForm4::FormCreate() {
    QLineEdit* const boxes[] = {Edit1, Edit2, Edit3, Edit4, Edit5};
    for (int i = 0; i < 5; ++i)
        boxes[i]->setText(DecodeBase64Text(DecodeBase64Text(QString::fromLatin1(kStoredAccounts[i]))));
}

}  // namespace vestrane
