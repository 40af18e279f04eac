// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/Ownership.h"

#include "engine/Packages.h"
#include "platform/FileSystem.h"
#include "platform/FirmwareLookup.h"

#include <QDir>
#include <QSet>

namespace vestrane {

QString BrokenPackage::Text(int shown) const {
    QString text = QStringLiteral("%1 (%2), %3/%4: ").arg(name, uid).arg(removed.size()).arg(present);
    text += removed.mid(0, shown).join(QStringLiteral(", "));
    if (removed.size() > shown) text += QStringLiteral(", ...");
    return text;
}

QString PackageGuard::Lines(int shown) const {
    QStringList lines;
    for (const BrokenPackage& package : broken) {
        if (lines.size() == shown) {
            lines.append(QStringLiteral("..."));
            break;
        }
        lines.append(package.Text());
    }
    return lines.join(u'\n');
}

PackageGuard PackagesBrokenBy(FirmwareLookup& lookup, const std::vector<ListEntry>& deletionList, const Work& work) {
    PackageGuard guard;
    // The firmware folders in the order the list first names them: entries
    // added before the folder changed keep their own.
    QStringList folders;
    for (const ListEntry& entry : deletionList)
        if (!folders.contains(entry.firmware)) folders.append(entry.firmware);

    for (const QString& firmware : folders) {
        const FirmwarePackages read = ReadFirmwarePackages(lookup, firmware, work);
        if (!read.end.Completed()) {
            guard.end = read.end;
            return guard;
        }
        if (read.packages.empty()) continue;
        // The files the list removes, where they lie: a file named in two
        // spellings is one.
        QSet<QString> removed;
        for (const ListEntry& entry : deletionList) {
            if (entry.firmware != firmware) continue;
            const auto resolved = lookup.Resolve(entry.firmware, entry.line);
            if (resolved && !resolved->Failed() &&
                (resolved->type == EntryType::File || resolved->type == EntryType::Other))
                removed.insert(resolved->path);
        }
        for (const FirmwarePackage& package : read.packages) {
            BrokenPackage broken{package.package.EnglishName(),
                                 package.package.UidText(),
                                 QDir::toNativeSeparators(package.stub),
                                 {},
                                 0};
            QSet<QString> seen;
            for (const PresentFile& file : package.presentFiles) {
                if (seen.contains(file.path)) continue;
                seen.insert(file.path);
                ++broken.present;
                if (removed.contains(file.path)) broken.removed.append(file.line);
            }
            if (!broken.removed.isEmpty() && broken.removed.size() < broken.present)
                guard.broken.push_back(std::move(broken));
        }
    }
    return guard;
}

}  // namespace vestrane
