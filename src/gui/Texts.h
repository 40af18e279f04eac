// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/IniFile.h"

#include <QString>
#include <QStringView>
#include <QTranslator>

#include <optional>
#include <span>
#include <utility>

namespace vestrane {

/// One text of the windows: where a language file keeps it (section and
/// key, matched without regard to case) and its English default, which lives
/// here only; the shipped English.lng is checked against these by a test.
struct TextKey {
    QStringView section;
    QStringView key;
    QStringView english;
};

/// The windows' texts, each once. The application boxes' captions are in
/// their own table (ApplicationBoxes) and the message texts in HeldTexts.
namespace key {
// Main window.
inline constexpr TextKey selectAll{u"AppCheck", u"Select All", u"Select All"};
inline constexpr TextKey removeEmptyFolders{u"AppCheck", u"Remove empty folders", u"Remove empty folders"};
inline constexpr TextKey calculate{u"Btn", u"Calculate", u"Calculate"};
inline constexpr TextKey restore{u"Btn", u"Return", u"Return"};
inline constexpr TextKey backup{u"Btn", u"Backup", u"Backup"};
/// The button and the caption of My applications.
inline constexpr TextKey myApplications{u"Btn", u"My App", u"My App"};
inline constexpr TextKey createList{u"Btn", u"Create List", u"Create List"};
/// The button and the caption of the donation window.
inline constexpr TextKey donate{u"Btn", u"Donate", u"Donate"};
inline constexpr TextKey showList{u"Btn", u"Show list", u"Show list"};
inline constexpr TextKey howMuchSpace{u"Lbl", u"How many free places?", u"How many free places?"};
inline constexpr TextKey applicationBackup{u"Lbl", u"Application Backup", u"Application Backup"};
inline constexpr TextKey list{u"Lbl", u"List", u"List"};
inline constexpr TextKey pathToTheFirmware{u"Lbl", u"Path to the firmware", u"Path to the firmware:"};
inline constexpr TextKey willBeFreed{u"Lbl", u"Will be freed", u"Will be freed:"};
inline constexpr TextKey language{u"Lbl", u"Language", u"Language"};
/// The label before Calculate; the result after it is the held text of the
/// same key, whose default has a colon.
inline constexpr TextKey willBeRemoved{u"Lbl", u"Will be removed", u"Will be removed"};
inline constexpr TextKey clear{u"Hint", u"Clear", u"Clear"};
inline constexpr TextKey add{u"Hint", u"Add", u"Add"};
inline constexpr TextKey remove{u"Hint", u"Delete", u"Delete"};
inline constexpr TextKey browse{u"Btn", u"Browse", u"Browse"};
// The other windows.
inline constexpr TextKey listOfFilesToDelete{u"Lbl", u"List of files to delete", u"List of files to delete"};
// The marks of the deletion list's lines that name no file of the firmware.
inline constexpr TextKey notInTheFirmware{u"List", u"Missing", u"not in the firmware"};
inline constexpr TextKey notAFile{u"List", u"Not a file", u"a folder, not a file: Delete leaves it"};
inline constexpr TextKey outsideTheFirmware{u"List", u"Outside", u"leads out of the firmware folder: Delete leaves it"};
/// %1: the path and the system's reason.
inline constexpr TextKey notLookedAt{u"List", u"Not looked at", u"could not be looked at: %1"};
inline constexpr TextKey donationAppeal{
    u"Donate", u"If you liked",
    u"If you liked one of my programs or activities, you can donate any amount of money on these purses:"};
inline constexpr TextKey createListCaption{u"Create List", u"Create a schedule for removing",
                                           u"Create a schedule for removing"};
inline constexpr TextKey nameTheNewList{u"Create List", u"Name the new list", u"Name the new list:"};
inline constexpr TextKey folderWithTheFiles{u"Create List", u"The path to the folder with the files",
                                            u"The path to the folder with the files:"};
inline constexpr TextKey create{u"Create List", u"Create", u"Create"};
inline constexpr TextKey createLanguagePack{u"Create List", u"Create a language pack", u"Create a language pack"};
inline constexpr TextKey leftOut{u"Create List", u"Msg_Left_out",
                                 u"Left out, as a name with a line break or a backslash cannot be a list line:"};
/// Said after the refusal of a name that cannot be a file name.
inline constexpr TextKey notInAName{u"Create List", u"Msg_Not_in_a_name",
                                    u"A list name may not hold \\ / : * ? \" < > | or a control character, "
                                    u"nor end in a dot or a blank."};
// The firmware folder prompt, read once at start-up.
inline constexpr TextKey enterThePathToTheFirmware{u"Lbl", u"Enter the path to the firmware",
                                                   u"Enter the path to the firmware"};
/// The hint of the prompt's box: no button there is the default.
inline constexpr TextKey promptKeys{u"Lbl", u"Prompt keys",
                                    u"The Enter key does not confirm the path: press OK (Tab, then Space)."};
inline constexpr TextKey chooserTitle{u"Msg", u"Specify_the_directory",
                                      u"Specify the directory with the unpacked firmware"};
// The package window and its button.
inline constexpr TextKey fromPackage{u"Packages", u"From a package", u"From a package..."};
inline constexpr TextKey packagesCaption{u"Packages", u"Caption", u"Packages of the firmware"};
inline constexpr TextKey packageName{u"Packages", u"Name", u"Name"};
inline constexpr TextKey packageUid{u"Packages", u"UID", u"UID"};
inline constexpr TextKey packageFiles{u"Packages", u"Files", u"Files"};
inline constexpr TextKey packagePresent{u"Packages", u"Present", u"Present"};
inline constexpr TextKey packageSize{u"Packages", u"Size", u"MB"};
inline constexpr TextKey packageListName{u"Packages", u"List name", u"List name:"};
inline constexpr TextKey packageSave{u"Packages", u"Save", u"Save as user lists"};
inline constexpr TextKey packageClose{u"Packages", u"Close", u"Close"};
inline constexpr TextKey packagesReading{u"Packages", u"Reading", u"Reading the package stubs"};
inline constexpr TextKey packagesNone{u"Packages", u"None",
                                      u"The firmware holds no package stubs in \\system\\install."};
inline constexpr TextKey packagesNotRead{u"Packages", u"Not read", u"Stubs that could not be read:"};
inline constexpr TextKey packagesSaved{u"Packages", u"Saved", u"Saved as user lists:"};
/// Why a stub was not read, after its path; %1 is where it is damaged.
inline constexpr TextKey stubNotAPackage{u"Packages", u"Not a package", u"not a package stub"};
inline constexpr TextKey stubDamagedAt{u"Packages", u"Damaged at", u"damaged at %1"};
inline constexpr TextKey stubOldFormat{u"Packages", u"Old format",
                                       u"a package of the format before Symbian 9, not read"};
inline constexpr TextKey stubLeadsOut{u"Packages", u"Leads out", u"a link that leads out of the firmware folder"};
inline constexpr TextKey stubBackslashName{
    u"Packages", u"Backslash name", u"its name holds a backslash, which no file name of the firmware can: not read"};
// Delete's question when it would leave a package of the firmware with part of its files.
inline constexpr TextKey packagesBroken{
    u"Packages", u"Broken",
    u"This Delete would remove part of the files of these packages of the firmware (files removed / files "
    u"present), and what stays may no longer work:"};
// ... and when it would remove an application's registration but not its executable, or the other way.
inline constexpr TextKey applicationsSplit{
    u"Packages", u"Split",
    u"This Delete would remove the registration file of these applications of the firmware but not the "
    u"executable, or the executable but not the registration file (what it removes, what it leaves):"};
inline constexpr TextKey packagesDeleteAnyway{u"Packages", u"Delete anyway", u"Delete all the same?"};
inline constexpr TextKey packagesLeftOut{u"Packages", u"Left out",
                                         u"Targets left out of the lists, as they name no file of the firmware:"};
// The progress window's titles and steps.
inline constexpr TextKey detecting{u"Progress", u"Detect", u"Looking for the applications of the firmware"};
inline constexpr TextKey adding{u"Progress", u"Add", u"Add"};
inline constexpr TextKey calculating{u"Progress", u"Calculate", u"Calculate"};
inline constexpr TextKey deleting{u"Progress", u"Delete", u"Delete"};
inline constexpr TextKey backingUp{u"Progress", u"Backup", u"Backup"};
inline constexpr TextKey restoring{u"Progress", u"Return", u"Return"};
inline constexpr TextKey collecting{u"Progress", u"Collect", u"Collecting the files of the ticked applications"};
inline constexpr TextKey checkingPackages{u"Progress", u"Packages", u"Checking the packages of the firmware"};
/// %1: the list's name.
inline constexpr TextKey creatingTheList{u"Progress", u"Create", u"Creating the list %1"};
inline constexpr TextKey anotherCommand{u"Progress", u"Busy", u"Another command is still running."};
// What the "Done!" box adds: what was written, restored or removed.
inline constexpr TextKey doneWritten{u"Msg", u"Msg_Written", u"Written into %1: %2"};
inline constexpr TextKey doneNothingToBackUp{u"Msg", u"Msg_Nothing_to_back_up",
                                             u"Nothing to back up, as none of their files is in the firmware: %1"};
inline constexpr TextKey doneRestored{u"Msg", u"Msg_Restored", u"Restored: %1"};
/// %1: the applications whose archive was not there, each already named in a box of its own.
inline constexpr TextKey doneNoArchive{u"Msg", u"Msg_No_archive", u"Not restored, as they have no archive: %1"};
inline constexpr TextKey doneRemoved{u"Msg", u"Msg_Removed", u"Removed: %1 files and folders. Stayed: %2."};
inline constexpr TextKey stopping{u"Progress", u"Stopping", u"Stopping after the current step..."};
inline constexpr TextKey unexpectedFailure{u"Msg", u"Msg_Unexpected_failure",
                                           u"An unexpected failure stopped the command."};
}  // namespace key

/// Every key above, for the check of the shipped language files.
std::span<const TextKey* const> WindowTextKeys();

/// The texts of one language file, answered by section and key; the English
/// default for what the file does not hold. As a translator it answers
/// QCoreApplication::translate(section, key) with the file's value, and
/// nothing for a key the file lacks.
class Texts : public QTranslator {
    Q_OBJECT
public:
    /// English: no file.
    Texts() = default;
    explicit Texts(IniFile file) : m_file(std::move(file)) {}

    QString text(const TextKey& key) const;

    QString translate(const char* context, const char* sourceText, const char* disambiguation = nullptr,
                      int n = -1) const override;
    bool isEmpty() const override { return false; }

    /// The texts the windows show now (English before the first Apply).
    static const Texts& Current();
    /// Makes the language file at `path` current and has every window
    /// retranslate at once (each on its QEvent::LanguageChange). A missing
    /// file gives English.
    static void Apply(IniFile file);

private:
    std::optional<IniFile> m_file;
};

/// The current text of `key`.
inline QString Tr(const TextKey& key) { return Texts::Current().text(key); }

}  // namespace vestrane
