// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/Cli.h"

#include "cli/Commands.h"

#include "platform/Error.h"
#include "platform/RunFolder.h"
#include "platform/VersionText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

#include <signal.h>
#include <sys/stat.h>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <exception>
#include <vector>

namespace vestrane {

namespace cli {

// Makes a single pass over the arguments. Only arguments starting with "--" are options, so "-x"
// is a positional. A value option takes the next argument whatever it looks like. For example,
// ["FW", "--apps", "all", "--", "--odd"] gives the positionals FW and --odd, with all as the value
// of --apps.
ParsedArgs ParseArgs(const QStringList& arguments, const QSet<QString>& valueOptions,
                     const QSet<QString>& flagOptions) {
    ParsedArgs parsed;
    bool optionsEnded = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        // After "--" every argument is a positional: a folder may begin with a dash.
        if (!optionsEnded && argument == QStringLiteral("--")) {
            optionsEnded = true;
            continue;
        }
        if (!optionsEnded && argument.startsWith(QStringLiteral("--"))) {
            if (valueOptions.contains(argument)) {
                // A value option given as the last argument has nothing to take and is a usage
                // error.
                if (i + 1 >= arguments.size()) throw UsageError{argument + QStringLiteral(" needs a value")};
                parsed.values.insert(argument, arguments.at(++i));
            } else if (flagOptions.contains(argument)) {
                parsed.flags.insert(argument);
            } else {
                throw UsageError{QStringLiteral("unknown option ") + argument};
            }
        } else {
            parsed.positional.append(argument);
        }
    }
    return parsed;
}

// The count covers every unreadable path, but only the first `shown` are named. For example, with
// five paths and shown = 3: "could not read 5 in the firmware: a; b; c; ...".
QString UnreadableMessage(const QStringList& unreadable, int shown) {
    QString message = QStringLiteral("could not read %1 in the firmware: ").arg(unreadable.size());
    message += unreadable.mid(0, shown).join(QStringLiteral("; "));
    if (unreadable.size() > shown) message += QStringLiteral("; ...");
    return message;
}

QString FirmwareArgument(const QString& text) {
    if (text.isEmpty()) throw UsageError{QStringLiteral("FIRMWARE must not be empty")};
    // Resolved against the current folder and cleaned of "." and "..", so equal folders compare
    // equal as text.
    return QDir::cleanPath(QFileInfo(text).absoluteFilePath());
}

namespace {

// A lone surrogate (from a UTF-16 list file, say) would be written as an
// escape that strict readers refuse; it becomes U+FFFD, as a decoder does.
QString WithoutLoneSurrogates(QString text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            ++i;
        } else if (c.isSurrogate()) {
            text[i] = QChar(QChar::ReplacementCharacter);
        }
    }
    return text;
}

// Recurses through arrays and objects, cleaning keys as well as values. Numbers, booleans and null
// come back unchanged.
QJsonValue WithoutLoneSurrogates(const QJsonValue& value) {
    if (value.isString()) return WithoutLoneSurrogates(value.toString());
    if (value.isArray()) {
        QJsonArray array;
        for (const QJsonValue& item : value.toArray()) array.append(WithoutLoneSurrogates(item));
        return array;
    }
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        QJsonObject clean;
        for (auto it = object.begin(); it != object.end(); ++it)
            clean.insert(WithoutLoneSurrogates(it.key()), WithoutLoneSurrogates(it.value()));
        return clean;
    }
    return value;
}

}  // namespace

void PrintJson(const CommandContext& context, const QJsonObject& document) {
    const QJsonObject clean = WithoutLoneSurrogates(QJsonValue(document)).toObject();
    // Writes one indented document to standard output, decoded from UTF-8 into the stream's text.
    context.out << QString::fromUtf8(QJsonDocument(clean).toJson(QJsonDocument::Indented));
}

