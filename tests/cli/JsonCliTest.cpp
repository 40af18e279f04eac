// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/CliRunner.h"
#include "platform/ListFile.h"
#include "support/TempTree.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace vestrane {
namespace {

using test::CliRun;
using test::RunCommand;
using test::TempTree;

const QString kSample = QStringLiteral(VESTRANE_SOURCE_DIR "/examples/firmware");

/// The one JSON document a run printed; fails the test when stdout holds
/// anything else.
QJsonObject Document(const CliRun& run) {
    // A parse error or a non-object is recorded as a non-fatal failure. The test then goes on with
    // whatever object came back, which is empty on failure.
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(run.out.toUtf8(), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString() << "\n"
                                                     << run.out.toStdString();
    EXPECT_TRUE(document.isObject());
    return document.object();
}

// Items that are not strings become empty strings, so a type change shows up as a mismatch in the
// comparison.
QStringList Strings(const QJsonValue& value) {
    QStringList strings;
    for (const QJsonValue& item : value.toArray()) strings.append(item.toString());
    return strings;
}

// Takes one key from each object of an array, in array order; a missing key gives an empty string.
QStringList Field(const QJsonValue& array, const QString& key) {
    QStringList strings;
    for (const QJsonValue& item : array.toArray()) strings.append(item.toObject().value(key).toString());
    return strings;
}

// --json goes after all other arguments, so it also follows a command's own options.
CliRun Json(QStringList arguments) {
    arguments.append(QStringLiteral("--json"));
    return RunCommand(arguments);
}

TEST(JsonCliTest, ReadingCommandsTellTheSameFactsAsTheirText) {
    const QStringList detect{QStringLiteral("detect"), kSample};
    const CliRun detectText = RunCommand(detect);
    const CliRun detectJson = Json(detect);
    ASSERT_EQ(detectJson.status, kExitOk) << detectJson.err.toStdString();
    // The "applications" array from detect must equal its text lines, in order.
    EXPECT_EQ(Strings(Document(detectJson).value(QStringLiteral("applications"))), detectText.Lines());

    // list is checked for both targets with the same two applications. Each JSON entry must equal
    // the text line at the same position.
    for (const QString& target : {QStringLiteral("delete"), QStringLiteral("stage")}) {
        const QStringList list{QStringLiteral("list"),     kSample,
                               QStringLiteral("--apps"),   QStringLiteral("calc,radio"),
                               QStringLiteral("--target"), target};
        const CliRun listJson = Json(list);
        ASSERT_EQ(listJson.status, kExitOk);
        EXPECT_EQ(Strings(Document(listJson).value(QStringLiteral("entries"))), RunCommand(list).Lines());
    }

    const QStringList calc{QStringLiteral("calc"), kSample, QStringLiteral("--apps"), QStringLiteral("detected")};
    const QJsonObject calcJson = Document(Json(calc));
    const QString calcText = RunCommand(calc).out;
    // The JSON megabytes value is a string and must appear verbatim in the text, so both outputs
    // must round it the same way.
    EXPECT_TRUE(calcText.contains(QStringLiteral("Will be freed: ") +
                                  calcJson.value(QStringLiteral("megabytes")).toString() + QStringLiteral(" MB")));
    EXPECT_TRUE(calcText.contains(QStringLiteral("Will be removed: ") +
                                  QString::number(calcJson.value(QStringLiteral("files")).toInteger()) +
                                  QStringLiteral(" files")));
    EXPECT_GT(calcJson.value(QStringLiteral("bytes")).toInteger(), 0);

    // sizes: the same applications in the same order, and the total is calc's.
    const CliRun sizesText = RunCommand({QStringLiteral("sizes"), kSample});
    const QJsonObject sizesJson = Document(Json({QStringLiteral("sizes"), kSample}));
    const QJsonArray applications = sizesJson.value(QStringLiteral("applications")).toArray();
    // The text has one line more than the array: the total line, printed last.
    ASSERT_EQ(applications.size() + 1, sizesText.Lines().size());
    for (qsizetype i = 0; i < applications.size(); ++i) {
        const QJsonObject application = applications[i].toObject();
        EXPECT_TRUE(sizesText.Lines()[i].contains(application.value(QStringLiteral("megabytes")).toString() +
                                                  QStringLiteral(" MB")));
        // Each text line must hold the word "files", two spaces, then the application's name.
        EXPECT_TRUE(sizesText.Lines()[i].contains(QStringLiteral("files  ") +
                                                  application.value(QStringLiteral("name")).toString()));
    }
    const QJsonObject total = sizesJson.value(QStringLiteral("total")).toObject();
    // sizes over all applications must total the same bytes and files as calc with --apps
    // detected.
    EXPECT_EQ(total.value(QStringLiteral("bytes")), calcJson.value(QStringLiteral("bytes")));
    EXPECT_EQ(total.value(QStringLiteral("files")), calcJson.value(QStringLiteral("files")));
}

TEST(JsonCliTest, EveryCommandHasHelpAndTheProgramAVersion) {
    // Each of the eleven commands must answer --help with status zero, its own usage line on
    // stdout and nothing on stderr.
    for (const char* command : {"detect", "list", "calc", "sizes", "delete", "backup", "restore", "verify",
                                "create-list", "user-lists", "packages"}) {
        const CliRun run = RunCommand({QString::fromLatin1(command), QStringLiteral("--help")});
        EXPECT_EQ(run.status, kExitOk) << command;
        EXPECT_TRUE(run.out.startsWith(QStringLiteral("usage: vestrane-cli [--home DIR] ") +
                                       QString::fromLatin1(command) + u' '))
            << run.out.toStdString();
        EXPECT_TRUE(run.err.isEmpty());
    }
    // Help wins over missing arguments; the general help still lists everything.
    EXPECT_EQ(RunCommand({QStringLiteral("delete"), QStringLiteral("--help"), QStringLiteral("--bogus")}).status,
              kExitOk);
    EXPECT_TRUE(RunCommand({QStringLiteral("--help")}).out.contains(QStringLiteral("  sizes FIRMWARE")));

    const CliRun version = RunCommand({QStringLiteral("--version")});
    EXPECT_EQ(version.status, kExitOk);
    // The version comes from the VESTRANE_TEST_VERSION macro and is followed on the next line by
    // the licence.
    EXPECT_TRUE(
        version.out.startsWith(QStringLiteral("vestrane-cli " VESTRANE_TEST_VERSION "\nLicense GPL-3.0-or-later")))
        << version.out.toStdString();

    // create-list prints no document: --json is a usage error there.
    const CliRun createList =
        RunCommand({QStringLiteral("create-list"), QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("--json")});
    // Refused as a usage error, with nothing on stdout.
    EXPECT_EQ(createList.status, kExitUsage);
    EXPECT_TRUE(createList.out.isEmpty());
}

/// Commands that change things report every path or archive with its outcome.
class ChangingJsonCliTest : public ::testing::Test {
protected:
    // The sample is copied into the temporary tree so that changing commands work on the copy.
    // Mine names \data\mine.dat, for which backup later finds nothing to back up.
    ChangingJsonCliTest() {
        tree.CopyIn(kSample, QStringLiteral("fw"));
        tree.CopyIn(QStringLiteral(VESTRANE_SOURCE_DIR "/data/SISDel"), QStringLiteral("home/SISDel"));
        tree.WriteList(QStringLiteral("home/MyApp/Mine.txt"), {QStringLiteral("\\data\\mine.dat")});
        firmware = tree.Path(QStringLiteral("fw"));
        home = tree.Path(QStringLiteral("home"));
    }

    // Runs through RunCommandAt, which prepends --home, and appends --json at the end when asked.
    CliRun Home(QStringList arguments, bool json) {
        if (json) arguments.append(QStringLiteral("--json"));
        return test::RunCommandAt(home, arguments);
    }

    TempTree tree;
    QString firmware;
    QString home;
};

TEST_F(ChangingJsonCliTest, DeleteBackupRestoreAndUserListsReportEachItemWithItsOutcome) {
    const QStringList dryRun{QStringLiteral("delete"), firmware, QStringLiteral("--apps"), QStringLiteral("calc,radio"),
                             QStringLiteral("--dry-run")};
    // In the dry run, the document's paths match the text lines one for one, and each is marked
    // removed. The non-empty check keeps the outcome loop from passing with no paths.
    const QJsonObject deleted = Document(Home(dryRun, true));
    EXPECT_TRUE(deleted.value(QStringLiteral("dryRun")).toBool());
    const QJsonValue paths = deleted.value(QStringLiteral("paths"));
    EXPECT_EQ(Field(paths, QStringLiteral("path")), Home(dryRun, false).Lines());
    for (const QString& outcome : Field(paths, QStringLiteral("outcome")))
        EXPECT_EQ(outcome, QStringLiteral("removed"));
    EXPECT_FALSE(Field(paths, QStringLiteral("path")).isEmpty());

    const CliRun backup = Home({QStringLiteral("backup"), firmware, QStringLiteral("--apps"),
                                QStringLiteral("calc,radio"), QStringLiteral("--user-lists"), QStringLiteral("Mine")},
                               true);
    ASSERT_EQ(backup.status, kExitOk) << backup.err.toStdString();
    const QJsonValue written = Document(backup).value(QStringLiteral("archives"));
    // Archives come in the order asked: the two applications, then the user list. Mine has nothing
    // to back up. Written archives land in home's back folder as <name>.rsis.
    EXPECT_EQ(Field(written, QStringLiteral("name")),
              (QStringList{QStringLiteral("Calc"), QStringLiteral("Radio"), QStringLiteral("Mine")}));
    EXPECT_EQ(
        Field(written, QStringLiteral("outcome")),
        (QStringList{QStringLiteral("written"), QStringLiteral("written"), QStringLiteral("nothing to back up")}));
    EXPECT_EQ(Field(written, QStringLiteral("archive"))[0], home + QStringLiteral("/back/Calc.rsis"));

    // One archive missing: the document still comes, the status says failure.
    const CliRun restore =
        Home({QStringLiteral("restore"), firmware, QStringLiteral("--apps"), QStringLiteral("calc,notes")}, true);
    // Notes was never backed up, so its archive is missing and the status is failure. The document
    // is still printed whole, its reason names Notes.rsis, and stderr names it too.
    EXPECT_EQ(restore.status, kExitFailure);
    QHash<QString, QJsonObject> restored;  // Return has an order of its own
    for (const QJsonValue& item : Document(restore).value(QStringLiteral("archives")).toArray())
        restored.insert(item.toObject().value(QStringLiteral("name")).toString(), item.toObject());
    ASSERT_EQ(restored.size(), 2);
    EXPECT_EQ(restored[QStringLiteral("Calc")].value(QStringLiteral("outcome")).toString(), QStringLiteral("restored"));
    // A successful restore carries no reason key.
    EXPECT_FALSE(restored[QStringLiteral("Calc")].contains(QStringLiteral("reason")));
    EXPECT_EQ(restored[QStringLiteral("Notes")].value(QStringLiteral("outcome")).toString(), QStringLiteral("missing"));
    EXPECT_TRUE(restored[QStringLiteral("Notes")]
                    .value(QStringLiteral("reason"))
                    .toString()
                    .contains(QStringLiteral("Notes.rsis")));
    EXPECT_TRUE(restore.err.contains(QStringLiteral("Notes.rsis")));

    // user-lists in JSON gives the one user list written to home/MyApp.
    EXPECT_EQ(Strings(Document(Home({QStringLiteral("user-lists")}, true)).value(QStringLiteral("userLists"))),
              QStringList{QStringLiteral("Mine")});
}

TEST_F(ChangingJsonCliTest, VerifySaysPerApplicationWhetherItsArchiveHoldsTheFirmwareAsItIs) {
    ASSERT_EQ(
        Home({QStringLiteral("backup"), firmware, QStringLiteral("--apps"), QStringLiteral("calc")}, false).status,
        kExitOk);
    const QStringList verify{QStringLiteral("verify"), firmware, QStringLiteral("--apps"), QStringLiteral("calc")};
    // verify right after backup must report Calc up to date.
    const CliRun upToDate = Home(verify, false);
    EXPECT_EQ(upToDate.status, kExitOk) << upToDate.err.toStdString();
    EXPECT_EQ(upToDate.Lines(), QStringList{QStringLiteral("Calc: up to date")});

    // Finds the calculator executable in the copied firmware regardless of its case; the last
    // match wins.
    QString calcExe;
    for (const QString& file : tree.Files())
        if (file.startsWith(QStringLiteral("fw/")) &&
            file.endsWith(QStringLiteral("/Calcsoft.exe"), Qt::CaseInsensitive))
            calcExe = file;
    ASSERT_FALSE(calcExe.isEmpty());
    // Appending bytes changes the file's content, so Calc's archive now differs in one file. Notes
    // has no archive and shows as missing, which turns the status to failure.
    tree.Write(calcExe, tree.Read(calcExe) + "patched");
    const CliRun differs =
        Home({QStringLiteral("verify"), firmware, QStringLiteral("--apps"), QStringLiteral("calc,notes")}, false);
    EXPECT_EQ(differs.status, kExitFailure);
    EXPECT_EQ(differs.Lines(),
              (QStringList{QStringLiteral("Calc: differs: 1 file"), QStringLiteral("Notes: missing")}));

    const QJsonArray archives = Document(Home(verify, true)).value(QStringLiteral("archives")).toArray();
    ASSERT_EQ(archives.size(), 1);
    EXPECT_EQ(archives[0].toObject().value(QStringLiteral("status")).toString(), QStringLiteral("differs"));
    // The differing entry is the tree path with its "fw/" prefix removed, so it is relative to the
    // firmware.
    EXPECT_EQ(Strings(archives[0].toObject().value(QStringLiteral("differing"))), QStringList{calcExe.mid(3)});
}

// Before a list is shown or deleted, the shipped lists that hold lines no
// source vouches for are named: one line on stderr, and in the document.
TEST_F(ChangingJsonCliTest, ListAndDeleteNameTheListsNoSourceVouchesFor) {
    struct Case {
        QString apps;
        QStringList unverified;
    };
    // Each case gives the apps to pass and the lists expected on stderr and in unverifiedLists, in
    // the order the tool prints them.
    const Case cases[] = {
        {QStringLiteral("calc,radio"), {}},
        {QStringLiteral("zip_manager,calc,quickoffice"),
         {QStringLiteral("quickoffice"), QStringLiteral("zip_manager")}},
        {QStringLiteral("OVI Sync,Switch"),
         {QStringLiteral("Switch"), QStringLiteral("OVI Sync"), QStringLiteral("OVI Sync+Switch")}},
    };
    for (const Case& c : cases) {
        for (const QStringList& command :
             {QStringList{QStringLiteral("list"), firmware, QStringLiteral("--apps"), c.apps},
              QStringList{QStringLiteral("delete"), firmware, QStringLiteral("--apps"), c.apps,
                          QStringLiteral("--dry-run")}}) {
            const std::string what = command.join(u' ').toStdString();
            const CliRun text = Home(command, false);
            // Unverified lists do not fail the command; they are only reported.
            ASSERT_EQ(text.status, kExitOk) << what << ": " << text.err.toStdString();
            // stderr is empty when every list is vouched for; otherwise it is exactly one line
            // naming the lists, joined by commas.
            EXPECT_EQ(text.err, c.unverified.isEmpty()
                                    ? QString()
                                    : QStringLiteral("vestrane-cli: not checked against a real firmware (see "
                                                     "SISDel/SOURCES.md): ") +
                                          c.unverified.join(QStringLiteral(", ")) + u'\n')
                << what;
            const CliRun json = Home(command, true);
            const QJsonObject document = Document(json);
            EXPECT_EQ(document.value(QStringLiteral("verified")).toBool(), c.unverified.isEmpty()) << what;
            // isBool makes sure "verified" is present. toBool on a missing value gives false,
            // which would let the unverified cases pass.
            EXPECT_TRUE(document.value(QStringLiteral("verified")).isBool()) << what;
            EXPECT_EQ(Strings(document.value(QStringLiteral("unverifiedLists"))), c.unverified) << what;
        }
    }

    // A line the user adds to a shipped list has no source either.
    QStringList calc = LoadListFile(home + QStringLiteral("/SISDel/Calc.txt"));
    // A line is added to the home copy of Calc.txt, not to a source file.
    calc.append(QStringLiteral("\\sys\\bin\\mine.dll"));
    SaveListFile(home + QStringLiteral("/SISDel/Calc.txt"), calc);
    const CliRun edited =
        Home({QStringLiteral("list"), firmware, QStringLiteral("--apps"), QStringLiteral("calc")}, false);
    // The warning must now end with Calc as the only name.
    EXPECT_TRUE(edited.err.endsWith(QStringLiteral("): Calc\n"))) << edited.err.toStdString();
}

// A list line from a UTF-16 file may hold a lone surrogate; written as the
// escape "\\ud800" it makes the document one that strict readers refuse.
TEST_F(ChangingJsonCliTest, LoneSurrogatesBecomeReplacementCharacters) {
    const QString lone = QStringLiteral("\\data\\a") + QChar(0xD800) + QStringLiteral("b") + QChar(0xDC00) +
                         QStringLiteral("\\") + QChar(0xD83D) + QChar(0xDE00);
    // Writes the line as UTF-16LE after a byte-order mark: the low byte then the high byte of each
    // code unit, ending in CRLF.
    QByteArray bytes("\xFF\xFE");
    for (const QChar c : lone + QStringLiteral("\r\n")) {
        bytes.append(static_cast<char>(c.unicode() & 0xFF));
        bytes.append(static_cast<char>(c.unicode() >> 8));
    }
    tree.Write(QStringLiteral("home/MyApp/Odd.txt"), bytes);
    const CliRun run =
        Home({QStringLiteral("list"), firmware, QStringLiteral("--user-lists"), QStringLiteral("Odd")}, true);
    ASSERT_EQ(run.status, kExitOk) << run.err.toStdString();
    EXPECT_FALSE(run.out.contains(QStringLiteral("\\ud8"), Qt::CaseInsensitive)) << run.out.toStdString();
    EXPECT_FALSE(run.out.contains(QStringLiteral("\\udc"), Qt::CaseInsensitive)) << run.out.toStdString();
    EXPECT_TRUE(run.out.isValidUtf16());
    // Called only for its checks: the output must still parse as a single JSON object.
    Document(run);
    // The pair stays a pair; each lone half becomes U+FFFD.
    const QString expected = QStringLiteral("\\\\data\\\\a\uFFFDb\uFFFD\\\\") + QChar(0xD83D) + QChar(0xDE00);
    EXPECT_TRUE(run.out.contains(expected)) << run.out.toStdString();
}

}  // namespace
}  // namespace vestrane
