// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/PackagesDialog.h"

#include "engine/Removal.h"
#include "engine/UserLists.h"
#include "gui/EngineRunner.h"
#include "gui/Guard.h"
#include "gui/Messages.h"
#include "gui/Texts.h"
#include "platform/Error.h"
#include "platform/FileSystem.h"
#include "platform/FirmwareLookup.h"
#include "platform/IniFile.h"
#include "platform/NameCase.h"
#include "platform/RunFolder.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace vestrane {

PackageTexts PackageTexts::read(const Texts& texts) {
    // The braced list fills PackageTexts by position, so this order must match the order of its
    // fields.
    return {texts.text(key::fromPackage),     texts.text(key::packagesCaption), texts.text(key::packageName),
            texts.text(key::packageUid),      texts.text(key::packageFiles),    texts.text(key::packagePresent),
            texts.text(key::packageSize),     texts.text(key::packageListName), texts.text(key::packageSave),
            texts.text(key::packageClose),    texts.text(key::packagesReading), texts.text(key::packagesNone),
            texts.text(key::packagesNotRead), texts.text(key::packagesSaved),   texts.text(key::stubNotAPackage),
            texts.text(key::stubDamagedAt),   texts.text(key::stubOldFormat),   texts.text(key::stubLeadsOut),
            texts.text(key::notInAName),      texts.text(key::packagesLeftOut), texts.text(key::stubBackslashName)};
}

PackageTexts PackageTexts::read(const IniFile& file) { return read(Texts(file)); }

// The model is reset around the swap, so the view drops its rows and selection before the old
// packages are freed.
void PackagesModel::setPackages(std::vector<FirmwarePackage> packages) {
    beginResetModel();
    m_packages = std::move(packages);
    endResetModel();
}

// Only the header texts depend on these texts, so headerDataChanged is enough and no reset is
// needed.
void PackagesModel::setTexts(const PackageTexts& texts) {
    m_texts = texts;
    Q_EMIT headerDataChanged(Qt::Horizontal, 0, ColumnCount - 1);
}

// The table is flat: an index under a row has no children.
int PackagesModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_packages.size());
}

int PackagesModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant PackagesModel::data(const QModelIndex& index, int role) const {
    // This rejects indexes that lie past the current rows.
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const FirmwarePackage& shown = package(index.row());
    // FilesColumn and every column numbered after it are right-aligned; the others keep the view's
    // default alignment.
    if (role == Qt::TextAlignmentRole)
        return index.column() >= FilesColumn ? QVariant(Qt::AlignRight | Qt::AlignVCenter) : QVariant();
    // Every cell of a row has the package's stub path as its tooltip, with native separators.
    if (role == Qt::ToolTipRole) return QDir::toNativeSeparators(shown.stub);
    // The accessible text is the same as the shown text, so a screen reader reads each cell as it
    // appears.
    if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole) return {};
    switch (index.column()) {
        case NameColumn: return shown.package.EnglishName();
        case UidColumn: return shown.package.UidText();
        case FilesColumn: return QString::number(shown.files);
        case PresentColumn: return QString::number(shown.present);
        case SizeColumn: return FormatMegabytes(shown.bytes, QLocale().decimalPoint());
        default: return {};
    }
}

QVariant PackagesModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Only horizontal display headers come from the texts; every other header request falls back
    // to the base class.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
        case NameColumn: return m_texts.name;
        case UidColumn: return m_texts.uid;
        case FilesColumn: return m_texts.files;
        case PresentColumn: return m_texts.present;
        case SizeColumn: return m_texts.size;
        default: return {};
    }
}

