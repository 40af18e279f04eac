// SPDX-License-Identifier: GPL-3.0-or-later
// Starts the windows exactly as vestrane does, on a firmware folder, and
// saves a PNG of each:
// vestrane-screenshots OUTDIR FIRMWARE [light|dark] [normal|large] [LANGUAGE]
// LANGUAGE names a language file of the program folder (English when left
// out); the windows start with it chosen, as a stored choice would.

#include "engine/Assembly.h"
#include "engine/Language.h"
#include "engine/UserLists.h"
#include "gui/CreateListDialog.h"
#include "gui/DeletionListWindow.h"
#include "gui/DonationWindow.h"
#include "gui/FirmwareFolderDialog.h"
#include "gui/MainWindow.h"
#include "gui/Messages.h"
#include "gui/PackagesDialog.h"
#include "gui/Session.h"
#include "gui/Texts.h"
#include "gui/UserListsWindow.h"
#include "gui/Windows.h"
#include "platform/FileSystem.h"
#include "platform/FirmwareLookup.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QListView>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>
#include <QTableView>
#include <QTemporaryDir>
#include <QTextStream>

#include <cstdio>

namespace {

// Runs the event loop for the given time so that layout, painting and queued work finish before a
// grab; each processEvents call processes events for at most 20 ms.
void Settle(int milliseconds) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds) QApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Colors for the dark theme, applied to every widget through QApplication::setPalette; only the
// disabled text, window text and button text differ by color group.
QPalette DarkPalette() {
    QPalette p;
    const QColor window(0x2B, 0x2D, 0x31), base(0x1E, 0x1F, 0x22), text(0xE6, 0xE6, 0xE6);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, window);
    p.setColor(QPalette::ToolTipBase, base);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, QColor(0x3A, 0x3C, 0x41));
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::Highlight, QColor(0x3D, 0x7A, 0xD6));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Light, QColor(0x50, 0x52, 0x58));
    p.setColor(QPalette::Midlight, QColor(0x44, 0x46, 0x4B));
    p.setColor(QPalette::Mid, QColor(0x24, 0x25, 0x28));
    p.setColor(QPalette::Dark, QColor(0x18, 0x19, 0x1B));
    p.setColor(QPalette::Shadow, Qt::black);
    p.setColor(QPalette::Disabled, QPalette::Text, QColor(0x80, 0x80, 0x80));
    p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x80, 0x80, 0x80));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x80, 0x80, 0x80));
    return p;
}

// A program folder like the real one whose stored choice is `language`, so
// that start-up reads it as it reads a user's choice; the real config.ini is
// neither read nor written.
bool MakeProgramFolder(const QString& from, const QString& to, const QString& language) {
    // Copies only the files directly inside each named folder, not deeper folders; copy results
    // are not checked.
    for (const QString& folder : {QStringLiteral("SISDel"), QStringLiteral("SISDel/lang"), QStringLiteral("lang")}) {
        QDir().mkpath(to + u'/' + folder);
        for (const QString& name : QDir(from + u'/' + folder).entryList(QDir::Files))
            QFile::copy(from + u'/' + folder + u'/' + name, to + u'/' + folder + u'/' + name);
    }
    vestrane::RealFileSystem fs;
    // Lang stores the language's position in the list FindLanguageNames returns, not its name. If
    // English comes third, Lang=2 is written; indexOf gives -1 when the language is absent.
    const int position =
        static_cast<int>(vestrane::FindLanguageNames(fs, vestrane::ProgramFolder(to)).indexOf(language));
    if (position < 0) {
        std::fprintf(stderr, "no language file %s\n", qPrintable(language));
        return false;
    }
    QFile config(to + QStringLiteral("/config.ini"));
    // Success means the file opened and more than zero bytes of the CRLF-separated section were
    // written.
    return config.open(QIODevice::WriteOnly) &&
           config.write(QStringLiteral("[KVL-config]\r\nLang=%1\r\n").arg(position).toUtf8()) > 0;
}

