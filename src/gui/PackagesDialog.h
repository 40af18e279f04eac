// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "engine/HeldTexts.h"
#include "engine/Packages.h"
#include "platform/ProgramFolder.h"

#include <QAbstractTableModel>
#include <QDialog>
#include <QString>
#include <QStringList>

#include <vector>

class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

namespace vestrane {

class EngineRunner;
class IniFile;
class Texts;

/// The texts of the package window and of the button that opens it, from
/// the language file's "Packages" section; English when a key is missing.
struct PackageTexts {
    QString fromPackage;
    QString caption;
    QString name;
    QString uid;
    QString files;
    QString present;
    QString size;
    QString listName;
    QString save;
    QString close;
    QString reading;
    QString none;
    QString notRead;
    QString saved;
    QString notAPackage;
    QString damagedAt;  ///< %1: the field
    QString oldFormat;
    QString leadsOut;
    QString notInAName;
    QString leftOut;
    QString backslashName;

    static PackageTexts read(const Texts& texts);
    static PackageTexts read(const IniFile& file);
};

/// The packages of a firmware as table rows: name, UID, files, present,
/// megabytes.
class PackagesModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { NameColumn, UidColumn, FilesColumn, PresentColumn, SizeColumn, ColumnCount };

    explicit PackagesModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}

    void setPackages(std::vector<FirmwarePackage> packages);
    void setTexts(const PackageTexts& texts);
    const FirmwarePackage& package(int row) const { return m_packages.at(static_cast<size_t>(row)); }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    std::vector<FirmwarePackage> m_packages;
    PackageTexts m_texts;
};

/// "From a package...": lists the package stubs of the firmware folder and
/// saves the chosen packages as user lists in MyApp (see SaveUserList), one
/// list each: under the name typed when one package is chosen, otherwise
/// under each package's English name. A list of the same name is replaced,
/// as Create replaces it, but never one saved by the same click: a second
/// package of one name is saved as "name (2)", and so on.
class PackagesDialog : public QDialog {
    Q_OBJECT
public:
    /// `runner`: the one every command goes through: reading and saving are
    /// refused while another command runs, and none starts while reading.
    PackagesDialog(EngineRunner& runner, const ProgramFolder& program, const QString& firmware,
                   const PackageTexts& texts, const HeldTexts& held, QWidget* parent);

    /// Reads the stubs behind a progress window; false when the firmware
    /// folder is empty (after saying so) or reading was cancelled. Throws
    /// Error while another command runs.
    bool load();

    QTableView* packagesView;
    QLineEdit* listNameEdit;
    QPushButton* saveButton;

Q_SIGNALS:
    /// Lists were written; My applications shows them.
    void listsSaved(const QStringList& names);

private:
    /// Why a stub was not read, in the language file's words.
    QString reasonText(const PackageProblem& problem) const;
    void selectionChanged();
    void saveChosen();
    void applyTexts();

    EngineRunner& m_runner;
    const ProgramFolder m_program;
    QString m_firmware;
    PackageTexts m_texts;
    HeldTexts m_held;
    PackagesModel* m_model;
    QLabel* m_folderLabel;
    QLabel* m_listNameLabel;
    QDialogButtonBox* m_buttons;
};

}  // namespace vestrane
