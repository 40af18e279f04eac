// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace vestrane {

/// The user's home folder: $HOME, or when it is unset or empty the home the
/// password database gives for the user running the program (as the XDG
/// rules take it); "/" only when neither names one.
QString HomeFolder();

/// The program folder: where the executables and the read-only data folders
/// (SISDel, SISDel/lang, lang) lie, and where the program keeps what it writes
/// (config.ini, MyApp, back, temp). Every path is built from here, never from
/// the process's current directory, so the program works wherever it is
/// started from.
///
/// Two layouts. Portable (the default): everything lies in the one program
/// folder. User data in the home folder: the program folder is not writable
/// (a system-wide install) or holds the file `user-data-in-home` (laid there
/// by the package); then config.ini goes to $XDG_CONFIG_HOME/vestrane and
/// MyApp, back and temp to $XDG_DATA_HOME/vestrane (under HomeFolder() when
/// unset or relative), while the lists and
/// language files are still read from the program folder.
class ProgramFolder {
public:
    /// The portable layout in `path`, made absolute against the current directory.
    explicit ProgramFolder(const QString& path);

    /// The folder of the running executable, in the layout it calls for.
    static ProgramFolder OfExecutable();

    /// The folder the running executable lies in; empty when unknown.
    static QString ExecutableFolder();

    /// The layout `programPath` calls for (see above). With user data in the
    /// home folder, the two user folders are created when missing.
    static ProgramFolder ForInstalled(const QString& programPath);

    /// Where the program keeps what it writes (MyApp, back, temp): the program
    /// folder itself in the portable layout. Absolute, without a trailing separator.
    const QString& Path() const { return data_; }

    /// Where the executables, the lists and the language files lie.
    const QString& ProgramPath() const { return program_; }

    /// Whether user data lies apart from the program folder.
    bool UserDataInHome() const { return data_ != program_; }

    /// `relative` (backslashes or slashes) in the folder it belongs to:
    /// SISDel and lang in the program folder, config.ini beside the other
    /// settings, everything else in Path(). Each component is found
    /// whatever its letter case (the exact spelling first); what does not
    /// exist yet keeps the spelling given.
    QString File(const QString& relative) const;

    QString CatalogueList(const QString& base) const;          ///< SISDel/<base>.txt
    QString CatalogueLanguageList(const QString& base) const;  ///< SISDel/lang/<base>.txt
    QString UserList(const QString& name) const;               ///< MyApp/<name>.txt
    QString UserLanguageList(const QString& name) const;       ///< MyApp/lang/<name>.txt

private:
    ProgramFolder(QString program, QString data, QString config);

    QString program_;
    QString data_;
    QString config_;  // the folder of config.ini
};

}  // namespace vestrane
