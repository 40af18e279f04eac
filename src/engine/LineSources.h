// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "engine/Catalogue.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

namespace vestrane {

class ProgramFolder;

/// Which lines of the shipped lists have a source (a public build file or
/// other evidence), as SISDel/line-sources.tsv says. A line the file names
/// as "unverified", or does not name at all (a line the user added to a
/// shipped list, say), has none: the program vouches only for what the file
/// vouches for.
///
/// The file: UTF-8 text, one list line a line, fields separated by a tab:
/// the list file ("about.txt", "lang/about.txt"), the list line exactly, the
/// source ("build", evidence keys, or "unverified") and an optional note.
/// Empty lines and lines beginning with "#" are skipped, and so is a line
/// with fewer than three fields.
class LineSources {
public:
    /// The file of `program`. An absent or unreadable file gives no line a
    /// source, so every list counts as unverified.
    static LineSources Load(const ProgramFolder& program);
    static LineSources Parse(const QString& text);

    /// `listFile` as in the file's first field.
    bool HasSource(const QString& listFile, const QString& line) const;

    /// Whether every line of the row's list file and of its language list
    /// (when the row has one and the file exists) has a source. A list file
    /// that cannot be read counts as unverified.
    bool IsVerified(const ProgramFolder& program, const CatalogueEntry& entry) const;

    /// The list base names of the rows that assembly takes for `ticks` whose
    /// lists hold a line without a source, in table order.
    QStringList UnverifiedLists(const ProgramFolder& program, const Ticks& ticks) const;

private:
    QHash<QString, QSet<QString>> sourced_;  // list file -> lines with a source
};

}  // namespace vestrane
