// SPDX-License-Identifier: GPL-3.0-or-later
// Delete trusts the shipped lists, so every line of them must say where it
// comes from. This keeps data/SISDel/SOURCES.md, data/SISDel/line-sources.tsv
// and the list files in step, and keeps lines out of folders that the
// sources give to other components.
#include "platform/ListFile.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

#include <algorithm>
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

QStringList ReadLines(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString() << ": " << file.errorString().toStdString();
    return SplitListLines(QString::fromUtf8(file.readAll()));
}

struct Row {
    QString list;
    QString languageList;  // empty when "none"
    QString source;
};

// The table rows: | `Calc.txt` | `lang/Calc.txt` | public build file: ... |
QList<Row> ReadRows() {
    static const QRegularExpression row(uR"(^\| `([^`]+)` \| (?:`lang/([^`]+)`|none) \| (.+) \|$)"_s);
    QList<Row> rows;
    for (const QString& line : ReadLines(kLists + u"/SOURCES.md"_s)) {
        const QRegularExpressionMatch m = row.match(line);
        if (m.hasMatch()) rows.append({m.captured(1), m.captured(2), m.captured(3)});
    }
    return rows;
}

// The evidence keys SOURCES.md explains: | S-HELP | ... |
QSet<QString> ReadEvidenceKeys() {
    static const QRegularExpression key(uR"(^\| ([SDI]-[A-Z0-9]+) \|)"_s);
    QSet<QString> keys;
    for (const QString& line : ReadLines(kLists + u"/SOURCES.md"_s)) {
        const QRegularExpressionMatch m = key.match(line);
        if (m.hasMatch()) keys.insert(m.captured(1));
    }
    return keys;
}

enum class Kind { Build, Stub, Evidence, Unverified };

struct LineSource {
    QString line;
    QString source;
};

// line-sources.tsv: list file -> its lines with their sources, in file order.
QHash<QString, QList<LineSource>> ReadLineSources() {
    QHash<QString, QList<LineSource>> sources;
    for (const QString& line : ReadLines(kLists + u"/line-sources.tsv"_s)) {
        if (line.isEmpty() || line.startsWith(u'#')) continue;
        const QStringList fields = line.split(u'\t');
        EXPECT_TRUE(fields.size() == 3 || fields.size() == 4) << line.toStdString();
        if (fields.size() < 3) continue;
        sources[fields[0]].append({fields[1], fields[2]});
    }
    return sources;
}

Kind KindOf(const QString& source) {
    if (source == u"build"_s) return Kind::Build;
    if (source == u"stub"_s) return Kind::Stub;
    if (source == u"unverified"_s) return Kind::Unverified;
    return Kind::Evidence;
}

