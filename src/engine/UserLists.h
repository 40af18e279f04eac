// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "engine/HeldTexts.h"
#include "engine/Work.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

namespace vestrane {

class FileSystem;
class ProgramFolder;

/// Every regular file under `root`, as list lines: "\" followed by the path
/// relative to `root` with backslashes. Pre-order: the files of a folder
/// first, then each subfolder completely, both in the order of SortedListing.
/// Entries whose name begins with "." are skipped like hidden files, links are
/// neither listed nor followed, only real directories are entered, and
/// anything that is neither a file nor a directory is left out.
///
/// `root` may be relative (taken against the current directory), carry a
/// trailing separator or be the file-system root: the lines are the same as
/// for the plain absolute path. A link given as the root itself is followed.
/// The walk uses full paths and never changes the current directory.
///
/// Reports each folder as it is read, done of the folders found so far (the
/// total grows as the walk finds more); never asks to be cancelled.
///
/// A file or folder whose name holds a line break, a carriage return or a
/// backslash cannot become a list line (it would read as other lines or
/// other folders): it is left out, and its full path is appended to
/// `skipped` when given.
///
/// Throws Error "Cannot open folder <path>: <reason>" when `root` is not an
/// existing directory or any folder of the tree cannot be listed.
QStringList ScanFolderTree(FileSystem& fs, const QString& root, const Work& work = {}, QStringList* skipped = nullptr);

/// Whether a list line names a language resource: counting from the end, the
/// third-last character is "r" and the second-last an ASCII digit, or the
/// fourth-last is "r" and the third-last a digit. Case-sensitive; the last
/// character is not examined and no dot is required, so ".r01", ".r159" and
/// "timer55" match while ".R01", ".rsc" and ".r5" do not.
bool IsLanguageLine(const QString& line);

/// Moves every language resource line out of `lines`, cut before the first
/// ".r" anywhere in the line (empty when it holds none), and returns them in
/// the order found. The other lines stay in their order.
QStringList SplitLanguageLines(QStringList& lines);

/// `lines` with every line dropped that equals an earlier one without regard
/// to case; the first of equal lines stays, in its own case and place.
QStringList RemoveDuplicateLines(const QStringList& lines);

enum class ListNameProblem {
    None,
    Empty,
    /// Not usable as a file name: holds \ / : * ? " < > | or a control
    /// character, is "." or "..", or ends in a dot or a blank.
    BadName,
};

/// Checks a user list name before it becomes a file name, so that outside
/// input never chooses where the program writes.
ListNameProblem CheckListName(const QString& name);

/// Throws Error naming the name when CheckListName finds a problem: every
/// path built from a list or archive name goes through here first.
void RequireUsableListName(const QString& name);

/// Why Create refused to start. Each maps to a held text of the language
/// files, section "Create List" (see CreateListMessage).
enum class CreateListProblem {
    None,
    NoName,    ///< "Msg_No_name_for_the_list"
    NoFolder,  ///< "Msg_Do_not_enter_the_path_to_your_files"
    BadName,   ///< "Msg_Bad_name_for_the_list"
};

/// The error text Create shows for a problem, from the held texts; empty
/// for None.
QString CreateListMessage(const HeldTexts& texts, CreateListProblem problem);

/// What Create wrote. On a refusal only `problem` is set and nothing was
/// touched; on an error `end` says why and which files were written before.
struct CreatedList {
    CreateListProblem problem = CreateListProblem::None;
    QString listPath;
    QStringList listLines;
    /// Set only when the language pack was asked for.
    std::optional<QString> languagePath;
    QStringList languageLines;
    WorkEnd end;  ///< never cancelled: Create runs to its end once started
    /// Files and folders left out because their names cannot be list lines
    /// (see ScanFolderTree), as full native paths.
    QStringList skipped;
};

/// Create: checks the name (empty, then the folder text empty, then a name
/// that is no file name), scans `folder` completely, and only then makes
/// "MyApp" and "MyApp/lang" in the program folder when missing and writes the
/// user list file. With `languagePack` the language resource lines go,
/// without duplicates, into the user language list file instead; without it
/// they stay in the list with their suffixes, no language list file is
/// written and one of the same name is removed. Files of the same name are
/// replaced; each is written whole or not at all.
///
/// Progress is the scan's (see ScanFolderTree). When the folder cannot be
/// scanned (nothing is created or written then), a folder cannot be made,
/// or a file cannot be written, `end.error` names the path; `listPath` and
/// `languagePath` are set only for files written whole.
CreatedList CreateUserList(FileSystem& fs, const ProgramFolder& program, const QString& name, const QString& folder,
                           bool languagePack, const Work& work = {});

/// Saves `lines` (a package's files, say) as the user list `name`, as
/// Create saves a scanned folder with its language pack: the name checked
/// first (NoName, BadName), repeated lines dropped, the language resource
/// lines split into the user language list, MyApp and MyApp/lang made when
/// missing, each file written whole or not at all. `languageLines` join the
/// language list after the lines split off.
CreatedList SaveUserList(FileSystem& fs, const ProgramFolder& program, const QString& name, const QStringList& lines,
                         const QStringList& languageLines = {});

/// The user list names: every entry of "MyApp" whose name ends in ".txt"
/// without regard to case and is longer than that, of any type (a folder
/// named "x.txt" counts too), without its last four characters, in the order
/// of SortedListing. Empty when "MyApp" is missing; throws Error naming the
/// folder and the reason when it cannot be listed.
QStringList FindUserLists(FileSystem& fs, const ProgramFolder& program);

/// Appends to `held` each name of `found` that it does not hold yet (exact
/// comparison), so names already held keep their place (and, in the window,
/// their ticks).
void MergeUserLists(QStringList& held, const QStringList& found);

}  // namespace vestrane