// The constructor only builds and wires the controls. Nothing is read until load runs, and the
// closing calls make Save and the name field match the selection, which is empty at first.
PackagesDialog::PackagesDialog(EngineRunner& runner, const ProgramFolder& program, const QString& firmware,
                               const PackageTexts& texts, const HeldTexts& held, QWidget* parent)
    : QDialog(parent), m_runner(runner), m_program(program), m_firmware(firmware), m_texts(texts), m_held(held) {
    setObjectName(QStringLiteral("packagesDialog"));
    m_model = new PackagesModel(this);
    m_folderLabel = new QLabel(this);
    m_folderLabel->setTextFormat(Qt::PlainText);  // it names a folder
    m_folderLabel->setWordWrap(true);
    m_folderLabel->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    packagesView = new QTableView(this);
    packagesView->setObjectName(QStringLiteral("packagesView"));
    packagesView->setModel(m_model);
    packagesView->setSelectionBehavior(QAbstractItemView::SelectRows);
    packagesView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    packagesView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    packagesView->setTabKeyNavigation(false);  // Tab leaves the table for the name and the buttons
    packagesView->verticalHeader()->hide();
    packagesView->horizontalHeader()->setStretchLastSection(false);
    packagesView->horizontalHeader()->setSectionResizeMode(PackagesModel::NameColumn, QHeaderView::Stretch);
    m_listNameLabel = new QLabel(this);
    m_listNameLabel->setTextFormat(Qt::PlainText);
    listNameEdit = new QLineEdit(this);
    listNameEdit->setObjectName(QStringLiteral("listNameEdit"));
    m_listNameLabel->setBuddy(listNameEdit);
    saveButton = new QPushButton(this);
    saveButton->setObjectName(QStringLiteral("saveButton"));
    // Save stays disabled until at least one row is selected, and selectionChanged keeps it in
    // step after that.
    saveButton->setEnabled(false);
    m_buttons = new QDialogButtonBox(this);
    // Save has ActionRole, so clicking it does not close the dialog; only Close, through rejected,
    // does.
    m_buttons->addButton(saveButton, QDialogButtonBox::ActionRole);
    m_buttons->addButton(QDialogButtonBox::Close);

    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(m_listNameLabel);
    nameRow->addWidget(listNameEdit, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_folderLabel);
    layout->addWidget(packagesView, 1);
    layout->addLayout(nameRow);
    layout->addWidget(m_buttons);

    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // saveChosen runs inside Guarded, so an Error it throws, such as another command running, is
    // reported over this dialog instead of leaving the slot.
    connect(saveButton, &QPushButton::clicked, this, [this] { Guarded(this, [this] { saveChosen(); }); });
    // The view's selection model exists only after setModel has run, so this connection must come
    // after that call.
    connect(packagesView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { selectionChanged(); });
    applyTexts();
    selectionChanged();
    resize(620, 420);
}

void PackagesDialog::applyTexts() {
    setWindowTitle(m_texts.caption);
    m_model->setTexts(m_texts);
    // Without a caption of its own a table is announced by its role alone.
    packagesView->setAccessibleName(m_texts.caption);
    m_listNameLabel->setText(m_texts.listName);
    // The accessible name is the label text with every colon removed.
    listNameEdit->setAccessibleName(QString(m_texts.listName).remove(u':'));
    saveButton->setText(m_texts.save);
    m_buttons->button(QDialogButtonBox::Close)->setText(m_texts.close);
}

