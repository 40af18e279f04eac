// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/CliRunner.h"
#include "platform/ListFile.h"
#include "support/ResourceWriter.h"
#include "support/TempTree.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace vestrane {
namespace {

using test::CliRun;
using test::TempTree;

const QString kStubs = QStringLiteral(VESTRANE_SOURCE_DIR "/tests/data/sis-stubs");

// A firmware holding every real stub, as a firmware lays them out.
class PackagesCliTest : public ::testing::Test {
protected:
    // `tree` is declared before `home` and `firmware`, so it is built first and `Path` can be
    // called here. `home` is created empty and becomes the working folder of every run, so lists
    // saved by `--as-list` land under it.
    PackagesCliTest() : home(tree.Path(QStringLiteral("home"))), firmware(tree.Path(QStringLiteral("fw"))) {
        tree.MakeDir(QStringLiteral("home"));
        // Only regular files matching `*.sis` are copied, so neither the `.pkg` sources nor the
        // `more` subfolder reach `fw/system/install`; that is why the listing counts seven
        // packages.
        for (const QString& stub : QDir(kStubs).entryList({QStringLiteral("*.sis")}, QDir::Files))
            tree.Write(QStringLiteral("fw/system/install/") + stub, test::ReadBytes(kStubs + u'/' + stub));
    }

    // Builds `packages <firmware> <arguments...>`: `firmware` is prepended first, then "packages"
    // in front of it. For example, `Run({"--json"})` runs `{"packages", fw, "--json"}` from
    // `home`.
    CliRun Run(QStringList arguments) {
        arguments.prepend(firmware);
        arguments.prepend(QStringLiteral("packages"));
        return test::RunCommandAt(home, arguments);
    }

