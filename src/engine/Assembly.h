// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "engine/Catalogue.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace vestrane {

class FirmwareLookup;
class ProgramFolder;

/// Where assembly appends, and in which form.
enum class ListTarget {
    Estimate = 1,  ///< firmware folder joined with each line; Calculate measures it
    Deletion = 2,  ///< firmware folder joined with each line; Delete removes it
    Staging = 3,   ///< the lines themselves, handed to the backup step per application
};

/// One assembled path. It keeps the firmware folder it was joined with, so
/// an entry added before the folder changed still names its own firmware,
/// and it can never be resolved outside that folder.
struct ListEntry {
    QString firmware;
    QString line;

    QString Text() const { return firmware + line; }  // the joining rule
};

/// What the user chose, as plain data.
struct Selection {
    Ticks ticks;
    QStringList userLists;  ///< ticked user lists, in the order of the My applications window
};

/// Receives each application's staged lines under its archive name
/// (ListTarget::Staging), one application at a time, in assembly order.
using BackupStep = std::function<void(const QString& archiveName, const QStringList& stagedLines)>;

/// Turns ticks into paths. Appends only: it never clears, sorts or
/// de-duplicates its target. Rows are taken in table order (the combined
/// row when both of its boxes are ticked), then the ticked user lists; per
/// application its list lines in file order, then its language variants
/// grouped by language in code-table order.
class ListAssembler {
public:
    ListAssembler(const ProgramFolder& program, FirmwareLookup& lookup, QString firmware);

    /// Throws Error naming the file when a list file cannot be read; what was
    /// appended before stays appended. A missing language list is no error.
    void CollectCheckedApps(const Selection& selection, ListTarget target, std::vector<ListEntry>& list,
                            const BackupStep& backupStep = {});

    /// The lines of one list file, appended to `list` (targets 1 and 2) or to
    /// `staged` (target 3).
    void AddListFile(const QString& path, ListTarget target, std::vector<ListEntry>& list, QStringList& staged);

    /// The language variants of one language list file for every language
    /// present in the firmware, appended like AddListFile's lines. A missing
    /// file adds nothing.
    void AddLanguageVariants(const QString& path, ListTarget target, std::vector<ListEntry>& list, QStringList& staged);

private:
    const QStringList& Languages();

    const ProgramFolder& program_;
    FirmwareLookup& lookup_;
    QString firmware_;
    QStringList languages_;
    bool languagesKnown_ = false;
};

}  // namespace vestrane
