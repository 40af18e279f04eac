// SPDX-License-Identifier: GPL-3.0-or-later
// The commands of the main window: Add, Clear, Calculate, Delete, Backup and
// Return. Each reads the ticks and texts, runs its engine work through the
// runner (off the GUI thread, behind the progress dialog) and shows its
// messages in order.

#include "app/TForm1.h"

#include "app/Forms.h"
#include "app/Guard.h"
#include "app/Messages.h"
#include "dialogs/TForm6.h"
#include "engine/AddQuestions.h"
#include "engine/Backup.h"
#include "engine/Catalogue.h"
#include "engine/Language.h"
#include "engine/Removal.h"
#include "platform/Error.h"
#include "platform/FileSystem.h"
#include "platform/FirmwareLookup.h"
#include "platform/RunFolder.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>

#include <vector>

namespace vestrane {
namespace {

QString DecimalPoint() { return QLocale().decimalPoint(); }

}  // namespace

QString TForm1::UnreadableMessage(const QStringList& unreadable) const {
    constexpr int kShown = 5;
    QString message = texts.notRead + u' ' + QString::number(unreadable.size());
    for (qsizetype i = 0; i < unreadable.size() && i < kShown; ++i) message += u'\n' + unreadable.at(i);
    if (unreadable.size() > kShown) message += QStringLiteral("\n...");
    return message;
}

void TForm1::SpeedButton5Click() {
    Guarded(this, [&] {
        const QString firmware = Edit1->text();
        // Joining list lines to an empty folder would name paths at the root.
        if (FirmwareRefusal(firmware) != Refusal::None) {
            Messages::Error(this, texts.doNotEnterThePath);
            return;
        }
        for (const AddQuestion& question : kAddQuestions) {
            QCheckBox* box = AppBox(question.box);
            if (box->isChecked() && !Messages::Confirm(this, texts.*question.text)) box->setChecked(false);
        }
        const Selection selection = CurrentSelection();
        const ProgramFolder& program = forms_.program;
        std::vector<ListEntry> added;
        try {
            runner_.Run(QStringLiteral("Add"), EngineRunner::Stop::NotAllowed, [&](const Work& work) {
                work.Report(QStringLiteral("Collecting the files of the ticked applications"), 0, 0);
                RealFileSystem fs;
                FirmwareLookup lookup(fs);
                ListAssembler(program, lookup, firmware).CollectCheckedApps(selection, ListTarget::Deletion, added);
            });
        } catch (...) {
            // What was collected before the failure stays listed; the
            // indicator is left as it was.
            forms_.Form6->GeneralListModel().Append(std::move(added));
            throw;
        }
        forms_.Form6->GeneralListModel().Append(std::move(added));
        if (!forms_.Form6->Entries().empty()) ShowListState();
    });
}

void TForm1::SpeedButton3Click() {
    Guarded(this, [&] {
        forms_.Form6->GeneralListModel().Clear();
        ShowListState();
    });
}

void TForm1::Button2Click() {
    Guarded(this, [&] {
        const QString firmware = Edit1->text();
        if (FirmwareRefusal(firmware) != Refusal::None) {
            Messages::Error(this, texts.doNotEnterThePath);
            return;
        }
        const Selection selection = CurrentSelection();
        const ProgramFolder& program = forms_.program;
        const Estimate estimate =
            runner_.Run(QStringLiteral("Calculate"), EngineRunner::Stop::Allowed, [&](const Work& work) {
                work.Report(QStringLiteral("Collecting the files of the ticked applications"), 0, 0);
                RealFileSystem fs;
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
        Label4->setText(FreedText(texts, estimate.bytes, DecimalPoint()));
        Label9->setText(RemovedText(texts, estimate.files));
        // The figures leave out what could not be looked at; say so rather
        // than let a smaller sum pass for the whole.
        if (!estimate.Complete()) Messages::Error(this, UnreadableMessage(estimate.unreadable));
    });
}

void TForm1::SpeedButton4Click() {
    Guarded(this, [&] {
        const QString firmware = Edit1->text();
        const std::vector<ListEntry>& deletionList = forms_.Form6->Entries();
        switch (DeleteRefusal(deletionList.empty(), firmware)) {
            case Refusal::EmptyDeletionList: Messages::Error(this, texts.listEmpty); return;
            case Refusal::NoFirmwarePath: Messages::Error(this, texts.doNotEnterThePath); return;
            case Refusal::None: break;
        }
        // The extra folders follow the boxes as they are ticked now.
        const Ticks ticks = CurrentSelection().ticks;
        const DeleteOptions options{.removeEmptyFolders = CheckBox10->isChecked()};
        const DeleteResult result =
            runner_.Run(QStringLiteral("Delete"), EngineRunner::Stop::NotAllowed, [&](const Work& work) {
                RealFileSystem fs;
                FirmwareLookup lookup(fs);
                return DeleteListed(deletionList, firmware, ticks, lookup, options, work);
            });
        // The hints of what detection found must not show what is gone.
        StartSizeHints(measuredBoxes_);
        if (!result.end.error.isEmpty()) Messages::Error(this, result.end.error);
        if (result.NotDeleted() > 0 || !result.unreadable.isEmpty())
            Messages::Error(this, NotDeletedMessage(texts, result));
        Messages::Information(this, texts.done);
    });
}

void TForm1::Button4Click() {
    Guarded(this, [&] {
        const QString firmware = Edit1->text();
        if (FirmwareRefusal(firmware) != Refusal::None) {
            Messages::Error(this, texts.doNotEnterThePath);
            return;
        }
        const Selection selection = CurrentSelection();
        const ArchiveSetup setup{forms_.program, ArchiverPath(forms_.program, forms_.executables)};
        const ArchiveRunResult result =
            runner_.Run(QStringLiteral("Backup"), EngineRunner::Stop::Allowed, [&](const Work& work) {
                // Another program on the same folder must not work in "temp"
                // and "back" meanwhile.
                const ProgramFolderLock lock(setup.program);
                RealFileSystem fs;
                return Backup(setup, fs, firmware, selection, work);
            });
        ReportArchives(result);
    });
}

void TForm1::Button1Click() {
    Guarded(this, [&] {
        const QString firmware = Edit1->text();
        if (FirmwareRefusal(firmware) != Refusal::None) {
            Messages::Error(this, texts.doNotEnterThePath);
            return;
        }
        const Selection selection = CurrentSelection();
        const ArchiveSetup setup{forms_.program, ArchiverPath(forms_.program, forms_.executables)};
        const ArchiveRunResult result =
            runner_.Run(QStringLiteral("Return"), EngineRunner::Stop::Allowed, [&](const Work& work) {
                const ProgramFolderLock lock(setup.program);
                RealFileSystem fs;
                return Return(setup, fs, firmware, selection, work);
            });
        StartSizeHints(measuredBoxes_);
        ReportArchives(result);
    });
}

void TForm1::ReportArchives(const ArchiveRunResult& result) {
    QStringList finished;
    for (const ArchiveOutcome& outcome : result.archives) {
        if (outcome.Succeeded()) {
            finished.append(outcome.name);
        } else if (outcome.status != ArchiveOutcome::Status::Stopped) {
            Messages::Error(this, ArchiveMessage(texts, outcome));
        }
    }
    if (!result.end.error.isEmpty()) {
        // A list that could not be read ends the command as any error does.
        Messages::Error(this, result.end.error);
        return;
    }
    if (result.end.cancelled) {
        // What was done before the stop stays done; name it.
        Messages::Information(this, texts.stopped + (finished.isEmpty() ? QString() : u'\n' + finished.join(u", ")));
        return;
    }
    Messages::Information(this, texts.done);
}

}  // namespace vestrane
