// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/Cli.h"
#include "cli/Commands.h"
#include "engine/UserLists.h"
#include "platform/Error.h"
#include "platform/FileSystem.h"
#include "platform/RunFolder.h"

#include <QDir>
#include <QJsonArray>

namespace vestrane::cli {

namespace {

// For example, ("/a/b.txt", 1) gives "/a/b.txt: 1 line\n", and a count of 2 gives "lines". The
// path is shown with the platform's native separators.
QString LineCount(const QString& path, qsizetype count) {
    return QStringLiteral("%1: %2 %3\n")
        .arg(QDir::toNativeSeparators(path))
        .arg(count)
        .arg(count == 1 ? QStringLiteral("line") : QStringLiteral("lines"));
}

}  // namespace

// Takes a NAME and a FOLDER. A language list is also made unless --no-language-pack is given.
int CreateList(CommandContext& context, const QStringList& arguments) {
    const QString noLanguagePack = QStringLiteral("--no-language-pack");
    const ParsedArgs parsed = ParseArgs(arguments, {}, {noLanguagePack});
    if (parsed.positional.size() != 2) throw UsageError{QStringLiteral("create-list takes a NAME and a FOLDER")};
    // The lock object lives until the function returns or throws, so it spans the whole creation
    // and report.
    const ProgramFolderLock lock(context.program);
    RealFileSystem fs;
    const CreatedList created =
        CreateUserList(fs, context.program, parsed.positional.at(0), parsed.positional.at(1),
                       !parsed.Has(noLanguagePack), context.WorkFor(QStringLiteral("create-list"), false));
    context.progress.Clear();
    // A named creation problem is checked before the end state, so its specific message wins over
    // the generic error.
    if (created.problem != CreateListProblem::None) throw Error(CreateListMessage(HeldTexts(), created.problem));
    if (!created.end.Completed()) throw Error(created.end.error);
    context.out << LineCount(created.listPath, created.listLines.size());
    // The language path is optional, and its line count is printed only when a language list was
    // made.
    if (created.languagePath) context.out << LineCount(*created.languagePath, created.languageLines.size());
    // The path is taken by value, so escaping line breaks does not alter created.skipped.
    for (QString path : created.skipped) {
        // Shown on one line whatever the name holds.
        path.replace(u'\n', QStringLiteral("\\n")).replace(u'\r', QStringLiteral("\\r"));
        context.err << QStringLiteral("vestrane-cli: left out ") << path
                    << QStringLiteral(": a name with a line break or a backslash cannot be a list line\n");
    }
    return kExitOk;
}

// Expects created.languagePath to be set, since both output forms dereference it.
void PrintSavedList(CommandContext& context, const QString& uid, const CreatedList& created, const QJsonObject& extra) {
    if (created.problem != CreateListProblem::None) throw Error(CreateListMessage(HeldTexts(), created.problem));
    if (!created.end.Completed()) throw Error(created.end.error);
    if (context.json) {
        QJsonObject document{{QStringLiteral("uid"), uid},
                             {QStringLiteral("list"), QDir::toNativeSeparators(created.listPath)},
                             {QStringLiteral("listLines"), created.listLines.size()},
                             {QStringLiteral("languageList"), QDir::toNativeSeparators(*created.languagePath)},
                             {QStringLiteral("languageLines"), created.languageLines.size()}};
        // Extra fields are inserted after the standard ones, so an extra key with a standard name
        // replaces that field.
        for (auto field = extra.begin(); field != extra.end(); ++field) document.insert(field.key(), field.value());
        PrintJson(context, document);
        return;
    }
    context.out << LineCount(created.listPath, created.listLines.size())
                << LineCount(*created.languagePath, created.languageLines.size());
}

int UserLists(CommandContext& context, const QStringList& arguments) {
    const ParsedArgs parsed = ParseArgs(arguments, {});
    if (!parsed.positional.isEmpty()) throw UsageError{QStringLiteral("user-lists takes no arguments")};
    RealFileSystem fs;
    // The names are printed one per line, or as a JSON array under "userLists".
    const QStringList names = FindUserLists(fs, context.program);
    if (context.json) {
        PrintJson(context, {{QStringLiteral("userLists"), QJsonArray::fromStringList(names)}});
        return kExitOk;
    }
    for (const QString& name : names) context.out << name << u'\n';
    return kExitOk;
}

}  // namespace vestrane::cli
