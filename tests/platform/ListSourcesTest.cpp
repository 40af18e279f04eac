// SPDX-License-Identifier: GPL-3.0-or-later
// Delete trusts the shipped lists, so every one of them must say where its
// lines come from. This keeps data/SISDel/SOURCES.md and the list files in
// step.
#include "platform/ListFile.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

#include <string>

namespace vestrane {
namespace {

using namespace Qt::StringLiterals;

const QString kLists = QStringLiteral(VESTRANE_SOURCE_DIR "/data/SISDel");

QSet<QString> ListFilesIn(const QString& folder) {
    const QStringList names = QDir(folder).entryList({u"*.txt"_s}, QDir::Files);
    return QSet<QString>(names.begin(), names.end());
}

std::string Show(QSet<QString> names) {
    QStringList sorted(names.begin(), names.end());
    sorted.sort();
    return sorted.join(u", "_s).toStdString();
}

struct Row {
    QString list;
    QString languageList;  // empty when "none"
    QString source;
};

// The table rows: | `Calc.txt` | `lang/Calc.txt` | public build file: ... |
QList<Row> ReadRows() {
    QFile file(kLists + u"/SOURCES.md"_s);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << file.errorString().toStdString();
    static const QRegularExpression row(uR"(^\| `([^`]+)` \| (?:`lang/([^`]+)`|none) \| (.+) \|$)"_s);
    QList<Row> rows;
    const QStringList lines = SplitListLines(QString::fromUtf8(file.readAll()));
    for (const QString& line : lines) {
        const QRegularExpressionMatch m = row.match(line);
        if (m.hasMatch()) rows.append({m.captured(1), m.captured(2), m.captured(3)});
    }
    return rows;
}

TEST(ListSources, EveryListFileIsNamedAndEveryNameIsAFile) {
    QSet<QString> named;
    QSet<QString> namedLanguage;
    for (const Row& r : ReadRows()) {
        EXPECT_FALSE(named.contains(r.list)) << "named twice: " << r.list.toStdString();
        named.insert(r.list);
        if (!r.languageList.isEmpty()) {
            EXPECT_EQ(r.languageList, r.list) << "a language list belongs to the list of the same name";
            namedLanguage.insert(r.languageList);
        }
    }
    const QSet<QString> lists = ListFilesIn(kLists);
    const QSet<QString> languageLists = ListFilesIn(kLists + u"/lang"_s);
    EXPECT_EQ(Show(lists - named), "") << "list files SOURCES.md does not name";
    EXPECT_EQ(Show(named - lists), "") << "names in SOURCES.md without a list file";
    EXPECT_EQ(Show(languageLists - namedLanguage), "") << "language lists SOURCES.md does not name";
    EXPECT_EQ(Show(namedLanguage - languageLists), "") << "language lists in SOURCES.md without a file";
}

TEST(ListSources, EverySourceIsABuildFileOrSaysItIsUnchecked) {
    for (const Row& r : ReadRows()) {
        const bool fromBuildFile = r.source.startsWith(u"public build file: "_s) && r.source.contains(u"iby"_s);
        const bool unchecked = r.source == u"written by analogy, unchecked against a real firmware"_s;
        EXPECT_TRUE(fromBuildFile || unchecked) << r.list.toStdString() << ": " << r.source.toStdString();
    }
}

}  // namespace
}  // namespace vestrane
