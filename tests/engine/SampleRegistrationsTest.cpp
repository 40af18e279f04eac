// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/Registration.h"

#include "support/ResourceWriter.h"
#include "support/SampleRegistrations.h"
#include "support/TempTree.h"

#include <gtest/gtest.h>

namespace vestrane {
namespace {

const QString kRegistrations = QStringLiteral(VESTRANE_SOURCE_DIR "/tests/data/registrations/");

// The writer gives the compiler's bytes for sources whose compiled files
// are public, so the sample's files made with it are the real format.
TEST(SampleRegistrationsTest, TheWriterGivesTheCompilersBytes) {
    test::RegistrationInfo browser;
    browser.uid = 0x102828D6;
    browser.appFile = QStringLiteral("FileBrowser");
    browser.localisableFile = QStringLiteral("\\resource\\apps\\FileBrowser");
    browser.localisableId = 0x3EC9005D;
    browser.groupName = QStringLiteral("RnD Tools");
    test::RegistrationInfo alarm;
    alarm.uid = 0x2001CC11;
    alarm.appFile = QStringLiteral("alarmeditorapp");
    alarm.localisableFile = QStringLiteral("\\resource\\apps\\alarmeditorapp_loc");
    alarm.hidden = 1;
    alarm.embeddability = 1;
    const struct {
        const char* file;
        QByteArray written;
    } cases[] = {
        {"FileBrowser_reg.rsc", test::RegistrationFile(browser)},
        {"alarmeditorapp_reg.rsc", test::RegistrationFile(alarm)},
        {"alarmeditorapp_loc.rsc",
         test::LocalisableFile({QStringLiteral("New Alarm"), QStringLiteral("New Alarm"), 0, {}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(c.written.toHex(' '), test::ReadBytes(kRegistrations + QString::fromLatin1(c.file)).toHex(' '));
    }
}

// The sample's committed files are what the writer makes of its
// applications (rewrite them with vestrane-sample-registrations), and each
// reads back: the registrations with a UID, the localisable files with a
// caption, Russian ones through compressed Cyrillic.
TEST(SampleRegistrationsTest, TheSampleHoldsWhatItsSourcesGive) {
    const QString sample = QStringLiteral(VESTRANE_SOURCE_DIR "/examples/firmware/");
    const std::vector<test::SampleFile> files = test::SampleRegistrationFiles();
    ASSERT_FALSE(files.empty());
    for (const test::SampleFile& file : files) {
        SCOPED_TRACE(file.path.toStdString());
        EXPECT_EQ(test::ReadBytes(sample + file.path).toHex(' '), file.bytes.toHex(' '));
        try {
            if (file.path.endsWith(QStringLiteral("_reg.rsc"))) {
                EXPECT_NE(ParseRegistration(file.bytes).uid, 0u);
            } else {
                const AppCaption caption = ParseLocalisableInfo(file.bytes, 1);
                EXPECT_FALSE(caption.caption.isEmpty());
                EXPECT_EQ(caption.caption, caption.shortCaption);
                if (file.path == QStringLiteral("Resource/Apps/Calcsoft.r16")) {
                    EXPECT_EQ(caption.caption, QStringLiteral("Калькулятор"));
                }
            }
        } catch (const ResourceFormatError& error) {
            ADD_FAILURE() << error.Text().toStdString();
        }
    }
}

}  // namespace
}  // namespace vestrane