// Checks the text with RequireUsableFirmware before the folder is even looked at. Then it uses
// stat rather than a plain existence test, so that errno can tell a missing name from other
// failures such as a denied permission. stat follows symbolic links, so a link to a folder passes.
QString ExistingFirmware(const ProgramFolder& program, const QString& text) {
    const QString firmware = FirmwareArgument(text);
    RequireUsableFirmware(program, firmware);
    const QString shown = QDir::toNativeSeparators(firmware);
    struct stat info {};
    if (::stat(QFile::encodeName(firmware).constData(), &info) != 0) {
        // Only a name that is not there is missing.
        const int error = errno;
        if (error == ENOENT) throw Error(shown + QStringLiteral(": no such folder"));
        // The shown name is cut to 200 characters, since a name that long would swamp the one-line
        // message.
        if (error == ENAMETOOLONG) throw Error(shown.left(200) + QStringLiteral("...: name too long"));
        throw Error(shown + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(error)));
    }
    if (!S_ISDIR(info.st_mode)) throw Error(shown + QStringLiteral(": not a folder"));
    return firmware;
}

}  // namespace cli

namespace {

using namespace cli;

// Describes one command: the name matched against the command word, the function that runs it, its
// help text, and whether --json is stripped for it.
struct CommandSpec {
    QString name;
    int (*run)(CommandContext&, const QStringList&);
    const char16_t* usage;  // synopsis and a line of help, indented
    bool json = true;       // takes --json
};

const std::vector<CommandSpec>& Commands() {
    // Built once on first use. Its order is the order of the help text and of the name lookup.
    static const std::vector<CommandSpec> commands{
        {QStringLiteral("detect"), Detect,
         u"  detect FIRMWARE [--json]\n"
         u"      print the list base name of every catalogue application present in\n"
         u"      FIRMWARE, in detection order\n"},
        {QStringLiteral("list"), List,
         u"  list FIRMWARE --apps SPEC [--user-lists NAMES] [--target estimate|delete|stage] [--json]\n"
         u"      print the assembled list, one entry a line (default target: delete)\n"},
        {QStringLiteral("calc"), Calc,
         u"  calc FIRMWARE --apps SPEC [--user-lists NAMES] [--json]\n"
         u"      print how many megabytes and files removing the applications frees\n"},
        {QStringLiteral("sizes"), Sizes,
         u"  sizes FIRMWARE [--apps SPEC] [--user-lists NAMES] [--json]\n"
         u"      print what removing each application alone frees, largest first, and\n"
         u"      which files it shares with the others (default SPEC: detected)\n"},
        {QStringLiteral("delete"), Delete,
         u"  delete FIRMWARE --apps SPEC [--user-lists NAMES] [--remove-empty-folders] [--dry-run]\n"
         u"         [--allow-broken-packages] [--json]\n"
         u"      remove the applications' files and print each removed path; with\n"
         u"      --dry-run print what would go and change nothing; the questions the\n"
         u"      window asks before adding the settings wizard, the browser or the\n"
         u"      application update are answered yes; refuses to leave a package of\n"
         u"      the firmware (its stub in \\system\\install) with part of its files,\n"
         u"      or an application with its registration file but not its executable\n"
         u"      or the other way, unless --allow-broken-packages is given\n"},
        {QStringLiteral("backup"), BackupCommand,
         u"  backup FIRMWARE --apps SPEC [--user-lists NAMES] [--json]\n"
         u"      archive each application's files into back/NAME.rsis; print each archive\n"},
        {QStringLiteral("restore"), RestoreCommand,
         u"  restore FIRMWARE --apps SPEC [--user-lists NAMES] [--json]\n"
         u"      put each application's files back from back/NAME.rsis; print each archive;\n"
         u"      a missing FIRMWARE folder is created (and said so)\n"},
        {QStringLiteral("verify"), Verify,
         u"  verify FIRMWARE --apps SPEC [--user-lists NAMES] [--json]\n"
         u"      read each application's archive back and compare it with the firmware\n"
         u"      as it is now: \"up to date\", \"differs: N files\", \"missing\" or \"damaged\";\n"
         u"      status 1 unless every archive is up to date\n"},
        {QStringLiteral("create-list"), CreateList,
         u"  create-list NAME FOLDER [--no-language-pack]\n"
         u"      scan FOLDER into the user list NAME in MyApp and its language list in\n"
         u"      MyApp/lang (not with --no-language-pack); print each file and its lines\n",
         false},
        {QStringLiteral("packages"), Packages,
         u"  packages FIRMWARE [--files NAME|UID|STUB | --as-list LISTNAME NAME|UID|STUB | --compare] [--json]\n"
         u"      read the package stubs in FIRMWARE's \\system\\install and print each\n"
         u"      package's UID, name, version, vendor, the files it names, how many are\n"
         u"      present and the megabytes they take; stubs that cannot be read follow\n"
         u"      on stderr (status 1). --files prints one package's files, one a line;\n"
         u"      --as-list saves them as the user list LISTNAME (and its language list);\n"
         u"      --compare names the catalogue applications and user lists sharing\n"
         u"      files with each package: how many they cover, what they lack, and\n"
         u"      their lines the package does not own. NAME is the package's English\n"
         u"      name (any case), UID its hex UID such as 0x2002FFAC\n"},
        {QStringLiteral("apps"), Apps,
         u"  apps FIRMWARE [--files UID|NAME | --as-list LISTNAME UID|NAME] [--json]\n"
         u"      read the registration files in FIRMWARE's \\private\\10003a3f folders and\n"
         u"      print each registered application's UID, caption, executable, whether\n"
         u"      the executable is present, and the catalogue lists, user lists and\n"
         u"      package stubs that name its executable or registration (\"none\");\n"
         u"      files that cannot be read follow on stderr (status 1). --files prints\n"
         u"      its files as list lines; --as-list saves them as the user list\n"
         u"      LISTNAME (and its language list). NAME is the caption or the\n"
         u"      executable's name (any case), UID its hex UID such as 0x2000A14C\n"},
        {QStringLiteral("user-lists"), UserLists,
         u"  user-lists [--json]\n"
         u"      print the names of the user lists in MyApp, in order\n"},
    };
    return commands;
}

// Appended to both the full usage and each command's own usage.
const QString kNotes = QStringLiteral(
    "\nSPEC: list base names separated by commas (any case), \"all\", or \"detected\"\n"
    "(the applications present in FIRMWARE). NAMES: user list names from MyApp,\n"
    "separated by commas. --json prints one JSON document with the same facts\n"
    "instead of the text.\n");

QString Usage() {
    QString usage = QStringLiteral(
        "usage: vestrane-cli [--home DIR] COMMAND ARGS...\n"
        "       vestrane-cli --version\n"
        "       vestrane-cli [COMMAND] --help\n\ncommands:\n");
    for (const CommandSpec& command : Commands()) usage += QString::fromUtf16(command.usage);
    usage += kNotes;
    usage += QStringLiteral(
        "\noptions:\n"
        "  --home DIR  take the data folders (SISDel, MyApp, back...) from DIR instead\n"
        "              of the executable's folder\n"
        "  --version   print the version and the license\n"
        "  --help      print this text, or with a command that command's\n"
        "\nexit status: 0 done, 1 failed (one line on stderr), 2 usage error,\n"
        "130 stopped by Ctrl+C\n"
        "\nbackup, restore, create-list, packages --as-list and apps --as-list wait up to five seconds\n"
        "for another command working in the same program folder, then give up.\n");
    return usage;
}

QString CommandUsage(const CommandSpec& command) {
    // The synopsis begins with two spaces, and dropping the first leaves one after "[--home DIR]".
    // For example, the output starts "usage: vestrane-cli [--home DIR] detect FIRMWARE [--json]".
    return QStringLiteral("usage: vestrane-cli [--home DIR]") + QString::fromUtf16(command.usage).mid(1) + kNotes;
}

}  // namespace

