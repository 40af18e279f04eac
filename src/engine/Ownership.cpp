// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/Ownership.h"

#include "engine/Applications.h"
#include "engine/Packages.h"
#include "platform/Error.h"
#include "platform/FileSystem.h"
#include "platform/FirmwareLookup.h"
#include "platform/PathText.h"

#include <QDir>
#include <QSet>

namespace vestrane {

QString BrokenPackage::Text(int shown) const {
    // The name is the stub's, which may hold anything: a line break or an
    // escape sequence must not reach a terminal or split the message.
    QString text = QStringLiteral("%1 (%2), %3/%4: ").arg(VisibleControls(name), uid).arg(removed.size()).arg(present);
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

QString SplitApp::Text() const {
    return QStringLiteral("%1 (%2): removes %3, leaves %4").arg(caption, uid, removed, stays);
}

QString PackageGuard::AppLines(int shown) const {
    QStringList lines;
    for (const SplitApp& app : splitApps) {
        if (lines.size() == shown) {
            lines.append(QStringLiteral("..."));
            break;
        }
        lines.append(app.Text());
    }
    return lines.join(u'\n');
}

namespace {

// Where a list line lies when it names a file (or another kind of entry
// that is not a folder) present now; empty otherwise.
QString PresentFilePath(FirmwareLookup& lookup, const QString& firmware, const QString& line) {
    const auto resolved = lookup.Resolve(firmware, line);
    if (resolved && !resolved->Failed() && (resolved->type == EntryType::File || resolved->type == EntryType::Other))
        return resolved->path;
    return {};
}

// The applications of `firmware` the removal of `removed` (paths) splits.
// Throws Error when a registration folder cannot be listed.
std::vector<SplitApp> AppsSplitBy(FirmwareLookup& lookup, const QString& firmware, const QSet<QString>& removed) {
    std::vector<SplitApp> split;
    FirmwareApps read = ReadFirmwareApps(lookup, firmware, AppDetail::RegistrationsOnly);
    for (RegisteredApp& app : read.apps) {
        const QString executable = PresentFilePath(lookup, firmware, app.ExecutableLine());
        const QString registration = PresentFilePath(lookup, firmware, app.registrationLine);
        if (executable.isEmpty() || registration.isEmpty()) continue;
        const bool registrationGoes = removed.contains(registration);
        if (registrationGoes == removed.contains(executable)) continue;
        // Only those named get their caption read: most applications are not.
        ReadAppCaption(lookup, firmware, app, read.problems);
        split.push_back({app.caption, app.registration.UidText(),
                         registrationGoes ? app.registrationLine : app.ExecutableLine(),
                         registrationGoes ? app.ExecutableLine() : app.registrationLine});
    }
    return split;
}

}  // namespace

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
        // The files the list removes, where they lie: a file named in two
        // spellings is one.
        QSet<QString> removed;
        for (const ListEntry& entry : deletionList) {
            if (entry.firmware != firmware) continue;
            const QString path = PresentFilePath(lookup, entry.firmware, entry.line);
            if (!path.isEmpty()) removed.insert(path);
        }
        if (removed.isEmpty()) continue;
        try {
            for (SplitApp& app : AppsSplitBy(lookup, firmware, removed)) guard.splitApps.push_back(std::move(app));
        } catch (const Error& error) {
            guard.end.error = error.Message();
            return guard;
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
