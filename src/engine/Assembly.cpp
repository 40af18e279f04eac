// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/Assembly.h"

#include "engine/LanguageCodes.h"
#include "engine/UserLists.h"
#include "platform/FirmwareLookup.h"
#include "platform/ListFile.h"
#include "platform/ProgramFolder.h"

#include <QFileInfo>

namespace vestrane {

// Keeps references to program and lookup, so both must outlive the assembler.
ListAssembler::ListAssembler(const ProgramFolder& program, FirmwareLookup& lookup, QString firmware)
    : program_(program), lookup_(lookup), firmware_(std::move(firmware)) {}

// PresentLanguages runs on the first call only. Later calls return the cached list, even when it
// is empty.
const QStringList& ListAssembler::Languages() {
    // The avkon files do not change while one command assembles.
    if (!languagesKnown_) {
        languages_ = PresentLanguages(lookup_, firmware_);
        languagesKnown_ = true;
    }
    return languages_;
}

// LoadListFile runs before the target is checked, so a read failure comes out the same for every
// target.
void ListAssembler::AddListFile(const QString& path, ListTarget target, std::vector<ListEntry>& list,
                                QStringList& staged) {
    const QStringList lines = LoadListFile(path);
    // Staging keeps the bare lines for the backup step; no firmware folder is joined.
    if (target == ListTarget::Staging) {
        staged.append(lines);
        return;
    }
    // Reserving once keeps a long list from growing step by step.
    list.reserve(list.size() + static_cast<size_t>(lines.size()));
    for (const QString& line : lines) list.push_back({firmware_, line});
}

void ListAssembler::AddLanguageVariants(const QString& path, ListTarget target, std::vector<ListEntry>& list,
                                        QStringList& staged) {
    // A missing file or no present languages adds nothing. The file is not loaded then, so it
    // cannot throw.
    if (!QFileInfo(path).isFile() || Languages().isEmpty()) return;
    const QStringList lines = LoadListFile(path);
    // The output is grouped by language. With lines L1, L2 and codes c1, c2 it gives L1.rc1,
    // L2.rc1, L1.rc2, L2.rc2.
    for (const QString& code : Languages()) {
        const QString suffix = QStringLiteral(".r") + code;
        for (const QString& line : lines) {
            if (target == ListTarget::Staging)
                staged.append(line + suffix);
            else
                list.push_back({firmware_, line + suffix});
        }
    }
}

void ListAssembler::CollectCheckedApps(const Selection& selection, ListTarget target, std::vector<ListEntry>& list,
                                       const BackupStep& backupStep) {
    // Collects one application's lines at a time. handOver hands them on and clears them, so each
    // call of backupStep sees only that application's lines.
    QStringList staged;
    const auto handOver = [&](const QString& archiveName) {
        // Other targets append straight to `list`, so there is nothing to hand over.
        if (target != ListTarget::Staging) return;
        if (backupStep) backupStep(archiveName, staged);
        // Cleared even without a backupStep, so lines never pile up across applications.
        staged.clear();
    };
    for (const CatalogueEntry& entry : Catalogue()) {
        // Only rows taken for the ticks are read; the rest are skipped before any file is touched.
        if (!IsTakenForAssembly(entry, selection.ticks)) continue;
        const QString base = entry.base.toString();
        AddListFile(program_.CatalogueList(base), target, list, staged);
        if (entry.hasLanguageList) {
            AddLanguageVariants(program_.CatalogueLanguageList(base), target, list, staged);
        }
        handOver(base);
    }
    for (const QString& name : selection.userLists) {
        // Checked before the list's files are read, and for each user list in turn.
        RequireUsableListName(name);
        AddListFile(program_.UserList(name), target, list, staged);
        AddLanguageVariants(program_.UserLanguageList(name), target, list, staged);
        handOver(name);
    }
}

}  // namespace vestrane