namespace {

// Written only by the signal handler and read by commands through the reference
// InstallInterruptHandler returns.
std::atomic<bool> gInterrupted{false};
// A signal handler may only touch lock-free atomics, so a platform without them fails to build.
static_assert(std::atomic<bool>::is_always_lock_free, "the interrupt flag is set from a signal handler");

// Relaxed order is enough, because the flag guards no other data.
extern "C" void OnInterrupt(int) { gInterrupted.store(true, std::memory_order_relaxed); }

}  // namespace

// The first Ctrl+C only sets the flag, so a command can stop between steps and clean up. With
// SA_RESETHAND, the handler is removed on that first delivery.
const std::atomic<bool>& InstallInterruptHandler() {
#ifdef SA_RESETHAND
    // Reset to the default on delivery: the second Ctrl+C is not asked twice.
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    action.sa_flags = static_cast<int>(SA_RESETHAND);
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
#else
    std::signal(SIGINT, OnInterrupt);
#endif
    return gInterrupted;
}

int RunCli(const QStringList& arguments, QTextStream& out, QTextStream& err, const ProgramFolder& program,
           const CliTerminal& terminal) {
    ProgressLine progress(err, terminal.progress, terminal.columns);
    QStringList rest = arguments;
    ProgramFolder home = program;
    try {
        // Leading "--" words are global options until the first other word, which is the command.
        // --home may repeat, and the last one wins. --help and --version end the run at once,
        // whatever follows.
        while (!rest.isEmpty() && rest.first().startsWith(QStringLiteral("--"))) {
            const QString option = rest.takeFirst();
            if (option == QStringLiteral("--help")) {
                out << Usage();
                return kExitOk;
            }
            if (option == QStringLiteral("--version")) {
                out << QStringLiteral("vestrane-cli " VESTRANE_VERSION "\n") << kLicenseNotice;
                return kExitOk;
            }
            if (option != QStringLiteral("--home")) throw UsageError{QStringLiteral("unknown option ") + option};
            if (rest.isEmpty()) throw UsageError{QStringLiteral("--home needs a folder")};
            const QString folder = rest.takeFirst();
            // An empty text would make the current folder (or "/") the home.
            if (folder.isEmpty()) throw UsageError{QStringLiteral("--home must not be empty")};
            // Only the data folders move. The executable's folder stays in "program" and is passed
            // to the command separately.
            home = ProgramFolder(folder);
        }
        if (rest.isEmpty()) throw UsageError{QStringLiteral("no command given")};
        const QString name = rest.takeFirst();
        const auto& commands = Commands();
        const auto command = std::find_if(commands.begin(), commands.end(),
                                          [&name](const CommandSpec& spec) { return spec.name == name; });
        if (command == commands.end()) throw UsageError{QStringLiteral("unknown command ") + name};
        // What follows "--" is never an option, whatever it looks like.
        const qsizetype optionsEnd =
            rest.contains(QStringLiteral("--")) ? rest.indexOf(QStringLiteral("--")) : rest.size();
        if (rest.first(optionsEnd).contains(QStringLiteral("--help"))) {
            out << CommandUsage(*command);
            return kExitOk;
        }
        CommandContext context{out, err, home, program, progress, terminal.interrupt};
        if (command->json) {
            // Walks backwards so that each removal leaves the unvisited indices in place, and
            // every "--json" before "--" is removed. For a command that takes no --json, the word
            // stays and its own parsing rejects it as an unknown option.
            for (qsizetype i = optionsEnd - 1; i >= 0; --i) {
                if (rest.at(i) != QStringLiteral("--json")) continue;
                rest.removeAt(i);
                context.json = true;
            }
        }
        return command->run(context, rest);
    } catch (const Cancelled&) {
        progress.Clear();
        out.flush();
        err << QStringLiteral("vestrane-cli: cancelled\n");
        return kExitCancelled;
    } catch (const UsageError& error) {
        // A usage error is followed by the full usage text and the usage status.
        out.flush();
        err << QStringLiteral("vestrane-cli: ") << error.message << u'\n' << Usage();
        return kExitUsage;
    } catch (const Error& error) {
        progress.Clear();
        out.flush();
        err << QStringLiteral("vestrane-cli: ") << error.Message() << u'\n';
        return kExitFailure;
    } catch (const std::exception& error) {
        // Anything else (out of memory, a library's own error) still ends
        // as one line and a failure status, never as an abort.
        progress.Clear();
        out.flush();
        err << QStringLiteral("vestrane-cli: ") << QString::fromLocal8Bit(error.what()) << u'\n';
        return kExitFailure;
    }
}

}  // namespace vestrane
