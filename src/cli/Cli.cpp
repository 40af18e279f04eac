#include "cli/Cli.h"

#include "engine/Catalogue.h"
#include "engine/Detection.h"
#include "platform/Error.h"
#include "platform/FileSystem.h"
#include "platform/FirmwareLookup.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <functional>
#include <map>

namespace vestrane {
namespace {

const char16_t kUsage[] =
    u"usage: vestrane-cli [--home DIR] COMMAND ARGS...\n"
    u"\n"
    u"commands:\n"
    u"  detect FIRMWARE    print the list base name of every catalogue application\n"
    u"                     present in FIRMWARE, in detection order\n"
    u"\n"
    u"options:\n"
    u"  --home DIR         take the data folders (SISDel, MyApp, back...) from DIR\n"
    u"                     instead of the executable's folder\n";

/// A mistake in the command line: exit status 2 with the usage text.
struct UsageError {
    QString message;
};

/// The arguments of one command: positionals, options with values, flags.
struct ParsedArgs {
    QStringList positional;
    QHash<QString, QString> values;
    QSet<QString> flags;
};

ParsedArgs ParseArgs(const QStringList& arguments, const QSet<QString>& valueOptions, const QSet<QString>& flagOptions) {
    ParsedArgs parsed;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if (argument.startsWith(QStringLiteral("--"))) {
            if (valueOptions.contains(argument)) {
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

/// The firmware folder as the program keeps it: absolute, without a
/// trailing separator.
QString FirmwareArgument(const QString& text) {
    if (text.isEmpty()) throw UsageError{QStringLiteral("FIRMWARE must not be empty")};
    return QDir::cleanPath(QFileInfo(text).absoluteFilePath());
}

struct CommandContext {
    QTextStream& out;
    QTextStream& err;
    const ProgramFolder& program;
};

int Detect(CommandContext& context, const QStringList& arguments) {
    const ParsedArgs parsed = ParseArgs(arguments, {}, {});
    if (parsed.positional.size() != 1) throw UsageError{QStringLiteral("detect takes one FIRMWARE folder")};
    RealFileSystem fs;
    FirmwareLookup lookup(fs);
    const DetectionResult result = CheckApps(context.program, FirmwareArgument(parsed.positional.first()), lookup);
    for (int box : result.PresentBoxes()) context.out << FindEntry(box)->base.toString() << u'\n';
    if (!result.Completed()) throw Error(result.error);
    return kExitOk;
}

using Command = std::function<int(CommandContext&, const QStringList&)>;

const std::map<QString, Command>& Commands() {
    static const std::map<QString, Command> commands{
        {QStringLiteral("detect"), Detect},
    };
    return commands;
}

}  // namespace

int RunCli(const QStringList& arguments, QTextStream& out, QTextStream& err, const ProgramFolder& program) {
    QStringList rest = arguments;
    ProgramFolder home = program;
    try {
        while (!rest.isEmpty() && rest.first().startsWith(QStringLiteral("--"))) {
            const QString option = rest.takeFirst();
            if (option == QStringLiteral("--help")) {
                out << QString::fromUtf16(kUsage);
                return kExitOk;
            }
            if (option != QStringLiteral("--home")) throw UsageError{QStringLiteral("unknown option ") + option};
            if (rest.isEmpty()) throw UsageError{QStringLiteral("--home needs a folder")};
            home = ProgramFolder(rest.takeFirst());
        }
        if (rest.isEmpty()) throw UsageError{QStringLiteral("no command given")};
        const QString name = rest.takeFirst();
        const auto command = Commands().find(name);
        if (command == Commands().end()) throw UsageError{QStringLiteral("unknown command ") + name};
        CommandContext context{out, err, home};
        return command->second(context, rest);
    } catch (const UsageError& error) {
        out.flush();
        err << QStringLiteral("vestrane-cli: ") << error.message << u'\n' << QString::fromUtf16(kUsage);
        return kExitUsage;
    } catch (const Error& error) {
        out.flush();
        err << QStringLiteral("vestrane-cli: ") << error.Message() << u'\n';
        return kExitFailure;
    }
}

}  // namespace vestrane
