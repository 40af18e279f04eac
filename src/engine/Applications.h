// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "engine/Packages.h"
#include "engine/Registration.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace vestrane {

class FirmwareLookup;
class ProgramFolder;

/// The folders where a firmware keeps its registration files, as list
/// lines: the import folder, the older ROM folder, and the non-native one.
QStringList RegistrationFolderLines();

/// One application the firmware registers.
struct RegisteredApp {
    AppRegistration registration;
    QString registrationLine;  ///< "\private\10003a3f\import\apps\photos_reg.rsc", spelt as on disk
    QString localisableLine;   ///< the localisable file the caption came from; empty when none was found
    QString caption;           ///< the caption, else the short caption, else the executable's name
    QString iconLine;          ///< the icon file the localisable file names; may be empty
    bool executablePresent = false;
    QStringList lists;     ///< catalogue lists, then user lists, whose lines name its executable or registration
    QStringList packages;  ///< "0x2000A14C photos" for each stub that owns one of them

    /// The executable as a list line (AppRegistration::ExecutableLine).
    QString ExecutableLine() const { return registration.ExecutableLine(); }
};

/// A registration or localisable file that was not read, and why.
struct AppProblem {
    QString file;  ///< native path
    QString reason;

    QString Text() const { return file + QStringLiteral(": ") + reason; }
};

struct FirmwareApps {
    std::vector<RegisteredApp> apps;   ///< in folder order, each folder's files in listing order
    std::vector<AppProblem> problems;  ///< files not read, in the same order
    QStringList unreadable;            ///< places the lookup could not look at
};

/// How much ReadFirmwareApps reads of each application.
enum class AppDetail {
    Full,               ///< the registration, its caption and whether its executable is present
    RegistrationsOnly,  ///< the registration alone: the caption is the executable's name
};

/// Reads every file of the registration folders (any name, as the system
/// does; resource files of another kind are passed over), its localisable
/// file (English ".r01", else ".rsc", else the first language the firmware
/// holds) and whether its executable is present. A file over
/// kMaxResourceBytes is refused before it is read. Throws Error when a
/// folder cannot be listed.
FirmwareApps ReadFirmwareApps(FirmwareLookup& lookup, const QString& firmware, AppDetail detail = AppDetail::Full);

/// Reads the caption and icon of an application read with
/// AppDetail::RegistrationsOnly from its localisable file; a file that
/// cannot be read goes to `problems` and leaves the executable's name.
void ReadAppCaption(FirmwareLookup& lookup, const QString& firmware, RegisteredApp& app,
                    std::vector<AppProblem>& problems);

/// Fills each application's `lists` and `packages`: the catalogue lists
/// (with their language variants for the firmware's languages) and the user
/// lists whose lines name its executable or registration file, compared
/// without regard to case, and the package stubs that own either. Throws
/// Error naming the file when a list cannot be read.
void CoverApps(const ProgramFolder& program, FirmwareLookup& lookup, const QString& firmware,
               const std::vector<FirmwarePackage>& packages, const QStringList& userLists,
               std::vector<RegisteredApp>& apps);

/// The applications whose UID (text "0x2000A14C", any case) or caption or
/// executable name (any case) is `key`, in order.
std::vector<const RegisteredApp*> FindApps(const std::vector<RegisteredApp>& apps, const QString& key);

/// An application's files as list lines, each present in the firmware:
/// executable, registration file, the language-neutral localisable file
/// (".rsc"), icon file, then every file in its private folder
/// "\private\<uid>\" and in its help content "\resource\xhtml\NN\0x<UID>\";
/// and the localisable file as a language line (in `languageLines`) when the
/// firmware holds it in any language (".rNN").
struct AppListLines {
    QStringList lines;
    QStringList languageLines;
};
AppListLines AppFiles(FirmwareLookup& lookup, const QString& firmware, const RegisteredApp& app);

}  // namespace vestrane