    // Must stay the first member, since the constructor's initialiser list calls `tree.Path`.
    TempTree tree;
    QString home;
    QString firmware;
};

// The files of a .pkg: its `"" - "z:\..."` lines without the drive.
QStringList PkgLines(const QString& pkg) {
    // Matches a line whose first quoted string is empty, then a dash, then a quoted path starting
    // with a letter or '!' and a colon. It captures the rest up to the closing quote, so `"" -
    // "z:\sys\bin\photos.exe"` gives `\sys\bin\photos.exe`. MultilineOption lets `^` match at
    // every line start, and `static` compiles the pattern once.
    static const QRegularExpression file(QString::fromLatin1(R"re(^\s*""\s*-\s*"[A-Za-z!]:([^"]*)")re"),
                                         QRegularExpression::MultilineOption);
    QStringList lines;
    // Matches are taken in file order, which matters because the test compares them joined in
    // sequence against the command's output.
    for (auto it = file.globalMatch(QString::fromLatin1(test::ReadBytes(pkg))); it.hasNext();)
        lines.append(it.next().captured(1));
    // Empty when the `.pkg` has no matching line.
    return lines;
}

// For each stub, `--files` with a key must print exactly the `.pkg` file lines, in the same order,
// with one line each and nothing on stderr.
TEST_F(PackagesCliTest, FilesPrintsExactlyThePkgLinesOfEveryStub) {
    // The keys mix display names, a package name with spaces and UIDs written with lower- or
    // upper-case hex digits, so each way of naming a package is exercised.
    const struct {
        const char* stub;
        const char* key;
    } cases[] = {
        {"calendar_stub", "Calendar"},      {"contacts_stub", "0x20022ef9"},
        {"musicplayer_stub", "0x10207C62"}, {"nmhswidget_stub", "nmhswidget stub package"},
        {"photos_stub", "PHOTOS"},          {"satserver_stub", "satserver"},
        {"taskmonitor_stub", "0x200267B0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stub);
        QStringList expected = PkgLines(kStubs + u'/' + QString::fromLatin1(c.stub) + QStringLiteral(".pkg"));
        if (QString::fromLatin1(c.stub) == QStringLiteral("musicplayer_stub")) {
            // The .pkg gained this line after the stub was built; the stub is
            // what a firmware holds.
            ASSERT_EQ(expected.removeAll(QStringLiteral("\\sys\\bin\\mpapplicationmonitor.dll")), 1);
        }
        const CliRun run = Run({QStringLiteral("--files"), QString::fromLatin1(c.key)});
        EXPECT_EQ(run.status, kExitOk) << run.err.toStdString();
        // Expected stdout is the empty string for no lines; otherwise the lines are joined by
        // newlines with a final newline, e.g. {"\a","\b"} gives "\a\nb\n" with each line ending in
        // '\n'.
        EXPECT_EQ(run.out, expected.isEmpty() ? QString() : expected.join(u'\n') + u'\n');
        EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();
    }
}

TEST_F(PackagesCliTest, TheListingNamesEachPackageAndAMalformedStubFailsAlone) {
    // A 2048-byte `photos.exe` makes one of the package's files present. 2048 / 1048576 ≈ 0.00195,
    // which is printed with three decimals as "0.002 MB" on the expected line.
    tree.Write(QStringLiteral("fw/sys/bin/photos.exe"), QByteArray(2048, 'x'));
    CliRun run = Run({});
    EXPECT_EQ(run.status, kExitOk) << run.err.toStdString();
    // One line per stub. Index 4 is the fifth line, the place `photos_stub.sis` takes among the
    // seven stub file names in order.
    ASSERT_EQ(run.Lines().size(), 7);
    EXPECT_EQ(run.Lines()[4], QStringLiteral("0x20000A14  photos  1.0.0  Nokia, Qt  56 files  1 present  0.002 MB  "
                                             "photos_stub.sis"));
    EXPECT_TRUE(run.err.isEmpty());

    // The genuine photos stub is the base for each corrupted variant below.
    const QByteArray photos = tree.Read(QStringLiteral("fw/system/install/photos_stub.sis"));
    const struct {
        const char* name;
        QByteArray bytes;
        const char* error;
    } cases[] = {
        {"truncated", photos.left(200), "SISController: length 8304 runs past the end of its field (192 bytes left)"},
        {"bit-flipped", QByteArray(photos).replace(8, 1, "\x0f"),
         "SISController/SISInfo: expected a field of type 14, found type 15"},
        {"not a package", "text", "4 bytes, too short for a package"},
    };
    // Every case writes over the same `zz_bad.sis`, so exactly one bad stub sits beside the seven
    // good ones at a time. The truncated case keeps 200 bytes, and its message reports 192 of them
    // left for the field.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        tree.Write(QStringLiteral("fw/system/install/zz_bad.sis"), c.bytes);
        run = Run({});
        // One unreadable stub makes the command fail, yet the seven good packages are still
        // listed.
        EXPECT_EQ(run.status, kExitFailure);
        EXPECT_EQ(run.Lines().size(), 7);  // the others are listed
        // Exactly one stderr line: program name, the stub's full path, then the reason.
        EXPECT_EQ(run.err, QStringLiteral("vestrane-cli: ") +
                               tree.Path(QStringLiteral("fw/system/install/zz_bad.sis")) + QStringLiteral(": ") +
                               QString::fromLatin1(c.error) + u'\n');
    }

    // An old-format package is named and skipped, and fails nothing.
    tree.Write(QStringLiteral("fw/system/install/zz_bad.sis"),
               QByteArray::fromHex("341200106d00001019040010") + QByteArray(16, '\0'));
    // Overwrites the last bad case with an older-format header. The status goes back to OK, and
    // only the end of stderr is checked.
    run = Run({});
    EXPECT_EQ(run.status, kExitOk);
    EXPECT_TRUE(run.err.endsWith(QStringLiteral("zz_bad.sis: an old-format package (before Symbian 9), not read\n")))
        << run.err.toStdString();
}

TEST_F(PackagesCliTest, JsonCarriesThePackagesAndTheProblems) {
    // A `.sisx` file is read as a stub too. Its reason counts 6 bytes, the length of "broken".
    tree.Write(QStringLiteral("fw/system/install/zz_bad.sisx"), "broken");
    const CliRun run = Run({QStringLiteral("--json")});
    // The JSON is still printed in full when a problem makes the status a failure.
    EXPECT_EQ(run.status, kExitFailure);
    const QJsonObject document = QJsonDocument::fromJson(run.out.toUtf8()).object();
    const QJsonArray packages = document.value(QStringLiteral("packages")).toArray();
    ASSERT_EQ(packages.size(), 7);
    const QJsonObject contacts = packages.at(1).toObject();
    EXPECT_EQ(contacts.value(QStringLiteral("uid")).toString(), QStringLiteral("0x20022EF9"));
    EXPECT_EQ(contacts.value(QStringLiteral("name")).toString(), QStringLiteral("Contacts"));
    EXPECT_EQ(contacts.value(QStringLiteral("files")).toInt(), 17);
    // `megabytes` is a string with three decimals; no contacts file exists in `fw`, so it is
    // "0.000".
    EXPECT_EQ(contacts.value(QStringLiteral("megabytes")).toString(), QStringLiteral("0.000"));
    const QJsonArray problems = document.value(QStringLiteral("problems")).toArray();
    ASSERT_EQ(problems.size(), 1);
    EXPECT_EQ(problems.at(0).toObject().value(QStringLiteral("reason")).toString(),
              QStringLiteral("6 bytes, too short for a package"));
}

TEST_F(PackagesCliTest, AsListSavesAUserListThatTheOtherCommandsTake) {
    // Saves the package found by key "photos" as a user list named "Photos pack".
    CliRun run = Run({QStringLiteral("--as-list"), QStringLiteral("Photos pack"), QStringLiteral("photos")});
    ASSERT_EQ(run.status, kExitOk) << run.err.toStdString();
    // Two files are written and reported with their line counts: the main list with all 56 files,
    // and an empty list of the same name under `lang`.
    EXPECT_EQ(run.out, home + QStringLiteral("/MyApp/Photos pack.txt: 56 lines\n") + home +
                           QStringLiteral("/MyApp/lang/Photos pack.txt: 0 lines\n"));
    const QStringList saved = LoadListFile(home + QStringLiteral("/MyApp/Photos pack.txt"));
    EXPECT_EQ(saved.first(), QStringLiteral("\\sys\\bin\\photos.exe"));
    EXPECT_EQ(saved.size(), 56);

    // 1024*1024 bytes is exactly 1.000 MB. The `calc` run is made directly because `Run` would
    // prepend "packages".
    tree.Write(QStringLiteral("fw/sys/bin/photos.exe"), QByteArray(1024 * 1024, 'x'));
    run = test::RunCommandAt(
        home, {QStringLiteral("calc"), firmware, QStringLiteral("--user-lists"), QStringLiteral("Photos pack")});
    EXPECT_EQ(run.status, kExitOk) << run.err.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("1.000"))) << run.out.toStdString();

    // A null `error` means only the status and the empty stdout are checked for that case.
    const struct {
        const char* name;
        QStringList arguments;
        int status;
        const char* error;
    } failures[] = {
        {"bad list name",
         {QStringLiteral("--as-list"), QStringLiteral("a/b"), QStringLiteral("photos")},
         kExitFailure,
         nullptr},
        {"unknown package",
         {QStringLiteral("--as-list"), QStringLiteral("X"), QStringLiteral("0x1")},
         kExitFailure,
         "vestrane-cli: no package \"0x1\" in "},
        {"no package given", {QStringLiteral("--as-list"), QStringLiteral("X")}, kExitUsage, nullptr},
        {"two modes",
         {QStringLiteral("--files"), QStringLiteral("photos"), QStringLiteral("--compare")},
         kExitUsage,
         nullptr},
    };
    // No failing case prints anything on stdout, whatever its exit status.
    for (const auto& c : failures) {
        SCOPED_TRACE(c.name);
        run = Run(c.arguments);
        EXPECT_EQ(run.status, c.status);
        EXPECT_TRUE(run.out.isEmpty());
        if (c.error != nullptr) {
            EXPECT_TRUE(run.err.startsWith(QString::fromLatin1(c.error))) << run.err.toStdString();
        }
    }
    // The unknown-package case named its list "X"; no list file may be left behind by a failed
    // save.
    EXPECT_FALSE(tree.Exists(QStringLiteral("home/MyApp/X.txt")));
}

TEST_F(PackagesCliTest, TheRadioRegistrationIsCountedComparedAndDeletedThroughItsList) {
    // Adds an eighth stub from the `more` subfolder.
    tree.Write(QStringLiteral("fw/system/install/fmradio_stub.sis"),
               test::ReadBytes(kStubs + QStringLiteral("/more/fmradio_stub.sis")));
    // The executable plus the registration file written below make the "2 present" in the listing.
    tree.Write(QStringLiteral("fw/sys/bin/fmradio.exe"), QByteArray(100, 'x'));
    test::RegistrationInfo radio;
    radio.uid = 0x10207A89;
    radio.appFile = QStringLiteral("fmradio");
    radio.localisableFile = QStringLiteral("\\resource\\apps\\fmradio");
    // The registration is built from `radio` and placed under `private/10003a3f/import/apps`, the
    // path the split message names.
    tree.Write(QStringLiteral("fw/private/10003a3f/import/apps/fmradio_reg.rsc"), test::RegistrationFile(radio));
    // Copies the catalogue of lists into `home`, so `--compare` has catalogue lists such as
    // "Radio" to check beside the user list.
    tree.CopyIn(QStringLiteral(VESTRANE_SOURCE_DIR "/data/SISDel"), QStringLiteral("home/SISDel"));
    tree.WriteList(QStringLiteral("home/MyApp/Radio exe.txt"), {QStringLiteral("\\sys\\bin\\fmradio.exe")});

    CliRun run = Run({});
    EXPECT_EQ(run.status, kExitOk) << run.err.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("  FMRadio  4.0.0  Symbian  13 files  2 present  ")))
        << run.out.toStdString();

    // The catalogue's list names both the executable and the registration;
    // the user list names the executable alone, and splits the application.
    run = Run({QStringLiteral("--compare")});
    EXPECT_EQ(run.status, kExitOk) << run.err.toStdString();
    // One list's lines: its heading and the indented lines under it.
    const auto section = [&run](const QString& heading) {
        QStringList lines;
        bool in = false;
        for (const QString& line : run.Lines()) {
            if (!line.startsWith(QStringLiteral("    "))) in = line.startsWith(heading);
            if (in) lines.append(line);
        }
        return lines.join(u'\n');
    };
    // The catalogue list must exist. It must have no line naming the registration and no split,
    // since it names both files.
    const QString catalogue = section(QStringLiteral("  list Radio: covers"));
    ASSERT_FALSE(catalogue.isEmpty()) << run.out.toStdString();
    EXPECT_FALSE(catalogue.contains(QStringLiteral("fmradio_reg"))) << catalogue.toStdString();
    EXPECT_FALSE(catalogue.contains(QStringLiteral("splits"))) << catalogue.toStdString();
    // "covers 1 of 13": the user list names only the executable out of the package's 13 files.
    const QString user = section(QStringLiteral("  user list Radio exe: covers 1 of 13"));
    // The split line must be the last line of the user list's section.
    EXPECT_TRUE(
        user.endsWith(QStringLiteral("\n    splits fmradio (0x10207A89): names \\sys\\bin\\fmradio.exe, not "
                                     "\\private\\10003a3f\\import\\apps\\fmradio_reg.rsc")))
        << run.out.toStdString();
    // The JSON form of the comparison carries the splits under `splitApps`.
    run = Run({QStringLiteral("--compare"), QStringLiteral("--json")});
    EXPECT_TRUE(run.out.contains(QStringLiteral("\"splitApps\"")));

    // Saving the package by UID writes every file it names, the registration included, into the
    // main list. The path without `.rsc` must not appear in the `lang` list.
    run = Run({QStringLiteral("--as-list"), QStringLiteral("Radio pack"), QStringLiteral("0x10207A89")});
    ASSERT_EQ(run.status, kExitOk) << run.err.toStdString();
    EXPECT_TRUE(LoadListFile(home + QStringLiteral("/MyApp/Radio pack.txt"))
                    .contains(QStringLiteral("\\private\\10003a3f\\import\\apps\\fmradio_reg.rsc")));
    EXPECT_FALSE(LoadListFile(home + QStringLiteral("/MyApp/lang/Radio pack.txt"))
                     .contains(QStringLiteral("\\private\\10003a3f\\import\\apps\\fmradio_reg")));
    // A dry-run delete through the saved list names both the registration and the executable as
    // full firmware paths.
    run = test::RunCommandAt(home, {QStringLiteral("delete"), firmware, QStringLiteral("--user-lists"),
                                    QStringLiteral("Radio pack"), QStringLiteral("--dry-run")});
    EXPECT_EQ(run.status, kExitOk) << run.err.toStdString();
    EXPECT_TRUE(run.out.contains(tree.Path(QStringLiteral("fw/private/10003a3f/import/apps/fmradio_reg.rsc"))))
        << run.out.toStdString();
    EXPECT_TRUE(run.out.contains(tree.Path(QStringLiteral("fw/sys/bin/fmradio.exe"))));
}