// With no firmware folder, load shows the refusal and returns false. Otherwise it reads in the
// background with stopping allowed. A stop returns false, and any other incomplete read throws its
// error.
bool PackagesDialog::load() {
    if (m_firmware.isEmpty()) {
        Messages::Error(parentWidget(), m_held.doNotEnterThePath);
        return false;
    }
    // The worker gets its own copy of the folder and its own RealFileSystem, since it reads away
    // from the dialog's members.
    const QString firmware = m_firmware;
    FirmwarePackages read = m_runner.Run(m_texts.reading, EngineRunner::Stop::Allowed, [firmware](const Work& work) {
        RealFileSystem fs;
        FirmwareLookup lookup(fs);
        return ReadFirmwarePackages(lookup, firmware, work);
    });
    if (read.end.cancelled) return false;
    if (!read.end.Completed()) throw Error(read.end.error);

    // The label shows the "none" text or the folder that was read. If anything could not be read,
    // the notRead heading follows, then one line per problem (stub and reason), then the
    // unreadable places. For example, one damaged stub and one unreadable path add two lines.
    QString status = read.packages.empty() ? m_texts.none : QDir::toNativeSeparators(read.folder);
    QStringList problems;
    for (const PackageProblem& problem : read.problems)
        problems.append(QDir::toNativeSeparators(problem.stub) + QStringLiteral(": ") + reasonText(problem));
    problems.append(read.unreadable);
    if (!problems.isEmpty()) status += u'\n' + m_texts.notRead + u'\n' + problems.join(u'\n');
    m_folderLabel->setText(status);
    m_model->setPackages(std::move(read.packages));
    // Selecting the first row fires selectionChanged, which enables Save and puts that package's
    // name in the field.
    if (m_model->rowCount() > 0) packagesView->selectRow(0);
    packagesView->setFocus();
    return true;
}

QString PackagesDialog::reasonText(const PackageProblem& problem) const {
    switch (problem.kind) {
        case PackageProblem::Kind::Unreadable: return problem.reason;
        case PackageProblem::Kind::LeadsOut: return m_texts.leadsOut;
        case PackageProblem::Kind::NotAPackage: return m_texts.notAPackage;
        case PackageProblem::Kind::Damaged:
            // replace puts the field at every "%1" in the translation and leaves any other percent
            // sign alone.
            return QString(m_texts.damagedAt).replace(QStringLiteral("%1"), problem.field);
        case PackageProblem::Kind::OldFormat: return m_texts.oldFormat;
        case PackageProblem::Kind::BackslashName: return m_texts.backslashName;
    }
    // This line is reached only for a kind value outside the enumerators; the problem's own reason
    // is then shown.
    return problem.reason;
}

void PackagesDialog::selectionChanged() {
    const QModelIndexList rows = packagesView->selectionModel()->selectedRows();
    saveButton->setEnabled(!rows.isEmpty());
    // One package takes the name typed; several take their own names, shown
    // in the field they cannot be typed into.
    listNameEdit->setEnabled(rows.size() == 1);
    // selectedRows follows the order of selection, so the rows are sorted first. Selecting row 3
    // and then row 1 shows row 1's name first.
    QModelIndexList sorted = rows;
    std::sort(sorted.begin(), sorted.end());
    QStringList names;
    for (const QModelIndex& row : sorted) names.append(m_model->package(row.row()).package.EnglishName());
    // With several rows the disabled field lists their names joined by ", "; with no row selected
    // it is emptied.
    listNameEdit->setText(names.join(QStringLiteral(", ")));
}

namespace {

/// `name`, or when a list of this action already has it (as the file system
/// compares names) "name (2)", "name (3)"...: two packages of one name must
/// not overwrite each other's list.
QString NameNotUsed(const QString& name, const QStringList& used) {
    // Names are compared as the file system compares them, through SameFileName.
    const auto taken = [&used](const QString& candidate) {
        return std::any_of(used.begin(), used.end(),
                           [&candidate](const QString& other) { return SameFileName(candidate, other); });
    };
    QString numbered = name;
    // The numbers start at 2 and always go on the bare name. For example, "Maps" with "Maps" and
    // "Maps (2)" already used gives "Maps (3)".
    for (int number = 2; taken(numbered); ++number) numbered = QStringLiteral("%1 (%2)").arg(name).arg(number);
    return numbered;
}

}  // namespace