// Shows and raises the window and lets it settle so that the grab is of a laid-out window. Prints
// saved or FAILED for each path, and the result is ANDed into main's ok.
bool Save(QWidget* window, const QString& path) {
    window->show();
    window->raise();
    Settle(250);
    const bool saved = window->grab().save(path);
    std::fprintf(stderr, "%s %s\n", saved ? "saved" : "FAILED", qPrintable(path));
    return saved;
}

}  // namespace

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    const QStringList args = QApplication::arguments();
    // Fewer than two arguments after the program name ends with status 2.
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: vestrane-screenshots OUTDIR FIRMWARE [light|dark] [normal|large] [LANGUAGE]\n");
        return 2;
    }
    const QString out = args[1];
    const QString firmware = args[2];
    // args.value gives the default when an argument is left out.
    const QString theme = args.value(3, QStringLiteral("light"));
    const QString size = args.value(4, QStringLiteral("normal"));
    const QString language = args.value(5, QStringLiteral("English"));
    // Fusion is chosen explicitly so that the palette set next applies to every widget.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setPalette(theme == QStringLiteral("dark") ? DarkPalette()
                                                             : QApplication::style()->standardPalette());
    if (size == QStringLiteral("large")) {
        QFont font = QApplication::font();
        // The large size is an 18-pixel font for every widget.
        font.setPixelSize(18);
        QApplication::setFont(font);
    }
    QDir().mkpath(out);
    vestrane::Messages::SetUnattended(true);

    const vestrane::ProgramFolder installed = vestrane::ProgramFolder::OfExecutable();
    QTemporaryDir folder;
    // The temporary program folder, with its config.ini and user lists, is removed when folder
    // goes out of scope at the end of main; the installed folder is only read.
    if (!folder.isValid() || !MakeProgramFolder(installed.Path(), folder.path(), language)) return 1;
    const vestrane::ProgramFolder program(folder.path());
    {
        // A couple of user lists, so that My applications shows what it is for.
        vestrane::RealFileSystem fs;
        const std::pair<QString, QStringList> lists[] = {
            {QStringLiteral("Games"),
             {QStringLiteral("\\sys\\bin\\snake.exe"), QStringLiteral("\\resource\\apps\\snake.mif")}},
            {QStringLiteral("Themes"), {QStringLiteral("\\resource\\skins\\dark.skn")}},
        };
        for (const auto& [name, lines] : lists) {
            const vestrane::CreatedList created = vestrane::SaveUserList(fs, program, name, lines);
            // A list counts as written only when there is no problem and its writing completed.
            if (created.problem != vestrane::CreateListProblem::None || !created.end.Completed()) {
                std::fprintf(stderr, "user list %s not written\n", qPrintable(name));
                return 1;
            }
        }
    }
    vestrane::Windows windows(program, installed.Path());
    // For example, "-English-dark-large.png".
    const QString suffix = QStringLiteral("-%1-%2-%3.png").arg(language, theme, size);
    bool ok = true;
    windows.firmwareFolderDialog->firmwareEdit->setText(firmware);
    ok &= Save(windows.firmwareFolderDialog.get(), out + QStringLiteral("/firmwareFolderDialog") + suffix);
    windows.firmwareFolderDialog->hide();

    // The firmware folder is the third of the three values start takes.
    windows.start({QString(), QString(), firmware});
    ok &= Save(windows.mainWindow.get(), out + QStringLiteral("/mainWindow") + suffix);

    // A deletion list to look at: what Add would list for the ticked boxes.
    vestrane::RealFileSystem fs;
    vestrane::FirmwareLookup lookup(fs);
    // Built from the firmware text the main window now shows, so the list matches what that window
    // ticked.
    vestrane::ListAssembler assembler(program, lookup, windows.mainWindow->firmwareEdit->text());
    std::vector<vestrane::ListEntry> list;
    assembler.CollectCheckedApps(windows.mainWindow->currentSelection(), vestrane::ListTarget::Deletion, list);
    windows.deletionListWindow->model().append(std::move(list));
    windows.mainWindow->showListState();
    ok &= Save(windows.mainWindow.get(), out + QStringLiteral("/mainWindow-ready") + suffix);

    ok &= Save(windows.userListsWindow.get(), out + QStringLiteral("/userListsWindow") + suffix);
    {
        // "From a package..." as My applications opens it, one package chosen.
        vestrane::PackagesDialog packages(windows.session->runner(), program, firmware,
                                          vestrane::PackageTexts::read(vestrane::Texts::Current()),
                                          windows.session->texts, windows.userListsWindow.get());
        // A failed load marks the run failed; selectRow(0) then chooses the first package.
        ok &= packages.load();
        packages.packagesView->selectRow(0);
        ok &= Save(&packages, out + QStringLiteral("/packagesDialog") + suffix);
    }
    ok &= Save(windows.donationWindow.get(), out + QStringLiteral("/donationWindow") + suffix);
    windows.donationWindow->hide();
    ok &= Save(windows.createListDialog.get(), out + QStringLiteral("/createListDialog") + suffix);
    windows.createListDialog->hide();
    {
        // The lines that name no file carry their marks once looked at.
        windows.deletionListWindow->show();
        QElapsedTimer waited;
        waited.start();
        // Polls in 50 ms steps for up to 10 seconds until the model holds a look for every entry.
        while (windows.deletionListWindow->model().looks().size() < windows.deletionListWindow->entries().size() &&
               waited.elapsed() < 10000)
            Settle(50);
        // The marked lines first in view: the list shows its end.
        windows.deletionListWindow->listView->scrollToBottom();
    }
    ok &= Save(windows.deletionListWindow.get(), out + QStringLiteral("/deletionListWindow") + suffix);
    // 1 when any save or the package load failed.
    return ok ? 0 : 1;
}
