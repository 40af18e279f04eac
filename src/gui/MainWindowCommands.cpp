// SPDX-License-Identifier: GPL-3.0-or-later
// The commands of the main window: Add, Clear, Calculate, Delete, Backup and
// Return. Each reads the ticks and texts, runs its engine work through the
// runner (off the GUI thread, behind the progress dialog) and shows its
// messages in order.

#include "gui/MainWindow.h"

#include "engine/AddQuestions.h"
#include "engine/Backup.h"
#include "engine/Catalogue.h"
#include "engine/Language.h"
#include "engine/Ownership.h"
#include "engine/Removal.h"
#include "gui/Guard.h"
#include "gui/Messages.h"
#include "gui/Session.h"
#include "gui/Texts.h"
#include "platform/Error.h"
#include "platform/FileSystem.h"
#include "platform/FirmwareLookup.h"
#include "platform/RunFolder.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QSet>

#include <vector>

namespace vestrane {
namespace {

QString DecimalPoint() { return QLocale().decimalPoint(); }

}  // namespace

bool MainWindow::refusedWithoutFirmware() {
    // Joining list lines to an empty folder would name paths at the root.
    if (FirmwareRefusal(m_session.firmwareFolder()) == Refusal::None) {
        // A name no command may use (a line break in it) is refused by name.
        RequireFirmwareNameOnOneLine(m_session.firmwareFolder());
        return false;
    }
    Messages::Error(this, m_session.texts.doNotEnterThePath);
    return true;
}

void MainWindow::addTicked() {
    Guarded(this, [&] {
        m_session.requireIdle();
        if (refusedWithoutFirmware()) return;
        const QString firmware = m_session.firmwareFolder();
        for (const AddQuestion& question : kAddQuestions) {
            const QString application = question.application.toString();
            if (m_session.isTicked(application) && !Messages::Confirm(this, m_session.texts.*question.text))
                m_session.setTicked(application, false);
        }
        const Selection selection = currentSelection();
        const ProgramFolder& program = m_session.program();
        std::vector<ListEntry> added;
        const QString collecting = Tr(key::collecting);
        try {
            m_session.runner().Run(Tr(key::adding), EngineRunner::Stop::NotAllowed, [&](const Work& work) {
                work.Report(collecting, 0, 0);
                FileSystem& fs = m_session.disk();
                FirmwareLookup lookup(fs);
                ListAssembler(program, lookup, firmware).CollectCheckedApps(selection, ListTarget::Deletion, added);
            });
        } catch (...) {
            // What was collected before the failure stays listed; the
            // indicator is left as it was.
            m_session.appendToDeletionList(std::move(added));
            throw;
        }
        m_session.appendToDeletionList(std::move(added));
        if (!m_session.deletionEntries().empty()) showListState();
    });
}

void MainWindow::clearList() {
    Guarded(this, [&] {
        m_session.clearDeletionList();
        showListState();
    });
}

void MainWindow::calculate() {
    Guarded(this, [&] {
        m_session.requireIdle();
        if (refusedWithoutFirmware()) return;
        const QString firmware = m_session.firmwareFolder();
        const Selection selection = currentSelection();
        const ProgramFolder& program = m_session.program();
        const QString collecting = Tr(key::collecting);
        const Estimate estimate =
            m_session.runner().Run(Tr(key::calculating), EngineRunner::Stop::Allowed, [&](const Work& work) {
                work.Report(collecting, 0, 0);
                FileSystem& fs = m_session.disk();
                FirmwareLookup lookup(fs);
                std::vector<ListEntry> estimateList;
                ListAssembler(program, lookup, firmware)
                    .CollectCheckedApps(selection, ListTarget::Estimate, estimateList);
                if (work.CancelRequested()) {
                    Estimate stopped;
                    stopped.end.cancelled = true;
                    return stopped;
                }
                return Calculate(estimateList, lookup, work);
            });
        if (!estimate.end.error.isEmpty()) throw Error(estimate.end.error);
        if (estimate.end.cancelled) return;  // the labels keep their figures
        freedLabel->setText(FreedText(m_session.texts, estimate.bytes, DecimalPoint()));
        removedLabel->setText(RemovedText(m_session.texts, estimate.files));
        // The figures leave out what could not be looked at; say so rather
        // than let a smaller sum pass for the whole.
        if (!estimate.Complete()) Messages::Error(this, m_session.unreadableMessage(estimate.unreadable));
    });
}

void MainWindow::deleteListed() {
    Guarded(this, [&] {
        m_session.requireIdle();
        const QString firmware = m_session.firmwareFolder();
        // The worker deletes from its own copy: the session's list is the
        // windows' to show, never a thread's to walk.
        const std::vector<ListEntry> deletionList = m_session.deletionEntries();
        switch (DeleteRefusal(deletionList.empty(), firmware)) {
            case Refusal::EmptyDeletionList: Messages::Error(this, m_session.texts.listEmpty); return;
            case Refusal::NoFirmwarePath: Messages::Error(this, m_session.texts.doNotEnterThePath); return;
            case Refusal::None: break;
        }
        // The listed paths keep the folder they were added from.
        QSet<QString> folders{firmware};
        for (const ListEntry& entry : deletionList) folders.insert(entry.firmware);
        for (const QString& folder : folders) RequireChangeableFirmware(m_session.program(), folder);
        // The extra folders follow the boxes as they are ticked now.
        const Ticks ticks = currentSelection().ticks;
        const DeleteOptions options{.removeEmptyFolders = m_session.removeEmptyFolders()};
        // The firmware's own records say which files belong together: a
        // package left with part of its files may no longer work, nor what
        // needs it. Asked before anything goes; stopping it deletes nothing.
        const PackageGuard guard =
            m_session.runner().Run(Tr(key::checkingPackages), EngineRunner::Stop::Allowed, [&](const Work& work) {
                FileSystem& fs = m_session.disk();
                FirmwareLookup lookup(fs);
                return PackagesBrokenBy(lookup, deletionList, work);
            });
        if (guard.end.cancelled) return;
        if (!guard.end.error.isEmpty()) throw Error(guard.end.error);
        if (!guard.Clear()) {
            QStringList parts;
            if (!guard.broken.empty()) parts.append(Tr(key::packagesBroken) + u'\n' + guard.Lines());
            if (!guard.splitApps.empty()) parts.append(Tr(key::applicationsSplit) + u'\n' + guard.AppLines());
            parts.append(Tr(key::packagesDeleteAnyway));
            if (!Messages::AskRisky(this, parts.join(QStringLiteral("\n\n")))) return;
        }
        const DeleteResult result =
            m_session.runner().Run(Tr(key::deleting), EngineRunner::Stop::NotAllowed, [&](const Work& work) {
                FileSystem& fs = m_session.disk();
                FirmwareLookup lookup(fs);
                return DeleteListed(deletionList, firmware, ticks, lookup, options, work);
            });
        // The hints of what detection found must not show what is gone.
        startSizeHints(m_measuredApplications);
        m_session.firmwareFilesTouched();
        if (!result.end.error.isEmpty()) Messages::Error(this, result.end.error);
        if (result.NotDeleted() > 0 || !result.unreadable.isEmpty())
            Messages::Error(this, NotDeletedMessage(m_session.texts, result));
        Messages::Information(
            this,
            m_session.texts.done + u'\n' +
                Tr(key::doneRemoved).arg(QString::number(result.removed.size()), QString::number(result.NotDeleted())));
    });
}

ArchiveSetup MainWindow::archiveSetup() const {
    return ArchiveSetup{m_session.program(), ArchiverPath(m_session.program(), m_session.executables()), true,
                        m_session.executables() + QStringLiteral("/vestrane-rar")};
}

void MainWindow::backUp() { runArchives(ArchiveCommand::Backup); }

void MainWindow::restoreBackup() { runArchives(ArchiveCommand::Return); }

void MainWindow::runArchives(ArchiveCommand command) {
    Guarded(this, [&] {
        m_session.requireIdle();
        if (refusedWithoutFirmware()) return;
        RequireChangeableFirmware(m_session.program(), m_session.firmwareFolder());
        const bool backup = command == ArchiveCommand::Backup;
        const QString firmware = m_session.firmwareFolder();
        const Selection selection = currentSelection();
        const ArchiveSetup setup = archiveSetup();
        FileSystem& fs = m_session.disk();
        const ArchiveRunResult result = m_session.runner().Run(
            Tr(backup ? key::backingUp : key::restoring), EngineRunner::Stop::Allowed, [&](const Work& work) {
                // Another program on the same folder must not work in "temp"
                // and "back" meanwhile.
                const ProgramFolderLock lock(setup.program);
                return backup ? Backup(setup, fs, firmware, selection, work)
                              : Return(setup, fs, firmware, selection, work);
            });
        // Return changed the firmware: the hints and the list's marks must
        // show what is there now.
        if (!backup) {
            startSizeHints(m_measuredApplications);
            m_session.firmwareFilesTouched();
        }
        reportArchives(result);
    });
}

void MainWindow::reportArchives(const ArchiveRunResult& result) {
    QStringList finished;
    QStringList written;
    QStringList nothingToBackUp;
    QStringList restored;
    QStringList missing;
    for (const ArchiveOutcome& outcome : result.archives) {
        if (outcome.Succeeded()) finished.append(outcome.name);
        switch (outcome.status) {
            case ArchiveOutcome::Status::Written: written.append(outcome.name + QStringLiteral(".rsis")); break;
            case ArchiveOutcome::Status::NothingToBackUp: nothingToBackUp.append(outcome.name); break;
            case ArchiveOutcome::Status::Restored: restored.append(outcome.name); break;
            case ArchiveOutcome::Status::Missing:
                // Each archive that is not there has its own box, in the order
                // of the run; the last box sums them up.
                missing.append(outcome.name);
                Messages::Error(this, ArchiveMessage(m_session.texts, outcome));
                break;
            case ArchiveOutcome::Status::Stopped: break;
            case ArchiveOutcome::Status::ArchiverFailed:
            case ArchiveOutcome::Status::Failed: Messages::Error(this, ArchiveMessage(m_session.texts, outcome)); break;
        }
    }
    // What the run cleaned up first closes the last box.
    const QString notes = result.notes.isEmpty() ? QString() : u'\n' + result.notes.join(u'\n');
    if (!result.end.error.isEmpty()) {
        // A list that could not be read ends the command as any error does.
        Messages::Error(this, result.end.error + notes);
        return;
    }
    const QString names = QStringLiteral(", ");
    const QString notRestored = missing.isEmpty() ? QString() : u'\n' + Tr(key::doneNoArchive).arg(missing.join(names));
    if (result.end.cancelled) {
        // What was done before the stop stays done; name it.
        Messages::Information(this, m_session.texts.stopped +
                                        (finished.isEmpty() ? QString() : u'\n' + finished.join(names)) + notRestored +
                                        notes);
        return;
    }
    QString text = m_session.texts.done;
    if (!written.isEmpty())
        text += u'\n' + Tr(key::doneWritten)
                            .arg(QDir::toNativeSeparators(m_session.program().File(QStringLiteral("back"))),
                                 written.join(names));
    if (!nothingToBackUp.isEmpty()) text += u'\n' + Tr(key::doneNothingToBackUp).arg(nothingToBackUp.join(names));
    if (!restored.isEmpty()) text += u'\n' + Tr(key::doneRestored).arg(restored.join(names));
    Messages::Information(this, text + notRestored + notes);
}

}  // namespace vestrane
