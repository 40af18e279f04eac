// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/SisPackage.h"

#include "support/TempTree.h"

#include <QElapsedTimer>
#include <QHash>

#include <gtest/gtest.h>

#include <sys/resource.h>

namespace vestrane {
namespace {

const QString kCorpus = QStringLiteral(VESTRANE_SOURCE_DIR "/tests/data/sis-corpus/");

// AddressSanitizer keeps freed memory aside (up to 256 MB) to catch late
// uses, so the peak grows with everything the test frees, not with what it
// holds at once: the bound then only has to stay below a followed length.
#if defined(__SANITIZE_ADDRESS__)
constexpr long kPeakGrowthKilobytes = 512 * 1024;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr long kPeakGrowthKilobytes = 512 * 1024;
#else
constexpr long kPeakGrowthKilobytes = 64 * 1024;
#endif
#else
constexpr long kPeakGrowthKilobytes = 64 * 1024;
#endif

long PeakKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Every real package file of the corpus (ROM stubs of many applications,
// whole signed packages, and the installer's own deliberately broken test
// files): each is read, or refused with an error that names the field, and
// none takes long or much memory, whatever lengths it declares.
TEST(SisCorpusTest, EveryRealPackageIsReadOrRefusedNamingTheField) {
    const QStringList rows =
        QString::fromUtf8(test::ReadBytes(kCorpus + QStringLiteral("sources.tsv"))).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(rows.size(), 413);

    // What the installer's own tests expect of these files, and the form
    // the PC tools write.
    const QString inController = QStringLiteral("SISContents/SISCompressed/SISController/");
    const QString typeless = QStringLiteral(
        "a controller without its type field (as PC tools write it), not a firmware stub, which starts with the "
        "field type 13");
    const QHash<QString, QString> refusals{
        {QStringLiteral("TS_00001__TC_10727__PE_00002__.sis"),
         inController + QStringLiteral("SISInstallBlock/Files[0]/MIMEType: length 1073741824 runs past the end of "
                                       "its field (68 bytes left)")},
        {QStringLiteral("TS_00001__TC_10785__PE_00002__.sis"),
         inController + QStringLiteral("SISInstallBlock/Files[0]/MIMEType: length 2124471424 runs past the end of "
                                       "its field (68 bytes left)")},
        {QStringLiteral("TS_00001__TC_02789__PE_00002__.sis"),
         inController + QStringLiteral("SISSignatureCertificateChain[0]/Signatures[0]/SignatureAlgorithm/"
                                       "AlgorithmIdentifier: length 1073741824 runs past the end of its field (40 "
                                       "bytes left)")},
        {QStringLiteral("ctltest.sis"), typeless},
        {QStringLiteral("test21.sis"), typeless},
    };

    const long peakBefore = PeakKilobytes();
    QElapsedTimer timer;
    timer.start();
    qint64 slowest = 0;
    int read = 0;
    for (qsizetype row = 1; row < rows.size(); ++row) {
        const QStringList cells = rows.at(row).split(u'\t');
        ASSERT_EQ(cells.size(), 7);
        const QString& name = cells.at(0);
        SCOPED_TRACE(name.toStdString());
        const QByteArray bytes = test::ReadBytes(kCorpus + QStringLiteral("files/") + name);
        ASSERT_EQ(QString::number(bytes.size()), cells.at(5));
        QElapsedTimer one;
        one.start();
        try {
            const SisPackage package = ParseSisPackage(bytes);
            ++read;
            EXPECT_FALSE(refusals.contains(name)) << "read, though the installer refuses it";
        } catch (const SisFormatError& error) {
            // Every ROM stub of the firmware repositories is a good package.
            EXPECT_NE(cells.at(6), QStringLiteral("stub")) << error.Text().toStdString();
            EXPECT_TRUE(!error.field.isEmpty() || error.oldFormat || error.reason == typeless)
                << error.Text().toStdString();
            if (refusals.contains(name)) {
                EXPECT_EQ(error.Text(), refusals.value(name));
            }
        }
        slowest = std::max(slowest, one.elapsed());
    }
    const qint64 elapsed = timer.elapsed();
    const long grownKilobytes = PeakKilobytes() - peakBefore;
    RecordProperty("read", read);
    RecordProperty("milliseconds", static_cast<int>(elapsed));
    RecordProperty("slowest_file_milliseconds", static_cast<int>(slowest));
    RecordProperty("peak_growth_kilobytes", static_cast<int>(grownKilobytes));
    // The files hold 4.4 MB in all; a declared length followed into an
    // allocation would take gigabytes, and a loop seconds. The whole run
    // takes about 0.2 s and 2 MB more at its peak (2.5 s under the
    // sanitizers).
    EXPECT_LT(slowest, 2000);
    EXPECT_LT(grownKilobytes, kPeakGrowthKilobytes);
}

}  // namespace
}  // namespace vestrane
