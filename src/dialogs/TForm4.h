// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace vestrane {

class Forms;

/// Base64 decoding of a text whose characters are single bytes; characters
/// outside the alphabet are skipped. Applied twice to each stored account.
QString DecodeBase64Text(const QString& text);

/// The five stored account texts, each Base64 of Base64 of the identifier:
/// four purses under "Web Money", then one wallet under "Yandex".
extern const char* const kStoredAccounts[5];

/// The donation window: a fixed dialog with a memo and five read-only
/// account boxes.
class TForm4 : public QDialog {
    Q_OBJECT
public:
    explicit TForm4(Forms& forms);

    /// Creation: fills Edit1..Edit5 with the decoded accounts.
    void FormCreate();

    QPlainTextEdit* Memo1;
    QLabel* Label1;
    QLineEdit* Edit1;
    QLineEdit* Edit2;
    QLineEdit* Edit3;
    QLineEdit* Edit4;
    QLabel* Label2;
    QLineEdit* Edit5;

private:
    void SetDesignTexts();
};

}  // namespace vestrane
