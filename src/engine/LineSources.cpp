// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/LineSources.h"

#include "platform/Error.h"
#include "platform/ListFile.h"
#include "platform/ProgramFolder.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace vestrane {

LineSources LineSources::Load(const ProgramFolder& program) {
    QFile file(program.File(QStringLiteral("SISDel/line-sources.tsv")));
    // A file that cannot be opened gives an empty object, so HasSource is false for every line and
    // every shipped list counts as unverified.
    if (!file.open(QIODevice::ReadOnly)) return {};
    return Parse(QString::fromUtf8(file.readAll()));
}

LineSources LineSources::Parse(const QString& text) {
    LineSources sources;
    for (const QString& line : SplitListLines(text)) {
        if (line.isEmpty() || line.startsWith(u'#')) continue;
        const QStringList fields = line.split(u'\t');
        // For example, "about.txt<TAB>\sys\bin\a.exe<TAB>build" records "\sys\bin\a.exe" under
        // "about.txt". A repeated line collapses into the set.
        if (fields.size() < 3) continue;
        const QString& source = fields.at(2);
        if (source.isEmpty() || source == QStringLiteral("unverified")) continue;
        sources.sourced_[fields.at(0)].insert(fields.at(1));
    }
    return sources;
}

bool LineSources::HasSource(const QString& listFile, const QString& line) const {
    const auto found = sourced_.constFind(listFile);
    // Both the list file name and the line must match exactly, letter case included. Neither is
    // trimmed.
    return found != sourced_.constEnd() && found->contains(line);
}

bool LineSources::IsVerified(const ProgramFolder& program, const CatalogueEntry& entry) const {
    const QString base = entry.base.toString();
    // Any Error from reading makes the list unverified. An empty list file passes, since all_of
    // over no lines is true.
    const auto allSourced = [this](const QString& listFile, const QString& path) {
        try {
            const QStringList lines = LoadListFile(path);
            return std::all_of(lines.begin(), lines.end(),
                               [&](const QString& line) { return HasSource(listFile, line); });
        } catch (const Error&) {
            return false;
        }
    };
    // The keys mirror the file's first field: "<base>.txt" for the main list and "lang/<base>.txt"
    // for the language list.
    if (!allSourced(base + QStringLiteral(".txt"), program.CatalogueList(base))) return false;
    if (!entry.hasLanguageList) return true;
    const QString languageList = program.CatalogueLanguageList(base);
    // Assembly skips a language list that is not there; so does this.
    if (!QFileInfo(languageList).isFile()) return true;
    return allSourced(QStringLiteral("lang/") + base + QStringLiteral(".txt"), languageList);
}

QStringList LineSources::UnverifiedLists(const ProgramFolder& program, const Ticks& ticks) const {
    QStringList bases;
    // IsVerified rereads the list files for each row it checks, so a list edited between calls is
    // seen as it now stands.
    for (const CatalogueEntry& entry : Catalogue()) {
        if (IsTakenForAssembly(entry, ticks) && !IsVerified(program, entry)) bases.append(entry.base.toString());
    }
    return bases;
}

}  // namespace vestrane