void PackagesDialog::saveChosen() {
    // Nothing is saved while the runner has a command going; the thrown Error is shown by the
    // Guarded wrapper around this call.
    if (m_runner.Running()) throw Error(Tr(key::anotherCommand));
    QModelIndexList rows = packagesView->selectionModel()->selectedRows();
    // Sorting keeps names, packages and the results in table order, so one index lines up
    // names[index], packages[index] and results[index].
    std::sort(rows.begin(), rows.end());
    QStringList names;
    std::vector<const FirmwarePackage*> packages;
    for (const QModelIndex& row : rows) {
        const FirmwarePackage& package = m_model->package(row.row());
        // A single row takes the typed name. Several rows take their English names, each checked
        // only against the names chosen for the rows before it, so two packages called "X" become
        // "X" and "X (2)".
        names.append(NameNotUsed(rows.size() == 1 ? listNameEdit->text() : package.package.EnglishName(), names));
        // These pointers point into the model's packages, so the model must not be reset while the
        // run below uses them.
        packages.push_back(&package);
    }
    // Saved as Create saves: under the program folder's lock, so that another
    // program working in the folder (the command line, say) is waited for.
    const ProgramFolder program = m_program;
    const QString firmware = m_firmware;
    const std::vector<CreatedList> results =
        m_runner.Run(Tr(key::creatingTheList).arg(names.join(QStringLiteral(", "))), EngineRunner::Stop::NotAllowed,
                     [&](const Work&) {
                         // One lock covers the whole loop, so all the lists are written under a
                         // single hold of the program folder.
                         const ProgramFolderLock lock(program);
                         RealFileSystem fs;
                         FirmwareLookup lookup(fs);
                         std::vector<CreatedList> created;
                         for (size_t index = 0; index < packages.size(); ++index) {
                             const PackageListLines lines = ListLinesOf(lookup, firmware, packages[index]->package);
                             created.push_back(SaveUserList(fs, program, names[static_cast<qsizetype>(index)],
                                                            lines.lines, lines.languageLines));
                         }
                         return created;
                     });
    QStringList saved;
    QStringList failed;
    QStringList leftOut;
    // Each result is sorted into saved or failed. A result that reports no problem but did not
    // complete contributes its end error.
    for (size_t index = 0; index < results.size(); ++index) {
        const CreatedList& created = results[index];
        const QString& name = names[static_cast<qsizetype>(index)];
        if (created.problem == CreateListProblem::NoName)
            failed.append(CreateListMessage(m_held, created.problem));  // no name to put before it
        else if (created.problem == CreateListProblem::BadName)
            failed.append(name + QStringLiteral(": ") + CreateListMessage(m_held, created.problem) + u'\n' +
                          m_texts.notInAName);
        else if (created.problem != CreateListProblem::None)
            failed.append(name + QStringLiteral(": ") + CreateListMessage(m_held, created.problem));
        else if (!created.end.Completed())
            failed.append(created.end.error);
        else
            saved.append(name);
        // Skipped targets are listed only for lists that saved, so a failed list's left-out files
        // are not named.
        if (created.problem == CreateListProblem::None && created.end.Completed())
            for (const SisSkippedTarget& skipped : packages[index]->package.skipped)
                leftOut.append(name + QStringLiteral(": ") + skipped.target + QStringLiteral(": ") + skipped.reason);
    }
    // listsSaved is sent before any message box, and only when at least one list was saved.
    if (!saved.isEmpty()) Q_EMIT listsSaved(saved);
    const QString leftOutText = leftOut.isEmpty() ? QString() : u'\n' + m_texts.leftOut + u'\n' + leftOut.join(u'\n');
    // If anything failed, a single error box names what did save first, then the failures, then
    // what was left out. Otherwise an information box names the saved lists.
    if (!failed.isEmpty()) {
        QString text = failed.join(u'\n');
        if (!saved.isEmpty()) text = m_texts.saved + u' ' + saved.join(QStringLiteral(", ")) + u'\n' + text;
        Messages::Error(this, text + leftOutText);
        return;
    }
    Messages::Information(this, m_texts.saved + u' ' + saved.join(QStringLiteral(", ")) + leftOutText);
}

}  // namespace vestrane
