// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/Session.h"

#include "engine/Catalogue.h"
#include "engine/Detection.h"
#include "gui/FolderChooser.h"
#include "gui/Texts.h"
#include "platform/Error.h"
#include "platform/FileSystem.h"
#include "platform/FirmwareLookup.h"
#include "platform/RunFolder.h"

namespace vestrane {

// When `disk` is null the session makes and owns a RealFileSystem. m_ownDisk is declared before
// m_disk, so it already holds that object when m_disk takes its pointer; swapping the two
// declarations would leave m_disk null. An empty `executables` falls back to the program path.
Session::Session(const ProgramFolder& program, const QString& executables, FileSystem* disk)
    : m_program(program),
      m_ownDisk(disk == nullptr ? std::make_unique<RealFileSystem>() : nullptr),
      m_disk(disk == nullptr ? m_ownDisk.get() : disk),
      m_executables(executables.isEmpty() ? program.ProgramPath() : executables),
      m_runner(nullptr) {}

Session::~Session() = default;

// Runs first in every setter that would change something, so the state a running command started
// from cannot move under it; the message is in the current language.
void Session::requireIdle() const {
    if (m_runner.Running()) throw Error(Tr(key::anotherCommand));
}

void Session::setFirmwareFolder(const QString& folder) {
    // The no-change return comes before requireIdle, so setting the folder already held never
    // throws, even while a command runs.
    if (folder == m_firmwareFolder) return;
    requireIdle();
    m_firmwareFolder = folder;
    Q_EMIT firmwareChanged(folder);
}

void Session::setTicked(const QString& base, bool ticked) {
    // Ticking a base that is already ticked, or unticking one that is not, returns here without
    // throwing or emitting.
    if (ticked == m_ticked.contains(base)) return;
    requireIdle();
    if (ticked)
        m_ticked.insert(base);
    else
        m_ticked.remove(base);
    Q_EMIT selectionChanged();
}

void Session::setAllTicked(bool ticked) {
    // Ticking builds the full set from DetectionOrder, and unticking leaves it empty. Comparing it
    // with the held set keeps a repeated Select All silent and free of throws.
    QSet<QString> all;
    if (ticked)
        for (QStringView base : DetectionOrder()) all.insert(base.toString());
    if (all == m_ticked) return;
    requireIdle();
    m_ticked = all;
    Q_EMIT selectionChanged();
}

void Session::setTickedUserLists(const QStringList& names) {
    if (names == m_userLists) return;
    requireIdle();
    m_userLists = names;
    Q_EMIT selectionChanged();
}

void Session::setRemoveEmptyFolders(bool on) {
    if (on == m_removeEmptyFolders) return;
    requireIdle();
    m_removeEmptyFolders = on;
    Q_EMIT optionsChanged();
}

void Session::setCreateLanguagePack(bool on) {
    if (on == m_createLanguagePack) return;
    requireIdle();
    m_createLanguagePack = on;
    Q_EMIT optionsChanged();
}

Selection Session::selection() const {
    Selection selection;
    // Every base in DetectionOrder gets an explicit value, false when unticked, so the engine
    // never meets a base that is missing from the ticks.
    for (QStringView base : DetectionOrder()) selection.ticks.Set(base, isTicked(base.toString()));
    selection.userLists = m_userLists;
    return selection;
}

QStringList Session::detectApplications() {
    // The folder is copied into a local before the run, so the work captured by reference reads
    // the value fixed when the command started.
    const QString firmware = m_firmwareFolder;
    RequireFirmwareNameOnOneLine(firmware);
    const ProgramFolder& program = m_program;
    FileSystem& fs = disk();
    // Stop::NotAllowed gives detection no stop step. Each run builds a fresh FirmwareLookup over
    // the session's disk inside the work.
    const DetectionResult result =
        m_runner.Run(Tr(key::detecting), EngineRunner::Stop::NotAllowed, [&](const Work& work) {
            FirmwareLookup lookup(fs);
            return CheckApps(program, firmware, lookup, work);
        });
    // Only probed bases change; any other tick is kept. For example, with probed {A: present, B:
    // absent}, A is inserted, B removed and an unprobed C stays as it was. This runs before the
    // error check, so a failed detection still keeps the ticks it reached.
    QSet<QString> ticked = m_ticked;
    for (const auto& [base, present] : result.probed) {
        if (present)
            ticked.insert(base);
        else
            ticked.remove(base);
    }
    if (ticked != m_ticked) {
        m_ticked = ticked;
        Q_EMIT selectionChanged();
    }
    // detectionFailed is emitted after the ticks are applied and before the throw, so listeners
    // see both.
    if (!result.end.error.isEmpty()) {
        Q_EMIT detectionFailed();
        throw Error(result.end.error);
    }
    Q_EMIT applicationsDetected(result.PresentApplications());
    return result.unreadable;
}

void Session::appendToDeletionList(std::vector<ListEntry> entries) {
    // An empty batch returns before requireIdle, so it neither throws nor emits.
    if (entries.empty()) return;
    requireIdle();
    m_deletionList.append(std::move(entries));
    Q_EMIT deletionListChanged();
}

void Session::clearDeletionList() {
    // Unlike the setters, clearing has no no-change check: it throws while a command runs and
    // emits even when the list is already empty.
    requireIdle();
    m_deletionList.clear();
    Q_EMIT deletionListChanged();
}

QString Session::chooseFolder(QWidget* parent) const { return FolderChooser::Choose(parent, folderChooserTitle); }

QString Session::unreadableMessage(const QStringList& unreadable) const {
    // For 7 places the message is the held text, " 7", then the first 5 places on their own lines,
    // then a "..." line. With 5 or fewer places no "..." is added.
    constexpr int kShown = 5;
    QString message = texts.notRead + u' ' + QString::number(unreadable.size());
    for (qsizetype i = 0; i < unreadable.size() && i < kShown; ++i) message += u'\n' + unreadable.at(i);
    if (unreadable.size() > kShown) message += QStringLiteral("\n...");
    return message;
}

}  // namespace vestrane
