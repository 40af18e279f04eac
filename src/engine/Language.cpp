// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/Language.h"

#include "platform/Error.h"
#include "platform/FileSystem.h"
#include "platform/IniFile.h"
#include "platform/ProgramFolder.h"

#include <array>

namespace vestrane {
namespace {

// Section, key and member of each held text; its English default is the
// member's own.
constexpr std::array<HeldRead, 22> kHeldReads{{
    {u"Lbl", u"empty", &HeldTexts::listEmptyWord},
    {u"Lbl", u"ready", &HeldTexts::listReady},
    {u"Hint", u"Unverified list", &HeldTexts::unverifiedList},
    {u"Msg", u"Msg_Do_not_enter_the_path", &HeldTexts::doNotEnterThePath},
    {u"Msg", u"Msg_Package_not_found", &HeldTexts::packageNotFound},
    {u"Msg", u"Msg_Done", &HeldTexts::done},
    {u"Msg", u"Msg_List_empty", &HeldTexts::listEmpty},
    {u"Msg", u"Msg_delete_Set_wiz", &HeldTexts::deleteSettingsWizard},
    {u"Msg", u"Msg_delete_Nokia_Browser", &HeldTexts::deleteBrowser},
    {u"Msg", u"Msg_delete_App_upd", &HeldTexts::deleteApplicationUpdate},
    {u"Lbl", u"Will be freed", &HeldTexts::willBeFreed},
    {u"Lbl", u"Will be removed", &HeldTexts::willBeRemoved},
    {u"Msg", u"Files", &HeldTexts::files},
    {u"Msg", u"Decimal_point", &HeldTexts::decimalPoint},
    {u"Msg", u"Msg_Not_deleted", &HeldTexts::notDeleted},
    {u"Msg", u"Msg_Archiver_failed", &HeldTexts::archiverFailed},
    {u"Msg", u"Msg_Not_read", &HeldTexts::notRead},
    {u"Msg", u"Msg_Stopped", &HeldTexts::stopped},
    {u"Create List", u"Msg_No_name_for_the_list", &HeldTexts::noNameForTheList},
    {u"Create List", u"Msg_Do_not_enter_the_path_to_your_files", &HeldTexts::noPathToYourFiles},
    {u"Create List", u"Msg_The_new_list_is_ready", &HeldTexts::newListIsReady},
    {u"Create List", u"Msg_Bad_name_for_the_list", &HeldTexts::badNameForTheList},
}};

}  // namespace

// Callers get a view over the same 22 rows that ReadHeldTexts walks, in the same order, so a
// window filling its texts sees every section and key the command line would read.
std::span<const HeldRead> HeldReads() { return kHeldReads; }

QStringList FindLanguageNames(FileSystem& fs, const ProgramFolder& program) {
    QStringList names;
    const QString folder = program.File(QStringLiteral("lang"));
    std::error_code error;
    const std::vector<DirEntry> entries = SortedListing(fs, folder, error);
    // Only a failure other than a missing folder throws; a missing "lang" folder falls through to
    // the loop and gives an empty list.
    if (error && !IsMissing(error)) throw Error(QStringLiteral("Cannot open folder ") + FailureText(folder, error));
    for (const DirEntry& entry : entries) {
        // The length test keeps a file named just ".lng" from giving an empty language name; the
        // suffix test ignores case, so "Russian.LNG" gives "Russian".
        if (entry.name.size() > 4 && entry.name.endsWith(QStringLiteral(".lng"), Qt::CaseInsensitive))
            names.append(entry.name.chopped(4));
    }
    return names;
}

QString LanguageFilePath(const ProgramFolder& program, const QString& name) {
    // Rejecting "/" and NUL here means the result can never lead out of the lang folder; the empty
    // path then makes every ReadString fall back to its default.
    if (name.contains(u'/') || name.contains(QChar(u'\0'))) return QString();
    // Joined as it stands: a backslash is part of a file's name here, never
    // a way up and out of the folder (the name's letter case is then kept).
    if (name.contains(u'\\')) return program.File(QStringLiteral("lang")) + u'/' + name + QStringLiteral(".lng");
    return program.File(QStringLiteral("lang/") + name + QStringLiteral(".lng"));
}

// Each row writes through its member pointer, passing the same member of a default-built HeldTexts
// as the fallback. A key missing from the file therefore keeps the English text. A section or key
// spelt differently in a language file also keeps it.
HeldTexts ReadHeldTexts(const IniFile& file) {
    const HeldTexts defaults;
    HeldTexts held;
    for (const HeldRead& row : kHeldReads)
        held.*row.held = file.ReadString(row.section.toString(), row.key.toString(), defaults.*row.held);
    return held;
}

// A count of zero or below gives the "empty" word. The result refers into `held`, so the caller
// must keep `held` alive while it uses the word.
const QString& ListStateWord(const HeldTexts& held, qsizetype count) {
    return count > 0 ? held.listReady : held.listEmptyWord;
}

}  // namespace vestrane
