// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/Ownership.h"

#include "platform/FileSystem.h"
#include "platform/FirmwareLookup.h"
#include "support/ResourceWriter.h"
#include "support/TempTree.h"

#include <QDir>

#include <gtest/gtest.h>

namespace vestrane {
namespace {

using test::TempTree;

// Tests PackagesBrokenBy, which weighs a removal list against the package stubs and application
// registrations of a firmware. OwnershipTest copies two real stubs into system/install and writes
// some of the files they name, plus Notepad.exe, which neither claims. Check turns bare lines into
// ListEntry values on that firmware and runs the check with a fresh lookup. A package counts as
// broken when the list removes some of its present files but not all; files absent from the
// firmware are left aside. AppSplitTest writes registration and localisable files and checks that
// removing only an application's executable, or only its registration, is named as a split.
const QString kStubs = QStringLiteral(VESTRANE_SOURCE_DIR "/tests/data/sis-stubs/");

// The SyncML framework claims two files the catalogue's Notes list also
// removes; the FM radio's files are all there.
class OwnershipTest : public ::testing::Test {
protected:
    // tree is declared before firmware, so the path exists before the body writes into it.
    OwnershipTest() : firmware(tree.Path(QStringLiteral("fw"))) {
        tree.Write(QStringLiteral("fw/system/install/syncmlfw_stub.sis"),
                   test::ReadBytes(kStubs + QStringLiteral("more/syncmlfw_stub.sis")));
        tree.Write(QStringLiteral("fw/system/install/fmradio_stub.sis"),
                   test::ReadBytes(kStubs + QStringLiteral("more/fmradio_stub.sis")));
        for (const char* file : {"fw/sys/bin/nsmlnotepaddataprovider.dll", "fw/Resource/NSmlNotepadDataStoreFormat.RSC",
                                 "fw/sys/bin/nsmlhttp.dll", "fw/sys/bin/SyncMLClientAPI.dll", "fw/sys/bin/fmradio.exe",
                                 "fw/private/10003a3f/import/apps/fmradio_reg.rsc", "fw/sys/bin/Notepad.exe"})
            tree.Write(QString::fromLatin1(file));
    }

    PackageGuard Check(const QStringList& lines) {
        std::vector<ListEntry> list;
        // Every line is paired with the same firmware folder.
        for (const QString& line : lines) list.push_back({firmware, line});
        RealFileSystem fs;
        FirmwareLookup lookup(fs);
        return PackagesBrokenBy(lookup, list);
    }

    TempTree tree;
    QString firmware;
};

TEST_F(OwnershipTest, APackageLeftWithPartOfItsFilesIsNamedAndOneRemovedWholeOrUntouchedIsNot) {
    const struct {
        const char* name;
        QStringList lines;
        QStringList broken;  // "name: removed lines"
    } cases[] = {
        {"the Notes list",
         {QStringLiteral("\\sys\\bin\\Notepad.exe"), QStringLiteral("\\sys\\bin\\nsmlnotepaddataprovider.dll"),
          QStringLiteral("\\resource\\NSmlNotepadDataStoreFormat.RSC")},
         {QStringLiteral("SyncML Framework: \\sys\\bin\\nsmlnotepaddataprovider.dll "
                         "\\resource\\NSmlNotepadDataStoreFormat.RSC")}},
        {"one file in another spelling",
         {QStringLiteral("\\SYS\\BIN\\NSMLHTTP.DLL")},
         {QStringLiteral("SyncML Framework: \\sys\\bin\\nsmlhttp.dll")}},
        {"the radio whole, a file of none, a missing file",
         {QStringLiteral("\\sys\\bin\\fmradio.exe"),
          QStringLiteral("\\private\\10003a3f\\import\\apps\\fmradio_reg.rsc"),
          QStringLiteral("\\sys\\bin\\Notepad.exe"), QStringLiteral("\\sys\\bin\\fmradioengine.dll")},
         {}},
        {"the SyncML framework whole, its missing files aside",
         {QStringLiteral("\\sys\\bin\\nsmlnotepaddataprovider.dll"),
          QStringLiteral("\\resource\\nsmlnotepaddatastoreformat.rsc"), QStringLiteral("\\sys\\bin\\nsmlhttp.dll"),
          QStringLiteral("\\sys\\bin\\syncmlclientapi.dll")},
         {}},
        {"both, part of each",
         {QStringLiteral("\\sys\\bin\\fmradio.exe"), QStringLiteral("\\sys\\bin\\nsmlhttp.dll")},
         {QStringLiteral("FMRadio: \\sys\\bin\\fmradio.exe"),
          QStringLiteral("SyncML Framework: \\sys\\bin\\nsmlhttp.dll")}},
    };
    // SCOPED_TRACE labels each failure with its case name.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const PackageGuard guard = Check(c.lines);
        // A run that ended early could leave broken short, so the case stops here.
        ASSERT_TRUE(guard.end.Completed()) << guard.end.error.toStdString();
        QStringList broken;
        for (const BrokenPackage& package : guard.broken)
            broken.append(package.name + QStringLiteral(": ") + package.removed.join(u' '));
        // The last case shows the order: the radio package before the SyncML framework.
        EXPECT_EQ(broken, c.broken);
    }

