// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/Applications.h"

#include "engine/Registration.h"
#include "platform/FileSystem.h"
#include "platform/FirmwareLookup.h"
#include "support/TempTree.h"

#include <QFile>

#include <gtest/gtest.h>

namespace vestrane {
namespace {

const QString kRegistrations = QStringLiteral(VESTRANE_SOURCE_DIR "/tests/data/registrations/");

// A file system whose look at a file says it is small, as a file that grows
// after it was looked at would, and that counts what it hands over.
class SmallLookingFileSystem final : public FileSystemDecorator {
public:
    using FileSystemDecorator::FileSystemDecorator;

    EntryInfo Stat(const QString& path, std::error_code& error) override {
        EntryInfo info = FileSystemDecorator::Stat(path, error);
        if (info.type == EntryType::File) info.size = qMin<qint64>(info.size, 16);
        return info;
    }
    bool ReadFile(const QString& path, qint64 limit, const std::function<void(QByteArrayView)>& sink,
                  std::error_code& error) override {
        return FileSystemDecorator::ReadFile(
            path, limit,
            [&](QByteArrayView piece) {
                handed += piece.size();
                sink(piece);
            },
            error);
    }

    qint64 handed = 0;
};

// A registration or localisable file over the limit is refused by the size
// of the file opened, before any of it is read: what its name looked like
// says nothing of what is read.
TEST(ApplicationsTest, AnOversizedResourceIsRefusedUnreadWhateverItsNameLookedLike) {
    for (const QString& huge : {QStringLiteral("fw/resource/apps/Creator.rsc"),
                                QStringLiteral("fw/private/10003a3f/import/apps/Creator_reg.rsc")}) {
        SCOPED_TRACE(huge.toStdString());
        test::TempTree tree;
        tree.Write(QStringLiteral("fw/private/10003a3f/import/apps/Creator_reg.rsc"),
                   test::ReadBytes(kRegistrations + QStringLiteral("Creator_reg.rsc")));
        tree.Write(QStringLiteral("fw/resource/apps/Creator.rsc"),
                   test::ReadBytes(kRegistrations + QStringLiteral("Creator.rsc")));
        // Sparse: nothing is written, and reading it would cost only time.
        QFile file(tree.Path(huge));
        ASSERT_TRUE(file.resize(64 * kMaxResourceBytes));

        RealFileSystem real;
        SmallLookingFileSystem fs(real);
        FirmwareLookup lookup(fs);
        const FirmwareApps read = ReadFirmwareApps(lookup, tree.Path(QStringLiteral("fw")));
        ASSERT_EQ(read.problems.size(), 1u);
        EXPECT_EQ(read.problems[0].Text(),
                  tree.Path(huge) + QStringLiteral(": more than the 1048576 bytes a resource file may take"));
        EXPECT_LT(fs.handed, 64 * 1024) << "the oversized file was read";
    }
}

}  // namespace
}  // namespace vestrane