TEST_F(PackagesCliTest, CompareShowsWhatAListCoversLacksAndAdds) {
    tree.CopyIn(QStringLiteral(VESTRANE_SOURCE_DIR "/data/SISDel"), QStringLiteral("home/SISDel"));
    // One file the taskmonitor package names and one that no package names.
    tree.WriteList(QStringLiteral("home/MyApp/Tasks.txt"),
                   {QStringLiteral("\\sys\\bin\\tstaskmonitorclient.dll"), QStringLiteral("\\sys\\bin\\mine.exe")});
    const CliRun run = Run({QStringLiteral("--compare")});
    EXPECT_EQ(run.status, kExitOk) << run.err.toStdString();
    const QString out = run.out;
    // The user list's line must come right after its package heading. `at` marks where the checks
    // below start looking.
    const qsizetype at =
        out.indexOf(QStringLiteral("0x200267B0  taskmonitor: 10 files\n  user list Tasks: covers 1 of 10\n"));
    ASSERT_GE(at, 0) << out.toStdString();
    // Both the missing package files and the extra user file are reported after that heading.
    EXPECT_TRUE(out.mid(at).contains(QStringLiteral("    lacks \\sys\\bin\\")));
    EXPECT_TRUE(out.mid(at).contains(QStringLiteral("    not in the package \\sys\\bin\\mine.exe\n")));
}