    // Two of the framework's four present files.
    const PackageGuard notes = Check({QStringLiteral("\\sys\\bin\\nsmlnotepaddataprovider.dll"),
                                      QStringLiteral("\\resource\\NSmlNotepadDataStoreFormat.RSC")});
    ASSERT_EQ(notes.broken.size(), 1u);
    // present counts the package's files found on the firmware: the four written in the fixture.
    EXPECT_EQ(notes.broken[0].present, 4);
    // Text(1) shows the name, the uid, removed/present, one removed line and then "...".
    EXPECT_EQ(notes.broken[0].Text(1),
              QStringLiteral("SyncML Framework (0x20012490), 2/4: \\sys\\bin\\nsmlnotepaddataprovider.dll, ..."));
}

TEST_F(OwnershipTest, AFirmwareWithoutStubsHasNothingToBreak) {
    // Removing the system folder removes both stubs.
    ASSERT_TRUE(QDir(tree.Path(QStringLiteral("fw/system"))).removeRecursively());
    const PackageGuard guard = Check({QStringLiteral("\\sys\\bin\\nsmlhttp.dll")});
    EXPECT_TRUE(guard.end.Completed());
    EXPECT_TRUE(guard.broken.empty());
}

// An application whose registration file goes while its executable stays,
// or the other way, is split; one removed whole or left whole is not, nor
// one whose executable is missing already.
TEST(AppSplitTest, AnApplicationLeftWithItsRegistrationOrItsExecutableAloneIsNamed) {
    TempTree tree;
    test::RegistrationInfo calculator;
    // Calculator's registration gives a uid, an app file and a localisable file path.
    calculator.uid = 0x10005902;
    calculator.appFile = QStringLiteral("Calcsoft");
    calculator.localisableFile = QStringLiteral("\\resource\\apps\\Calcsoft");
    tree.Write(QStringLiteral("fw/Private/10003A3F/APPS/CalcSoft_reg.rsc"), test::RegistrationFile(calculator));
    // The .r01 localisable file holds the Calculator name that appears in the reports.
    tree.Write(QStringLiteral("fw/Resource/Apps/Calcsoft.r01"),
               test::LocalisableFile({QStringLiteral("Calculator"), QStringLiteral("Calculator"), 0, {}}));
    // The executable is written in other letter case; it is still found.
    tree.Write(QStringLiteral("fw/SYS/bin/Calcsoft.exe"));
    test::RegistrationInfo contacts;
    contacts.uid = 0x101F4CCE;
    contacts.appFile = QStringLiteral("Phonebook2");
    // A second registration, whose executable is never written.
    tree.Write(QStringLiteral("fw/Private/10003A3F/APPS/Phonebook2_reg.rsc"), test::RegistrationFile(contacts));
    // Damaged: passed over, as apps names it.
    tree.Write(QStringLiteral("fw/Private/10003A3F/APPS/broken_reg.rsc"), QByteArray(40, 'x'));
    // other.dll belongs to no application.
    tree.Write(QStringLiteral("fw/SYS/bin/other.dll"));
    const QString firmware = tree.Path(QStringLiteral("fw"));
    const QString executable = QStringLiteral("\\sys\\bin\\Calcsoft.exe");
    // Reports spell the registration this way whatever case the list uses, as the second case
    // shows.
    const QString registration = QStringLiteral("\\private\\10003a3f\\apps\\CalcSoft_reg.rsc");

    const struct {
        const char* name;
        QStringList lines;
        QStringList split;
    } cases[] = {
        {"the executable alone",
         {executable, QStringLiteral("\\sys\\bin\\other.dll")},
         {QStringLiteral("Calculator (0x10005902): removes \\sys\\bin\\Calcsoft.exe, leaves "
                         "\\private\\10003a3f\\apps\\CalcSoft_reg.rsc")}},
        {"the registration alone, in another spelling",
         {QStringLiteral("\\PRIVATE\\10003A3F\\APPS\\CALCSOFT_REG.RSC")},
         {QStringLiteral("Calculator (0x10005902): removes \\private\\10003a3f\\apps\\CalcSoft_reg.rsc, leaves "
                         "\\sys\\bin\\Calcsoft.exe")}},
        {"both", {executable, registration}, {}},
        {"neither", {QStringLiteral("\\sys\\bin\\other.dll")}, {}},
        {"a registration whose executable is missing",
         {QStringLiteral("\\private\\10003a3f\\apps\\Phonebook2_reg.rsc")},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<ListEntry> list;
        for (const QString& line : c.lines) list.push_back({firmware, line});
        RealFileSystem fs;
        FirmwareLookup lookup(fs);
        const PackageGuard guard = PackagesBrokenBy(lookup, list);
        ASSERT_TRUE(guard.end.Completed()) << guard.end.error.toStdString();
        // No stub is written, so no package can be broken.
        EXPECT_TRUE(guard.broken.empty());
        QStringList split;
        for (const SplitApp& app : guard.splitApps) split.append(app.Text());
        EXPECT_EQ(split, c.split);
        // Clear is false whenever a split is named, and true otherwise.
        EXPECT_EQ(guard.Clear(), c.split.isEmpty());
    }
}

}  // namespace
}  // namespace vestrane
