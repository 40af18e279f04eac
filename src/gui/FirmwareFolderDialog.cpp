// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/FirmwareFolderDialog.h"

#include "gui/Guard.h"
#include "gui/Look.h"
#include "gui/Messages.h"
#include "gui/Session.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace vestrane {

// With no parent the prompt is a top-level window of its own.
FirmwareFolderDialog::FirmwareFolderDialog(Session& session) : QDialog(nullptr), m_session(session) {
    setObjectName(QStringLiteral("firmwareFolderDialog"));
    setWindowTitle(Look::Caption());
    // Only the title and close box are kept, so there is no help or minimize button.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    Look::SetDesignFont(this, 11, false);

    promptLabel = new QLabel(this);
    promptLabel->setObjectName(QStringLiteral("promptLabel"));
    Look::SetDesignFont(promptLabel, 13, true);
    Look::SetTextColour(promptLabel, Look::kNavy);
    firmwareEdit = new QLineEdit(this);
    firmwareEdit->setObjectName(QStringLiteral("firmwareEdit"));
    // Roughly 30 average characters wide, sized by the box's own font.
    firmwareEdit->setMinimumWidth(firmwareEdit->fontMetrics().averageCharWidth() * 30);
    // The buddy tie lets the label move focus to the box and names the box for accessibility
    // tools.
    promptLabel->setBuddy(firmwareEdit);
    browseButton = new QPushButton(this);
    browseButton->setObjectName(QStringLiteral("browseButton"));
    browseButton->setAccessibleName(QStringLiteral("Browse"));
    // Just wide enough for the "..." text plus 20 pixels of padding.
    browseButton->setFixedWidth(browseButton->fontMetrics().horizontalAdvance(QStringLiteral("...")) + 20);
    okButton = new QPushButton(this);
    okButton->setObjectName(QStringLiteral("okButton"));
    // Neither button is the default: Enter in the box confirms nothing.
    for (QPushButton* button : {okButton, browseButton}) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }

    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(8, 12, 8, 8);
    layout->setHorizontalSpacing(4);
    layout->setVerticalSpacing(8);
    layout->addWidget(promptLabel, 0, 0, 1, 2);
    layout->addWidget(firmwareEdit, 1, 0);
    layout->addWidget(browseButton, 1, 1);
    layout->addWidget(okButton, 2, 0, 1, 2, Qt::AlignHCenter);
    // The dialog takes the layout's size and cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    setDesignTexts();
    connect(okButton, &QPushButton::clicked, this, &FirmwareFolderDialog::confirm);
    connect(browseButton, &QPushButton::clicked, this, &FirmwareFolderDialog::browse);
}

void FirmwareFolderDialog::setDesignTexts() {
    promptLabel->setText(QStringLiteral("Введите путь к прошивке"));
    browseButton->setText(QStringLiteral("..."));
    okButton->setText(QStringLiteral("ОК"));
}

void FirmwareFolderDialog::confirm() {
    // Guarded turns any throw, including one from requireIdle, into an error box. accept is then
    // never reached and the prompt stays open.
    Guarded(this, [&] {
        m_session.requireIdle();
        QString path = firmwareEdit->text();
        if (path.isEmpty()) return;
        // Example: a path ending in one backslash loses it; a path ending in two backslashes keeps
        // one, since only one is chopped.
        if (path.endsWith(u'\\')) path.chop(1);
        // The box is updated to show the trimmed path that the session receives.
        firmwareEdit->setText(path);
        m_session.setFirmwareFolder(path);
        const QStringList unreadable = m_session.detectApplications();
        // Unreadable entries are reported, but the prompt still closes with accept.
        if (!unreadable.isEmpty()) Messages::Error(this, m_session.unreadableMessage(unreadable));
        accept();
    });
}

void FirmwareFolderDialog::browse() {
    // If chooseFolder throws, the box keeps its old text.
    Guarded(this, [&] { firmwareEdit->setText(m_session.chooseFolder(this)); });
}

}  // namespace vestrane