TEST_F(PackagesCliTest, TwoStubsOfOneUidAreToldApartByTheStubsFileName) {
    // A second copy of the photos stub under another name gives two packages with the same UID.
    tree.Write(QStringLiteral("fw/system/install/photos2_stub.sis"),
               tree.Read(QStringLiteral("fw/system/install/photos_stub.sis")));
    // Looking up by UID now fails. The message lists `photos2_stub.sis` before `photos_stub.sis`,
    // as '2' sorts before '_'.
    CliRun run = Run({QStringLiteral("--files"), QStringLiteral("0x20000A14")});
    EXPECT_EQ(run.status, kExitFailure);
    EXPECT_EQ(run.err, QStringLiteral("vestrane-cli: \"0x20000A14\" names 2 packages (0x20000A14 in photos2_stub.sis, "
                                      "0x20000A14 in photos_stub.sis): give the UID or the stub's file name\n"));
    // The stub file name picks one package even when written in a different case.
    run = Run({QStringLiteral("--files"), QStringLiteral("PHOTOS2_stub.sis")});
    EXPECT_EQ(run.status, kExitOk) << run.err.toStdString();
    EXPECT_EQ(run.Lines().size(), 57);
    // The same stub-file-name key works for `--as-list`, saving the original photos package's 56
    // files.
    run = Run({QStringLiteral("--as-list"), QStringLiteral("P"), QStringLiteral("photos_stub.sis")});
    EXPECT_EQ(run.status, kExitOk) << run.err.toStdString();
    EXPECT_EQ(LoadListFile(home + QStringLiteral("/MyApp/P.txt")).size(), 56);
}

