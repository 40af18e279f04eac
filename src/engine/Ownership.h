// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "engine/Assembly.h"
#include "engine/Work.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace vestrane {

class FirmwareLookup;

/// A package of the firmware that a Delete would leave with part of its
/// files: some of the files it owns there go, others stay, and what stays
/// may no longer work.
struct BrokenPackage {
    QString name;         ///< English name (SisPackage::EnglishName)
    QString uid;          ///< "0x101F6DE5"
    QString stub;         ///< where its stub lies
    QStringList removed;  ///< its present files the Delete removes, as its lines name them, in package order
    qint64 present = 0;   ///< its present files in all

    /// "SyncML framework (0x101F6DE5), 2/40: \sys\bin\a.dll, \resource\b.rsc":
    /// how many of its present files go, of how many, and the first `shown`
    /// of those that go ("..." after them when there are more).
    QString Text(int shown = 3) const;
};

/// An application of the firmware that a Delete would split: its
/// registration file goes and its executable stays (the phone no longer
/// shows it, its files stay), or its executable goes and its registration
/// stays (the phone shows an application that cannot start).
struct SplitApp {
    QString caption;
    QString uid;      ///< "0x10005902"
    QString removed;  ///< the line of the one that goes, registration file or executable
    QString stays;    ///< the line of the one that stays

    /// "Calculator (0x10005902): removes \sys\bin\Calcsoft.exe, leaves
    /// \private\10003a3f\apps\CalcSoft_reg.rsc".
    QString Text() const;
};

struct PackageGuard {
    std::vector<BrokenPackage> broken;  ///< folder by folder, each in its stubs' listing order
    std::vector<SplitApp> splitApps;    ///< folder by folder, each in its registrations' order
    WorkEnd end;                        ///< a stub or registration folder that could not be listed, or cancelled

    /// Nothing broken, nothing split.
    bool Clear() const { return broken.empty() && splitApps.empty(); }
    /// The packages one a line, at most `shown` of them ("..." after them
    /// when there are more).
    QString Lines(int shown = 10) const;
    /// The split applications the same way.
    QString AppLines(int shown = 10) const;
};

/// What a Delete of `deletionList` would do to the packages the firmware
/// says it holds: reads the stubs of every firmware folder the list names
/// (ReadFirmwarePackages) and names each package some of whose present
/// files the list removes while others stay. A package removed whole, or
/// left whole, is fine; a firmware without stubs has none. Stubs that cannot
/// be read are passed over, as the listing names them; a stub folder that
/// cannot be listed ends the check with an error. Then reads the
/// registration files of each folder whose list removes anything
/// (ReadFirmwareApps, registrations only) and names each application whose
/// registration file and executable are both present and of which the list
/// removes one but not the other; registrations that cannot be read are
/// passed over, as `apps` names them. Only looks: nothing is written.
/// Reports one step per stub; a cancel stops before the next one.
PackageGuard PackagesBrokenBy(FirmwareLookup& lookup, const std::vector<ListEntry>& deletionList,
                              const Work& work = {});

}  // namespace vestrane
