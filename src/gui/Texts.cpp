// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/Texts.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>

#include <array>

namespace vestrane {
namespace {

// The pointers that WindowTextKeys hands out for checking language files. A key of namespace key
// left out of this array is left out of that check.
constexpr std::array kWindowTextKeys{
    &key::selectAll,
    &key::removeEmptyFolders,
    &key::calculate,
    &key::restore,
    &key::backup,
    &key::myApplications,
    &key::createList,
    &key::donate,
    &key::showList,
    &key::howMuchSpace,
    &key::applicationBackup,
    &key::list,
    &key::pathToTheFirmware,
    &key::willBeFreed,
    &key::language,
    &key::willBeRemoved,
    &key::clear,
    &key::add,
    &key::remove,
    &key::browse,
    &key::listOfFilesToDelete,
    &key::notInTheFirmware,
    &key::notAFile,
    &key::outsideTheFirmware,
    &key::notLookedAt,
    &key::donationAppeal,
    &key::createListCaption,
    &key::nameTheNewList,
    &key::folderWithTheFiles,
    &key::create,
    &key::createLanguagePack,
    &key::leftOut,
    &key::notInAName,
    &key::enterThePathToTheFirmware,
    &key::promptKeys,
    &key::chooserTitle,
    &key::fromPackage,
    &key::packagesCaption,
    &key::packageName,
    &key::packageUid,
    &key::packageFiles,
    &key::packagePresent,
    &key::packageSize,
    &key::packageListName,
    &key::packageSave,
    &key::packageClose,
    &key::packagesReading,
    &key::packagesNone,
    &key::packagesNotRead,
    &key::packagesSaved,
    &key::stubNotAPackage,
    &key::stubDamagedAt,
    &key::stubOldFormat,
    &key::stubLeadsOut,
    &key::stubBackslashName,
    &key::packagesBroken,
    &key::applicationsSplit,
    &key::packagesDeleteAnyway,
    &key::packagesLeftOut,
    &key::detecting,
    &key::adding,
    &key::calculating,
    &key::deleting,
    &key::backingUp,
    &key::restoring,
    &key::collecting,
    &key::checkingPackages,
    &key::creatingTheList,
    &key::anotherCommand,
    &key::doneWritten,
    &key::doneNothingToBackUp,
    &key::doneRestored,
    &key::doneNoArchive,
    &key::doneRemoved,
    &key::stopping,
    &key::unexpectedFailure,
};

// The translator installed in the application, owned by it.
QPointer<Texts> g_current;

}  // namespace

std::span<const TextKey* const> WindowTextKeys() { return kWindowTextKeys; }

// ReadString gets the English default as its fallback, so a key the file lacks gives the default;
// with no file the default is used directly.
QString Texts::text(const TextKey& key) const {
    const QString english = key.english.toString();
    return m_file ? m_file->ReadString(key.section.toString(), key.key.toString(), english) : english;
}

// Context maps to section and source text to key; disambiguation and plural count are ignored. An
// empty answer (no file, null input or missing key) lets Qt treat the text as untranslated.
QString Texts::translate(const char* context, const char* sourceText, const char* /*disambiguation*/, int /*n*/) const {
    if (!m_file || context == nullptr || sourceText == nullptr) return {};
    return m_file->ReadString(QString::fromUtf8(context), QString::fromUtf8(sourceText), QString());
}

// g_current is a QPointer, so it reads null once the installed Texts is deleted, and Current then
// falls back to the file-less English instance.
const Texts& Texts::Current() {
    static const Texts english;
    return g_current ? *g_current : english;
}

// The old translator is removed and deleted first, so only one Texts is ever installed. Parenting
// the new one to the application ties its lifetime to the application's.
void Texts::Apply(IniFile file) {
    if (g_current) {
        QCoreApplication::removeTranslator(g_current);
        delete g_current;
    }
    auto* texts = new Texts(std::move(file));
    texts->setParent(QCoreApplication::instance());
    g_current = texts;
    QCoreApplication::installTranslator(texts);
    // The application posts the change to its windows; they all take it now,
    // each window once more directly, so that none shows a mix of two
    // languages and no late change wipes what a command shows after it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
    for (QWidget* window : QApplication::topLevelWidgets()) {
        // sendEvent is synchronous, so the event can live on the stack for this one call.
        QEvent change(QEvent::LanguageChange);
        QCoreApplication::sendEvent(window, &change);
    }
}

}  // namespace vestrane