TEST_F(PackagesCliTest, CompareLeavesOutAUserListItCannotUseAndComparesTheRest) {
    tree.CopyIn(QStringLiteral(VESTRANE_SOURCE_DIR "/data/SISDel"), QStringLiteral("home/SISDel"));
    tree.WriteList(QStringLiteral("home/MyApp/Tasks.txt"), {QStringLiteral("\\sys\\bin\\tstaskmonitorclient.dll")});
    // `*` cannot appear in a file name, so this list is left out of the comparison.
    tree.WriteList(QStringLiteral("home/MyApp/a*b.txt"), {QStringLiteral("\\sys\\bin\\tstaskmonitorclient.dll")});
    const CliRun run = Run({QStringLiteral("--compare")});
    // The comparison still runs for "Tasks", but the left-out list makes the status a failure.
    EXPECT_EQ(run.status, kExitFailure);
    EXPECT_TRUE(
        run.out.contains(QStringLiteral("0x200267B0  taskmonitor: 10 files\n  user list Tasks: covers 1 of 10\n")))
        << run.out.toStdString();
    EXPECT_FALSE(run.out.contains(QStringLiteral("a*b")));
    // Exactly one stderr line, naming the list and the reason.
    EXPECT_EQ(run.err,
              QStringLiteral("vestrane-cli: user list left out of the comparison: a*b: The name \"a*b\" can not "
                             "be used as a file name\n"));
}

}  // namespace
}  // namespace vestrane
