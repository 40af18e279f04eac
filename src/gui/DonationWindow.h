// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace vestrane {

/// Base64 decoding of a text whose characters are single bytes; characters
/// outside the alphabet are skipped. Applied twice to each stored account.
QString DecodeBase64Text(const QString& text);

/// The five stored account texts, each Base64 of Base64 of the identifier:
/// four purses under "Web Money", then one wallet under "Yandex".
extern const char* const kStoredAccounts[5];

/// The donation window: a fixed dialog with a memo and five read-only
/// account boxes.
class DonationWindow : public QDialog {
    Q_OBJECT
public:
    DonationWindow();

    /// Creation: fills webMoneyEdit1..yandexEdit with the decoded accounts.
    void fillAccounts();

    QPlainTextEdit* appealText;
    QLabel* webMoneyLabel;
    QLineEdit* webMoneyEdit1;
    QLineEdit* webMoneyEdit2;
    QLineEdit* webMoneyEdit3;
    QLineEdit* webMoneyEdit4;
    QLabel* yandexLabel;
    QLineEdit* yandexEdit;

    /// The most lines the memo shows before its text scrolls.
    static constexpr int kMostAppealLines = 12;

    /// The texts in the current language; run on each language change.
    void retranslateUi();

protected:
    void changeEvent(QEvent* event) override;

private:
    void setDesignTexts();
    /// Sets the memo's height to what its text needs at its fixed width.
    void fitAppealHeight();
};

}  // namespace vestrane
