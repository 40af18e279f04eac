#pragma once

#include <QString>

namespace vestrane {

/// The program folder: where the executables and the data folders (SISDel,
/// SISDel/lang, lang, MyApp, back, temp, config.ini) lie. Every path the
/// program keeps beside itself is built from here, never from the process's
/// current directory, so the program works wherever it is started from.
class ProgramFolder {
public:
    /// `path` is taken as it is, made absolute against the current directory.
    explicit ProgramFolder(const QString& path);

    /// The folder of the running executable.
    static ProgramFolder OfExecutable();

    /// Absolute, without a trailing separator.
    const QString& Path() const { return path_; }

    /// `relative` (backslashes or slashes) inside the program folder.
    QString File(const QString& relative) const;

    QString CatalogueList(const QString& base) const;          ///< SISDel/<base>.txt
    QString CatalogueLanguageList(const QString& base) const;  ///< SISDel/lang/<base>.txt
    QString UserList(const QString& name) const;               ///< MyApp/<name>.txt
    QString UserLanguageList(const QString& name) const;       ///< MyApp/lang/<name>.txt

private:
    QString path_;
};

}  // namespace vestrane
