// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "engine/Assembly.h"
#include "engine/Removal.h"
#include "engine/Work.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace vestrane {

class FirmwareLookup;
class ProgramFolder;

/// A file that an application lists and other applications of the same
/// selection list too: removing one of them takes a file the others use.
struct SharedFile {
    QString line;        ///< as this application's list spells it (its first mention)
    QStringList others;  ///< the other applications that list it, in assembly order
};

/// What removing one application alone frees.
struct ApplicationSize {
    QString name;  ///< list base name, or user list name
    bool userList = false;
    Estimate size;                   ///< exactly what Calculate counts for this application alone
    std::vector<SharedFile> shared;  ///< in the order of its list
};

struct ApplicationSizes {
    std::vector<ApplicationSize> applications;  ///< in assembly order
    Estimate total;                             ///< the sum, equal to Calculate's figures for the whole selection
    WorkEnd end;                                ///< an unreadable list file or a cancellation; what was measured stays
};

/// Measures every application of a selection (catalogue rows in table
/// order, then user lists) in one pass: the bytes and files Calculate would
/// count for each alone, and which of their files other applications of the
/// selection list as well. Files are the same when their lines resolve to
/// the same path, whatever the letter case of the lines.
ApplicationSizes MeasureApplications(const ProgramFolder& program, FirmwareLookup& lookup, const QString& firmware,
                                     const Selection& selection, const Work& work = {});

/// "12.350 MB, 57 files": an application's size in its box's hint, with
/// the held "files" word and the decimal point Calculate shows.
QString SizeHint(const HeldTexts& texts, const Estimate& size, const QString& decimalPoint);

}  // namespace vestrane
