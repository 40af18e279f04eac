// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/DonationWindow.h"

#include "gui/Look.h"
#include "gui/Texts.h"
#include "platform/Windows1251.h"

#include <QByteArray>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace vestrane {

// EXAMPLE identifiers, not real accounts: whoever publishes the program puts
// their own purses here (Base64 of Base64 of each identifier), in one edit.
// Decoded: Z000000000000, R000000000000, E000000000000, U000000000000 and the
// wallet 410000000000000.
const char* const kStoredAccounts[5] = {
    "V2pBd01EQXdNREF3TURBd01BPT0=", "VWpBd01EQXdNREF3TURBd01BPT0=", "UlRBd01EQXdNREF3TURBd01BPT0=",
    "VlRBd01EQXdNREF3TURBd01BPT0=", "TkRFd01EQXdNREF3TURBd01EQXc=",
};

QString DecodeBase64Text(const QString& text) {
    // The stored texts are ASCII; a character beyond one byte cannot be part
    // of the alphabet and is dropped like any other stray character.
    QByteArray bytes;
    bytes.reserve(text.size());
    for (QChar c : text)
        if (c.unicode() < 0x80) bytes.append(static_cast<char>(c.unicode()));
    return DecodeWindows1251(QByteArray::fromBase64(bytes));
}

DonationWindow::DonationWindow() : QDialog(nullptr) {
    setObjectName(QStringLiteral("donationWindow"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    Look::SetDesignFont(this, 11, false);
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(true);

    appealText = new QPlainTextEdit(this);
    appealText->setObjectName(QStringLiteral("appealText"));
    appealText->setReadOnly(true);
    appealText->setFrameShape(QFrame::Box);
    appealText->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    Look::SetDesignFont(appealText, 12, true);
    Look::SetTextColour(appealText, Look::kNavy);
    appealText->setFixedWidth(appealText->fontMetrics().averageCharWidth() * 30);
    // The memo is as tall as its text in every language, no taller.
    connect(appealText->document(), &QTextDocument::contentsChanged, this, &DonationWindow::fitAppealHeight);

    webMoneyLabel = new QLabel(this);
    webMoneyLabel->setObjectName(QStringLiteral("webMoneyLabel"));
    yandexLabel = new QLabel(this);
    yandexLabel->setObjectName(QStringLiteral("yandexLabel"));
    for (QLabel* label : {webMoneyLabel, yandexLabel}) {
        Look::SetDesignFont(label, 19, true);
        Look::SetTextColour(label, Look::kMoneyGreen);
        label->setAlignment(Qt::AlignHCenter);
    }

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 7, 6, 8);
    layout->setSpacing(5);
    layout->addWidget(appealText);
    layout->addWidget(webMoneyLabel);
    QLineEdit** boxes[] = {&webMoneyEdit1, &webMoneyEdit2, &webMoneyEdit3, &webMoneyEdit4, &yandexEdit};
    for (int i = 0; i < 5; ++i) {
        QLineEdit* box = *boxes[i] = new QLineEdit(this);
        box->setObjectName(i < 4 ? QStringLiteral("webMoneyEdit%1").arg(i + 1) : QStringLiteral("yandexEdit"));
        box->setReadOnly(true);
        box->setAlignment(Qt::AlignHCenter);
        Look::SetDesignFont(box, 13, false);
        box->setFixedWidth(box->fontMetrics().horizontalAdvance(QStringLiteral("W4100000000000000")) + 16);
        box->setAccessibleName(i < 4 ? QStringLiteral("Web Money %1").arg(i + 1) : QStringLiteral("Yandex"));
        if (i == 4) layout->addWidget(yandexLabel);
        layout->addWidget(box, 0, Qt::AlignHCenter);
    }
    layout->setSizeConstraint(QLayout::SetFixedSize);
    setDesignTexts();
}

void DonationWindow::setDesignTexts() {
    setWindowTitle(QStringLiteral("Поддержать"));
    appealText->setPlainText(
        QStringLiteral("Если Вам понравилась одна из моих программ или работ, то Вы можете "
                       "пожертвовать любую денежную сумму на эти счета: "));
    webMoneyLabel->setText(QStringLiteral("Web Money"));
    yandexLabel->setText(QStringLiteral("Yandex"));
}

void DonationWindow::retranslateUi() {
    setWindowTitle(Tr(key::donate));
    appealText->setPlainText(Tr(key::donationAppeal));
}

void DonationWindow::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) retranslateUi();
}

void DonationWindow::fitAppealHeight() {
    // Laid out line by line as the memo lays out plain text: its font and
    // wrapping, within its width less the frame and the document's margins.
    const QTextDocument* document = appealText->document();
    const qreal margin = document->documentMargin();
    const int frame = appealText->frameWidth() * 2;
    const qreal lineWidth = appealText->width() - frame - 2 * margin;
    qreal textHeight = 0;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        QTextLayout layout(block.text(), appealText->font());
        layout.setTextOption(document->defaultTextOption());
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLeadingIncluded(true);
            line.setLineWidth(lineWidth);
            textHeight += line.height();
        }
        layout.endLayout();
    }
    // A margin above and below, and the pixel the memo keeps before it
    // scrolls; a text longer than the most lines scrolls rather than
    // stretch the fixed window.
    const int most = kMostAppealLines * appealText->fontMetrics().lineSpacing();
    const int needed = static_cast<int>(std::ceil(textHeight + 2 * margin)) + 1;
    // A text that fits never gets a scroll bar: one left over from the
    // previous text would narrow the lines and wrap them into one more.
    const bool fits = needed <= most;
    appealText->setVerticalScrollBarPolicy(fits ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    appealText->setFixedHeight(std::min(needed, most) + frame);
}

void DonationWindow::fillAccounts() {
    QLineEdit* const boxes[] = {webMoneyEdit1, webMoneyEdit2, webMoneyEdit3, webMoneyEdit4, yandexEdit};
    for (int i = 0; i < 5; ++i)
        boxes[i]->setText(DecodeBase64Text(DecodeBase64Text(QString::fromLatin1(kStoredAccounts[i]))));
}

}  // namespace vestrane