// Every shipped list file, as line-sources.tsv names it, with its lines.
QHash<QString, QStringList> ReadListFiles() {
    QHash<QString, QStringList> lists;
    for (const QString& name : ListFilesIn(kLists)) lists.insert(name, LoadListFile(kLists + u'/' + name));
    for (const QString& name : ListFilesIn(kLists + u"/lang"_s))
        lists.insert(u"lang/"_s + name, LoadListFile(kLists + u"/lang/"_s + name));
    return lists;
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

// A list's row and its lines agree: a build-file list holds only lines of
// its build files or of its application's package stubs, a list written by
// analogy only unverified ones, and a list checked against other evidence no
// build-file line.
TEST(ListSources, EveryLineHasItsSourceInStepWithTheLists) {
    const QHash<QString, QList<LineSource>> sources = ReadLineSources();
    const QHash<QString, QStringList> lists = ReadListFiles();
    const QSet<QString> keys = ReadEvidenceKeys();
    EXPECT_FALSE(keys.isEmpty());

    QHash<QString, QList<Kind>> allowed;
    for (const Row& r : ReadRows()) {
        QList<Kind> kinds;
        if (r.source.startsWith(u"public build file: "_s) && r.source.contains(u"iby"_s))
            kinds = {Kind::Build, Kind::Stub};
        else if (r.source == u"written by analogy, unchecked against a real firmware"_s)
            kinds = {Kind::Unverified};
        else if (r.source.startsWith(u"checked against other evidence: "_s))
            kinds = {Kind::Evidence, Kind::Unverified};
        else
            ADD_FAILURE() << r.list.toStdString() << ": " << r.source.toStdString();
        allowed.insert(r.list, kinds);
        allowed.insert(u"lang/"_s + r.list, kinds);
    }

    for (auto list = lists.cbegin(); list != lists.cend(); ++list) {
        const QList<LineSource> named = sources.value(list.key());
        QStringList namedLines;
        for (const LineSource& s : named) {
            namedLines.append(s.line);
            const Kind kind = KindOf(s.source);
            EXPECT_TRUE(allowed.value(list.key()).contains(kind))
                << list.key().toStdString() << ": " << s.line.toStdString() << " is " << s.source.toStdString();
            if (kind == Kind::Evidence) {
                for (const QString& key : s.source.split(u','))
                    EXPECT_TRUE(keys.contains(key)) << key.toStdString() << " is not explained in SOURCES.md";
            }
        }
        EXPECT_EQ(namedLines, list.value()) << list.key().toStdString() << ": line-sources.tsv is out of step";
    }
    QSet<QString> extra;
    for (auto it = sources.cbegin(); it != sources.cend(); ++it)
        if (!lists.contains(it.key())) extra.insert(it.key());
    EXPECT_EQ(Show(extra), "") << "line-sources.tsv names files that are no list";
}

QString Lower(const QString& text) { return text.toLower(); }

// The faults the evidence found: lines under another component's folder, and
// programs named so that Delete missed them.
TEST(ListSources, NoLineLiesInAFolderASourceGivesToAnotherComponent) {
    const QHash<QString, QStringList> lists = ReadListFiles();
    struct Foreign {
        const char* prefix;
        const char* owner;  // list allowed to hold it; empty: none
    };
    const Foreign foreign[] = {
        {"\\private\\2000f8c6\\", ""},                  // hnpresentationmodel, a platform library
        {"\\private\\10282e24\\", ""},                  // DrmRightsInfo.dll
        {"\\private\\10282c4c\\", ""},                  // an ECom implementation of the platform
        {"\\sys\\bin\\nss", ""},                        // the shared speech framework
        {"\\resource\\nss", ""},                        // its resources
        {"\\sys\\bin\\mpxpodcast", "MusicPlayer.txt"},  // the music player's podcast views
        {"\\sys\\bin\\mpxsqlitepodcast", "MusicPlayer.txt"},
        // The SyncML framework's notepad data provider: its stub claims them.
        {"\\sys\\bin\\nsmlnotepaddataprovider.", ""},
        {"\\resource\\plugins\\nsmlnotepaddataprovider", ""},
        {"\\resource\\nsmlnotepaddatastoreformat", ""},
    };
    for (auto list = lists.cbegin(); list != lists.cend(); ++list) {
        for (const QString& line : list.value()) {
            for (const Foreign& f : foreign) {
                if (Lower(line).startsWith(QString::fromLatin1(f.prefix))) {
                    EXPECT_EQ(list.key(), QString::fromLatin1(f.owner)) << line.toStdString();
                }
            }
        }
    }

    // A private or help folder belongs to one application; the system's own
    // shared folders (registrations, the central repository, a settings
    // server) hold files of many.
    static const QRegularExpression owned(uR"(^\\(private\\[0-9a-f]{8}|resource\\xhtml\\\d+\\0x[0-9a-f]{8})\\)"_s);
    const QSet<QString> shared{u"private\\10003a3f"_s, u"private\\10202be9"_s, u"private\\200159c0"_s};
    QHash<QString, QSet<QString>> owners;
    for (auto list = lists.cbegin(); list != lists.cend(); ++list) {
        const QString base = list.key().section(u'/', -1);
        for (const QString& line : list.value()) {
            const QRegularExpressionMatch m = owned.match(Lower(line));
            if (m.hasMatch() && !shared.contains(m.captured(1))) owners[m.captured(1)].insert(base);
        }
    }
    for (auto it = owners.cbegin(); it != owners.cend(); ++it)
        EXPECT_EQ(it.value().size(), 1) << it.key().toStdString() << " is in " << Show(it.value());
}

TEST(ListSources, TheCorrectedProgramsAndFoldersStayCorrected) {
    const QHash<QString, QStringList> lists = ReadListFiles();
    struct Correction {
        const char* list;
        const char* right;  // a line prefix the list must hold
        const char* wrong;  // a line prefix it must not hold
    };
    const Correction corrections[] = {
        {"ovi_store.txt", "\\sys\\bin\\ovistore_2002d07f.exe", "\\sys\\bin\\ovistore.exe"},
        {"zip_manager.txt", "\\sys\\bin\\zipmanager.exe", "\\sys\\bin\\zipmgr.exe"},
        {"TTS + Message Reader.txt", "\\sys\\bin\\messagereaderapplication.exe", "\\sys\\bin\\messagereader.exe"},
        {"quickoffice.txt", "\\sys\\bin\\qo_filemanager.exe", "\\sys\\bin\\quickoffice.exe"},
        {"quickoffice.txt", "\\sys\\bin\\quickpdfstub.exe", "\\private\\10003a3f\\import\\apps\\quickoffice_"},
        {"activenotes.txt", "\\private\\10281a31\\", "\\private\\2000f8c6\\"},
        {"dictionary.txt", "\\private\\200159d0\\", "\\private\\10282c4c\\"},
        {"musicshop.txt", "\\private\\101ffb51\\", "\\private\\10282bfc\\"},
        {"OVI Sync.txt", "\\private\\20016c02\\", "\\private\\2001fe2b\\"},
        {"podcasting.txt", "\\private\\1028190b\\", "\\private\\10282e24\\"},
        {"share online_sbaeo.txt", "\\private\\2002cc1f\\", "\\private\\2000fc5b\\"},
        {"Shazam.txt", "\\private\\20030c90\\", "\\private\\20022b10\\"},
        {"Switch.txt", "\\private\\101ff968\\", "\\private\\10282d8b\\"},
        {"TTS + Message Reader.txt", "\\private\\10201b00\\", "\\private\\2000b1a9\\"},
        {"Welcome2.txt", "\\private\\200122a4\\", "\\private\\2001fe58\\"},
        {"zip_manager.txt", "\\private\\2000023d\\", "\\private\\101f85c5\\"},
        {"lang/zip_manager.txt", "\\resource\\apps\\zipmanager", "\\resource\\apps\\zipmgr"},
        // Where its own stub puts the registration file.
        {"ImageEditor.txt", "\\private\\10003a3f\\import\\apps\\imageeditor_reg.rsc",
         "\\private\\10003a3f\\apps\\imageeditor_reg.rsc"},
    };
    for (const Correction& c : corrections) {
        const QStringList lines = lists.value(QString::fromLatin1(c.list));
        const auto holds = [&](const char* prefix) {
            return std::any_of(lines.begin(), lines.end(), [&](const QString& line) {
                return Lower(line).startsWith(QString::fromLatin1(prefix));
            });
        };
        EXPECT_TRUE(holds(c.right)) << c.list << " lacks " << c.right;
        EXPECT_FALSE(holds(c.wrong)) << c.list << " holds " << c.wrong;
    }
}

}  // namespace
}  // namespace vestrane
