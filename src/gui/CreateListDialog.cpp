// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/CreateListDialog.h"

#include "engine/UserLists.h"
#include "gui/Guard.h"
#include "gui/Look.h"
#include "gui/Messages.h"
#include "gui/OptionBox.h"
#include "gui/Session.h"
#include "gui/Texts.h"
#include "platform/Error.h"
#include "platform/FileSystem.h"
#include "platform/RunFolder.h"

#include <QCheckBox>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace vestrane {

CreateListDialog::CreateListDialog(Session& session, QWidget* mainWindow) : QDialog(mainWindow), m_session(session) {
    setObjectName(QStringLiteral("createListDialog"));
    // CustomizeWindowHint keeps only the listed hints, so the dialog has a title and a close
    // button but no minimize or maximize button.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    Look::SetDesignFont(this, 11, false);

    nameLabel = Look::Heading(QStringLiteral("nameLabel"), this);
    nameEdit = new QLineEdit(this);
    nameEdit->setObjectName(QStringLiteral("nameEdit"));
    nameLabel->setBuddy(nameEdit);
    createButton = new QPushButton(this);
    createButton->setObjectName(QStringLiteral("createButton"));
    // The button is not auto-default, so it never becomes the dialog's default and Enter typed in
    // a line edit does not press it.
    createButton->setAutoDefault(false);
    folderLabel = Look::Heading(QStringLiteral("folderLabel"), this);
    folderEdit = new QLineEdit(this);
    folderEdit->setObjectName(QStringLiteral("folderEdit"));
    folderEdit->setMinimumWidth(folderEdit->fontMetrics().averageCharWidth() * 32);
    folderLabel->setBuddy(folderEdit);
    browseButton = new QPushButton(this);
    browseButton->setObjectName(QStringLiteral("browseButton"));
    browseButton->setAutoDefault(false);
    // The button shows only "...", so its accessible name comes from the texts, and retranslateUi
    // sets it again on each language change.
    browseButton->setAccessibleName(Tr(key::browse));
    // The width is just that of "..." plus 20 pixels of room, whatever the style.
    browseButton->setFixedWidth(browseButton->fontMetrics().horizontalAdvance(QStringLiteral("...")) + 20);
    languagePackSeparator = Look::Separator(QStringLiteral("languagePackSeparator"), this);
    languagePackCheckBox = new QCheckBox(this);
    languagePackCheckBox->setObjectName(QStringLiteral("languagePackCheckBox"));
    Look::SetDesignFont(languagePackCheckBox, 11, true);
    // The option lives in the session: createList reads Session::createLanguagePack rather than
    // the state of the box.
    ShowOption(languagePackCheckBox, m_session, &Session::createLanguagePack, &Session::setCreateLanguagePack);

    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(8, 10, 8, 8);
    layout->setHorizontalSpacing(6);
    layout->setVerticalSpacing(4);
    layout->addWidget(nameLabel, 0, 0, 1, 2);
    layout->addWidget(nameEdit, 1, 0);
    layout->addWidget(createButton, 1, 1, 1, 2);
    layout->addWidget(folderLabel, 2, 0, 1, 3);
    layout->addWidget(folderEdit, 3, 0, 1, 2);
    layout->addWidget(browseButton, 3, 2);
    layout->addWidget(languagePackSeparator, 4, 0, 1, 3);
    layout->addWidget(languagePackCheckBox, 5, 0, 1, 3);
    layout->setColumnStretch(0, 1);
    // The dialog takes the size its layout asks for, and the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // The design texts come before any language change; retranslateUi later replaces all of them
    // except the name edit and the "..." caption.
    setDesignTexts();
    connect(createButton, &QPushButton::clicked, this, &CreateListDialog::createList);
    connect(browseButton, &QPushButton::clicked, this, &CreateListDialog::browse);
}

void CreateListDialog::setDesignTexts() {
    setWindowTitle(QStringLiteral("Создание списка для удлаения"));
    nameLabel->setText(QStringLiteral("Название нового списка:"));
    nameEdit->setText(QStringLiteral("NewApp"));
    createButton->setText(QStringLiteral("Создать"));
    folderLabel->setText(QStringLiteral("Путь к папке с файлами:"));
    browseButton->setText(QStringLiteral("..."));
    languagePackCheckBox->setText(QStringLiteral("Создавать языковый пакет"));
}

// nameEdit is left alone, so a language change keeps the name the user typed.
void CreateListDialog::retranslateUi() {
    setWindowTitle(Tr(key::createListCaption));
    nameLabel->setText(Tr(key::nameTheNewList));
    folderLabel->setText(Tr(key::folderWithTheFiles));
    createButton->setText(Tr(key::create));
    languagePackCheckBox->setText(Tr(key::createLanguagePack));
    browseButton->setAccessibleName(Tr(key::browse));
}

void CreateListDialog::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) retranslateUi();
}

void CreateListDialog::browse() {
    Guarded(this, [&] { folderEdit->setText(m_session.chooseFolder(this)); });
}

void CreateListDialog::createList() {
    Guarded(this, [&] {
        // All inputs are read here, on the window's thread, before the work starts. The work
        // lambda captures them by reference, which holds because Run hands back the work's result
        // only after it has finished.
        const QString name = nameEdit->text();
        const QString folder = folderEdit->text();
        const bool languagePack = m_session.createLanguagePack();
        const ProgramFolder& program = m_session.program();
        const CreatedList created = m_session.runner().Run(
            Tr(key::creatingTheList).arg(name), EngineRunner::Stop::NotAllowed, [&](const Work& work) {
                // Another program on the same folder must not write there meanwhile.
                const ProgramFolderLock lock(program);
                FileSystem& fs = m_session.disk();
                return CreateUserList(fs, program, name, folder, languagePack, work);
            });
        // A refused list gives a message, not an exception: the dialog stays open and
        // userListCreated is not called.
        if (created.problem != CreateListProblem::None) {
            QString refusal = CreateListMessage(m_session.texts, created.problem);
            // Only a bad name gets the extra line from key::notInAName, after the problem's own
            // message.
            if (created.problem == CreateListProblem::BadName) refusal += u'\n' + Tr(key::notInAName);
            Messages::Error(this, refusal);
            return;
        }
        // This is checked only after the refusals. An error recorded at the end is thrown as
        // Error, so userListCreated and the ready message are skipped.
        if (!created.end.error.isEmpty()) throw Error(created.end.error);
        // This is reached only when there was neither a refusal nor an error.
        m_session.userListCreated();
        QString ready = m_session.texts.newListIsReady;
        if (!created.skipped.isEmpty()) {
            // Shown, each on a line of its own, whatever the names hold.
            QStringList names;
            // path is a copy, so the replacements leave created.skipped unchanged. A name with a
            // line break between "a" and "b" shows as a\nb, which keeps each name on one line.
            for (QString path : created.skipped)
                names.append(path.replace(u'\n', QStringLiteral("\\n")).replace(u'\r', QStringLiteral("\\r")));
            ready += QStringLiteral("\n\n") + Tr(key::leftOut) + u'\n' + names.join(u'\n');
        }
        Messages::Information(this, ready);
    });
}

}  // namespace vestrane
