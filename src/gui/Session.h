// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "engine/Assembly.h"
#include "engine/HeldTexts.h"
#include "gui/DeletionListModel.h"
#include "gui/EngineRunner.h"
#include "platform/ProgramFolder.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>

class QWidget;

namespace vestrane {

class FileSystem;

/// What the windows share, owned in one place: the firmware folder, which
/// applications (by list base name) and which user lists are ticked, the
/// deletion list, the texts of the chosen language and the one runner every
/// command goes through. The windows are views of it: they change it through
/// here and follow its signals.
///
/// While the runner runs a command, every change throws Error with "Another
/// command is still running.": whatever way it comes (a button, a key, an
/// accessibility action behind the progress window), what the command
/// started from stays what the windows show.
class Session : public QObject {
    Q_OBJECT
public:
    /// `program`: where the data folders lie; `executables`: where
    /// vestrane-rar lies (the program folder when empty); `disk`: what every
    /// command reads and changes the folders through (the real disk when
    /// null; tests give one that fails on purpose). It must outlive the
    /// session and take calls from the runner's threads.
    explicit Session(const ProgramFolder& program, const QString& executables = QString(), FileSystem* disk = nullptr);
    ~Session() override;

    const ProgramFolder& program() const { return m_program; }
    const QString& executables() const { return m_executables; }

    /// Throws Error while a command runs: the opening of every handler that
    /// changes what the session holds or starts a command.
    void requireIdle() const;

    const QString& firmwareFolder() const { return m_firmwareFolder; }
    /// Emits firmwareChanged when the folder differs from the one held.
    void setFirmwareFolder(const QString& folder);

    /// Whether the application with list base name `base` is ticked.
    bool isTicked(const QString& base) const { return m_ticked.contains(base); }
    /// Emit selectionChanged when a tick changes; a call that changes
    /// nothing never throws.
    void setTicked(const QString& base, bool ticked);
    void setAllTicked(bool ticked);
    /// The ticked user lists, in the order My applications shows them.
    const QStringList& tickedUserLists() const { return m_userLists; }
    void setTickedUserLists(const QStringList& names);
    /// The ticks as the engine takes them.
    Selection selection() const;

    /// Detection on the firmware folder: ticks the applications present and
    /// unticks the rest, then emits applicationsDetected. Throws Error when a
    /// list file cannot be read (the applications probed before keep their
    /// new ticks) after emitting detectionFailed. Returns the places of the
    /// firmware that could not be looked at.
    QStringList detectApplications();

    /// Whether Delete also removes the folders it leaves empty, and whether
    /// Create list writes a language list too; the close stores both.
    bool removeEmptyFolders() const { return m_removeEmptyFolders; }
    bool createLanguagePack() const { return m_createLanguagePack; }
    /// Emit optionsChanged when the option changes.
    void setRemoveEmptyFolders(bool on);
    void setCreateLanguagePack(bool on);

    DeletionListModel& deletionList() { return m_deletionList; }
    const std::vector<ListEntry>& deletionEntries() const { return m_deletionList.entries(); }
    /// Append to or empty the deletion list; both emit deletionListChanged.
    void appendToDeletionList(std::vector<ListEntry> entries);
    void clearDeletionList();

    /// A command changed the files of the firmware: emits firmwareFilesChanged.
    void firmwareFilesTouched() { Q_EMIT firmwareFilesChanged(); }

    /// A user list was created: emits userListsChanged.
    void userListCreated() { Q_EMIT userListsChanged(); }

    /// The folder chooser with the held title, over `parent`; empty when cancelled.
    QString chooseFolder(QWidget* parent) const;

    /// The held text, how many places of the firmware could not be looked
    /// at, and the first few of them with their reasons.
    QString unreadableMessage(const QStringList& unreadable) const;

    EngineRunner& runner() { return m_runner; }
    FileSystem& disk() { return *m_disk; }

    /// The message texts and list state words (English until a language is
    /// chosen).
    HeldTexts texts;
    /// The folder chooser's instruction line, held for the program's life.
    QString folderChooserTitle = QStringLiteral("Specify the directory with the unpacked firmware");

Q_SIGNALS:
    void firmwareChanged(const QString& folder);
    void selectionChanged();
    void deletionListChanged();
    /// Delete or Return ran: what the lines name may have changed.
    void firmwareFilesChanged();
    void userListsChanged();
    void optionsChanged();
    /// The list base names detection found present.
    void applicationsDetected(const QStringList& present);
    void detectionFailed();

private:
    const ProgramFolder m_program;
    std::unique_ptr<FileSystem> m_ownDisk;
    FileSystem* m_disk;
    const QString m_executables;
    QString m_firmwareFolder;
    QSet<QString> m_ticked;
    QStringList m_userLists;
    bool m_removeEmptyFolders = false;
    bool m_createLanguagePack = true;
    DeletionListModel m_deletionList;
    EngineRunner m_runner;
};

}  // namespace vestrane
