// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "engine/SisPackage.h"
#include "engine/Work.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace vestrane {

class FirmwareLookup;
class ProgramFolder;
struct RegisteredApp;

/// The folder of a firmware that holds its package stubs.
inline constexpr QStringView kInstallFolderLine = u"\\system\\install";

/// A file of the firmware that a package names.
struct PresentFile {
    QString line;  ///< as the package names it; for a pattern, its folder and the file's name
    QString path;  ///< where it lies
};

/// A package stub of a firmware and what its files take there.
struct FirmwarePackage {
    QString stub;        ///< native path of the stub file
    SisPackage package;  ///< as the stub says
    qint64 files = 0;    ///< distinct targets it names (equal in any letter case count once; a pattern once)
    qint64 present = 0;  ///< the files the firmware holds of those, with every file a pattern matches
    qint64 bytes = 0;    ///< what the present files take, as Calculate counts them
    std::vector<PresentFile> presentFiles;  ///< the files the firmware holds of those, in package order
};

/// A stub that was not read, and why.
struct PackageProblem {
    /// What kind of fault, for the window to say in its language's words.
    enum class Kind {
        Unreadable,     ///< the system's reason is in `reason`
        LeadsOut,       ///< a link that leads out of the firmware folder
        NotAPackage,    ///< not a package stub at all (or too large for one)
        Damaged,        ///< a stub, damaged at `field`
        OldFormat,      ///< a package from before Symbian 9
        BackslashName,  ///< its name holds a backslash, which parts a firmware path
    };

    QString stub;  ///< native path
    QString reason;
    bool oldFormat = false;  ///< a package from before Symbian 9: recognised and skipped, no failure
    Kind kind = Kind::Unreadable;
    /// For Damaged: where, "SISController/SISInfo/Names[0]".
    QString field = {};

    /// "<stub>: <reason>".
    QString Text() const { return stub + QStringLiteral(": ") + reason; }
};

struct FirmwarePackages {
    QString folder;                         ///< the stub folder as found on disk; empty when there is none
    std::vector<FirmwarePackage> packages;  ///< in the folder's listing order (SortedListing)
    std::vector<PackageProblem> problems;   ///< stubs not read, in the same order
    /// "<path>: <reason>" for each place the lookup could not look at: the
    /// present counts and sizes leave out what lies there.
    QStringList unreadable;
    WorkEnd end;  ///< the folder could not be listed, or cancelled

    /// Whether every stub was read (old-format ones aside) and everything looked at.
    bool Complete() const;
};

/// Reads every "*.sis" and "*.sisx" (any case) in the firmware's
/// \system\install (found without regard to case, as every firmware path),
/// then measures each package's files in the firmware. A stub that is
/// malformed, larger than kMaxSisBytes, of the old format, a link leading
/// out of the firmware, named with a backslash or unreadable lands in
/// `problems` with its reason; the others are read all the same. A firmware
/// without the folder has no packages and no error; a folder that is a link
/// leading out of the firmware is an error. Reports one step per stub; a cancel stops before
/// the next one.
FirmwarePackages ReadFirmwarePackages(FirmwareLookup& lookup, const QString& firmware, const Work& work = {});

/// The packages whose UID (text "0x2002FFAC", hex digits in any case),
/// English name (SisPackage::EnglishName) or stub file name
/// ("photos_stub.sis") is `key` without regard to case, in order; the one
/// package whose stub file name is `key` exactly, when there is one.
std::vector<const FirmwarePackage*> FindPackages(const std::vector<FirmwarePackage>& packages, const QString& key);

/// A package's files as a user list holds them.
struct PackageListLines {
    QStringList lines;          ///< the files; a pattern replaced by the files it names in the firmware now
    QStringList languageLines;  ///< "\resource\apps\photos" for a target "\resource\apps\photos.r*"
    QStringList patterns;       ///< the targets with "*" or "?" that were replaced by what they name
};

/// Turns a package's targets into user list lines. A target "X.r*" names
/// every file whose name begins "X.r": the resource "X.rsc" and its
/// languages "X.r01", "X.r159". It becomes the line "X.rsc" and the
/// language list's line "X", which follows the languages of whatever
/// firmware the list is used on; a registration resource ("X_reg.r*") is
/// never localised and becomes "X_reg.rsc" alone. Any other target with "*"
/// or "?" (in the name only; "*" and "?" never cross a backslash, letters
/// match in any case) is replaced by the files of `firmware` it matches now,
/// none when nothing matches.
PackageListLines ListLinesOf(FirmwareLookup& lookup, const QString& firmware, const SisPackage& package);

/// How the lines of one catalogue application or user list meet the files
/// of one package.
struct ListOverlap {
    QString list;           ///< catalogue list base name, or user list name
    bool userList = false;  ///< which of the two
    qint64 packageFiles = 0;
    qint64 covered = 0;   ///< package files the list names
    QStringList lacking;  ///< package files the list does not name, in package order
    QStringList extra;    ///< list lines the package does not own, in list order
    /// Applications of the firmware, executable and registration file both
    /// present, whose list names one of the two but not the other:
    /// "Calculator (0x10005902): names \sys\bin\Calcsoft.exe, not
    /// \private\10003a3f\apps\CalcSoft_reg.rsc", in registration order.
    QStringList splitApps;
};

struct PackageComparison {
    const FirmwarePackage* package = nullptr;
    std::vector<ListOverlap> lists;  ///< catalogue rows in table order, then user lists
};

/// For each package, every catalogue application and every user list of
/// `userLists` that names at least one of its files: each list's lines as
/// assembly reads them (its language variants for the languages present in
/// the firmware), compared without regard to case; a package's pattern
/// (see ListLinesOf) is covered by any line it matches and owns every such
/// line. Packages no list meets
/// are left out. Each list's splitApps names the applications of `apps`
/// (read with ReadFirmwareApps) it would split. Throws Error naming the file
/// when a list cannot be read; with `unusable`, a user list that cannot be
/// used (a name no list may have, a file that cannot be read) is left out
/// instead and named there, "<name>: <reason>", and the others are compared.
std::vector<PackageComparison> ComparePackages(const ProgramFolder& program, FirmwareLookup& lookup,
                                               const QString& firmware, const std::vector<FirmwarePackage>& packages,
                                               const QStringList& userLists, const std::vector<RegisteredApp>& apps,
                                               QStringList* unusable = nullptr);
/// The same without applications.
std::vector<PackageComparison> ComparePackages(const ProgramFolder& program, FirmwareLookup& lookup,
                                               const QString& firmware, const std::vector<FirmwarePackage>& packages,
                                               const QStringList& userLists);

}  // namespace vestrane
