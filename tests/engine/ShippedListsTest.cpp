// SPDX-License-Identifier: GPL-3.0-or-later
// The shipped lists against their applications' own records: the package
// stubs of the applications whose lists came from build files (a stub names
// every file its package owns, so it is the firmware's word), and the help
// content each application's build files place per language.
#include "engine/LanguageCodes.h"
#include "engine/SisPackage.h"
#include "platform/ListFile.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

namespace vestrane {
namespace {

using namespace Qt::StringLiterals;

const QString kLists = QStringLiteral(VESTRANE_SOURCE_DIR "/data/SISDel");
const QString kStubs = QStringLiteral(VESTRANE_SOURCE_DIR "/tests/data/sis-stubs/build-lists");

QStringList ReadLines(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString() << ": " << file.errorString().toStdString();
    return SplitListLines(QString::fromUtf8(file.readAll()));
}

// The files a stub names, as list lines. Where only the .pkg a stub is built
// from is published, its "" - "z:\..." lines are those files.
QStringList StubTargets(const QString& name) {
    QStringList targets;
    const QString path = kStubs + u'/' + name;
    if (name.endsWith(u".pkg"_s)) {
        static const QRegularExpression file(uR"re(^\s*""\s*-\s*"[A-Za-z!]:(\\[^"]*)")re"_s);
        for (const QString& line : ReadLines(path)) {
            const QRegularExpressionMatch m = file.match(line);
            if (m.hasMatch()) targets.append(m.captured(1));
        }
    } else {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        try {
            targets = ParseSisPackage(file.readAll()).lines;
        } catch (const SisFormatError& error) {
            ADD_FAILURE() << name.toStdString() << ": " << error.Text().toStdString();
        }
    }
    // A target written with a doubled backslash names the same file.
    for (QString& target : targets)
        while (target.contains(u"\\\\"_s)) target.replace(u"\\\\"_s, u"\\"_s);
    // These four packages own no file beside their stub; the others must read as some.
    static const QSet<QString> empty{u"Browser_stub.SIS"_s, u"VoiceRecorder_stub.sis"_s, u"mpxmusicplayerstub.sis"_s,
                                     u"multimediasharing_stub.SIS"_s};
    EXPECT_EQ(targets.isEmpty(), empty.contains(name)) << name.toStdString();
    return targets;
}

struct ListStubs {
    const char* list;
    QStringList stubs;
};

// Which stubs are whose, as tests/data/sis-stubs/build-lists/README.md maps them.
const QList<ListStubs>& Stubs() {
    static const QList<ListStubs> stubs{
        {"ApplicationUpdate", {u"iaupdate_stub.SIS"_s, u"iaupdater_stub.SIS"_s}},
        {"Chat", {u"ChatStubNG.SIS"_s}},
        {"Gallery", {u"glxgallery_stub.pkg"_s}},
        {"ImageEditor", {u"ImageEditor_stub.sis"_s, u"ImageEditorEngine_stub.pkg"_s}},
        {"Internet Phone", {u"commsconfig_stub.sis"_s}},
        {"MusicPlayer", {u"mpxmusicplayerstub.sis"_s, u"mpxplugins_stub.sis"_s}},
        {"Radio", {u"fmradio_stub.sis"_s}},
        {"VideoCall",
         {u"videotelui_stub.SIS"_s, u"videoteleng_stub.SIS"_s, u"vtmediatorplugin_stub.sis"_s,
          u"displaysink_stub.SIS"_s, u"videosource_stub.SIS"_s}},
        {"Videosharing", {u"multimediasharing_stub.SIS"_s}},
        {"browser", {u"Browser_stub.SIS"_s}},
        {"email", {u"commonemailstub.sis"_s}},
        {"voicerecorder", {u"VoiceRecorder_stub.sis"_s}},
        {"filebrowser", {u"FileBrowser_stub.pkg"_s}},
    };
    return stubs;
}

// A list and its language list, each line lower-cased (a firmware's names
// are found without regard to case).
struct ListLines {
    QSet<QString> plain;
    QSet<QString> language;
};

QSet<QString> LowerSet(const QStringList& lines) {
    QSet<QString> set;
    for (const QString& line : lines) set.insert(line.toLower());
    return set;
}

ListLines ReadList(const QString& base) {
    ListLines lines{LowerSet(LoadListFile(kLists + u'/' + base + u".txt"_s)), {}};
    if (QFile::exists(kLists + u"/lang/"_s + base + u".txt"_s))
        lines.language = LowerSet(LoadListFile(kLists + u"/lang/"_s + base + u".txt"_s));
    return lines;
}

// "X.r*" is every file whose name starts "X.r": the language variants and
// X.rsc alike. A registration file ("*_reg.r*", "*_reg.rs*") is never
// localised, so it stands for X_reg.rsc alone.
struct ResourcePattern {
    QString stem;  // X
    bool registration = false;
};

std::optional<ResourcePattern> AsResourcePattern(const QString& target) {
    static const QRegularExpression pattern(uR"(^(.*)\.rs?\*$)"_s, QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = pattern.match(target);
    if (!m.hasMatch()) return std::nullopt;
    return ResourcePattern{m.captured(1), m.captured(1).endsWith(u"_reg"_s, Qt::CaseInsensitive)};
}

// Any other pattern: "*" and "?" stand within one name, never across a
// backslash.
QRegularExpression AsNamePattern(const QString& target) {
    QString expression;
    for (const QChar c : target) {
        if (c == u'*')
            expression += u"[^\\\\]*"_s;
        else if (c == u'?')
            expression += u"[^\\\\]"_s;
        else
            expression += QRegularExpression::escape(QString(c));
    }
    return QRegularExpression(u'^' + expression + u'$', QRegularExpression::CaseInsensitiveOption);
}

bool IsPattern(const QString& target) { return target.contains(u'*') || target.contains(u'?'); }

bool Covers(const ListLines& list, const QString& target) {
    if (const std::optional<ResourcePattern> resource = AsResourcePattern(target)) {
        const QString stem = resource->stem.toLower();
        if (resource->registration) return list.plain.contains(stem + u".rsc"_s);
        return list.plain.contains(stem + u".rsc"_s) && list.language.contains(stem);
    }
    if (IsPattern(target)) {
        const QRegularExpression name = AsNamePattern(target);
        for (const QString& line : list.plain)
            if (name.match(line).hasMatch()) return true;
        return false;
    }
    return list.plain.contains(target.toLower());
}

// Whether `target` names the list line `line` (of the language list when
// `language`).
bool Names(const QString& target, const QString& line, bool language) {
    if (const std::optional<ResourcePattern> resource = AsResourcePattern(target)) {
        if (language) return !resource->registration && resource->stem.compare(line, Qt::CaseInsensitive) == 0;
        return (resource->stem + u".rsc"_s).compare(line, Qt::CaseInsensitive) == 0;
    }
    if (language) return false;
    if (IsPattern(target)) return AsNamePattern(target).match(line).hasMatch();
    return target.compare(line, Qt::CaseInsensitive) == 0;
}

// SOURCES.md names the stub files a list leaves out on purpose, one row each:
// | `ApplicationUpdate.txt` | `\sys\bin\iaupdateapi.dll` | why |
QHash<QString, QSet<QString>> ReadLeftOut() {
    static const QRegularExpression row(uR"(^\| `([^`]+)\.txt` \| `(\\[^`]+)` \| .+ \|$)"_s);
    QHash<QString, QSet<QString>> leftOut;
    for (const QString& line : ReadLines(kLists + u"/SOURCES.md"_s)) {
        const QRegularExpressionMatch m = row.match(line);
        if (m.hasMatch()) leftOut[m.captured(1)].insert(m.captured(2).toLower());
    }
    return leftOut;
}

TEST(ShippedLists, EveryFileOfAnApplicationsStubsIsInItsList) {
    const QHash<QString, QSet<QString>> leftOut = ReadLeftOut();
    QStringList lacking;
    QStringList leftOutYetCovered;
    for (const ListStubs& entry : Stubs()) {
        const QString base = QString::fromLatin1(entry.list);
        const ListLines list = ReadList(base);
        for (const QString& stub : entry.stubs) {
            for (const QString& target : StubTargets(stub)) {
                const bool covered = Covers(list, target);
                if (leftOut.value(base).contains(target.toLower())) {
                    if (covered) leftOutYetCovered.append(base + u": "_s + target);
                } else if (!covered) {
                    lacking.append(base + u": "_s + target + u" ("_s + stub + u')');
                }
            }
        }
    }
    EXPECT_EQ(lacking.join(u'\n').toStdString(), "") << "files a stub names that its list lacks";
    EXPECT_EQ(leftOutYetCovered.join(u'\n').toStdString(), "") << "named as left out in SOURCES.md, yet listed";
}

struct SourcedLine {
    QString listFile;  // "Chat.txt", "lang/Chat.txt"
    QString line;
    QString source;
    QString note;
};

QList<SourcedLine> ReadLineSources() {
    QList<SourcedLine> lines;
    for (const QString& text : ReadLines(kLists + u"/line-sources.tsv"_s)) {
        if (text.isEmpty() || text.startsWith(u'#')) continue;
        const QStringList fields = text.split(u'\t');
        if (fields.size() < 3) continue;
        lines.append({fields[0], fields[1], fields[2], fields.value(3)});
    }
    return lines;
}

// A line marked as taken from a stub names that stub in its note, and the
// stub names the line: a typo would delete nothing, or something else.
TEST(ShippedLists, EveryLineTakenFromAStubIsNamedByThatStub) {
    QHash<QString, QStringList> targets;
    for (const ListStubs& entry : Stubs())
        for (const QString& stub : entry.stubs) targets.insert(stub, StubTargets(stub));
    QStringList unnamed;
    qsizetype fromStubs = 0;
    for (const SourcedLine& s : ReadLineSources()) {
        if (s.source != u"stub"_s) continue;
        ++fromStubs;
        const QString base = s.listFile.section(u'/', -1).chopped(4);
        const auto own = std::find_if(Stubs().begin(), Stubs().end(), [&](const ListStubs& e) {
            return QString::fromLatin1(e.list) == base && e.stubs.contains(s.note);
        });
        if (own == Stubs().end()) {
            unnamed.append(s.listFile + u": "_s + s.line + u" cites "_s + s.note + u", no stub of that list"_s);
            continue;
        }
        const bool language = s.listFile.startsWith(u"lang/"_s);
        const QStringList& named = targets[s.note];
        if (std::none_of(named.begin(), named.end(), [&](const QString& t) { return Names(t, s.line, language); }))
            unnamed.append(s.listFile + u": "_s + s.line + u" is not named by "_s + s.note);
    }
    EXPECT_GT(fromStubs, 0);
    EXPECT_EQ(unnamed.join(u'\n').toStdString(), "");
}

struct Help {
    const char* list;
    const char* uid;
    const char* buildFile;  // the application's own help build file, as SOURCES.md names it
};

// Each build list's help content, placed by its application's own
// *helps_variant.iby: LOCALISE(...\resource\xhtml\%02d\0x<UID>\...) puts the
// four files in one folder per language of the firmware.
constexpr Help kHelp[] = {
    {"ApplicationUpdate", "0x2000F85A", "iaupdate/help/rom/iaupdatehelps_variant.iby"},
    {"Calc", "0x10005902", "extras/calcsoft/help/rom/calcsofthelps_variant.iby"},
    {"Chat", "0x101F4673", "help/rom/imhelps_variant.iby"},
    {"Converter", "0x101F4668", "extras/converter/help/rom/converterhelps_variant.iby"},
    {"FileManager", "0x101F84EB", "filemanager/help/rom/filemanagerhelps_variant.iby"},
    {"Gallery", "0x200009EE", "photosgallery/help/rom/photossuitehelps_variant.iby"},
    {"ImageEditor", "0x101FFA91", "imageeditor/imageeditorApp/help/rom/imageeditorapphelps_variant.iby"},
    {"ImagePrint", "0x101FFA84", "sf/app/printing/ImagePrint/help/rom/imageprintuihelps_variant.iby"},
    {"Internet Phone", "0x1020E566", "commsconfig/help/rom/cscapplicationuihelps_variant.iby"},
    {"MusicPlayer", "0x102072C3", "mpxmusicplayer/help/rom/mpxmusicplayerhelps_variant.iby"},
    {"Notes", "0x10005907", "notepad/help/rom/notepadhelps_variant.iby"},
    {"Operator Menu", "0x10008D5E", "browserui/operatormenu/help/rom/operatormenuhelps_variant.iby"},
    {"Radio", "0x10207A89", "fmradio/help/rom/fmradiohelps_variant.iby"},
    {"Speeddial", "0x1000590A", "phonebookui/Speeddial/help/rom/speeddialhelps_variant.iby"},
    {"VOICECOMMANDS", "0x101F8555", "voiceui/vcommand/help/rom/vcommandhelps_variant.iby"},
    {"Videosharing", "0x10282391", "mmsharing/mmshui/help/rom/mmshuihelps_variant.iby"},
    {"WLAN", "0x10281CAA", "wlanutilities/wlansniffer/help/rom/wlansnifferhelps_variant.iby"},
    {"browser", "0x10008d39", "browserui/browser/help/rom/browseruihelps_variant.iby"},
    {"email", "0x2001E277", "help/rom/emailhelphelps_variant.iby"},
    {"search", "0x10282411", "searchui/help/rom/searchuihelps_variant.iby"},
    {"voicerecorder", "0x100058CA", "voicerecorder/help/rom/voicerechelps_variant.iby"},
};

// The list format cannot say "every language folder" (a language line only
// takes a suffix), so the help files are plain lines for every language code
// a firmware can hold; those of languages it lacks are skipped.
TEST(ShippedLists, EveryBuildListHoldsItsHelpInEveryLanguageWithItsBuildFile) {
    QHash<QString, QHash<QString, SourcedLine>> sources;  // list file -> lower-cased line -> its source
    for (const SourcedLine& s : ReadLineSources()) sources[s.listFile].insert(s.line.toLower(), s);
    const QStringList sourcesText = ReadLines(kLists + u"/SOURCES.md"_s);

    const char* const files[] = {"contents.zip", "index.xml", "keywords.xml", "meta.xml"};
    for (const Help& help : kHelp) {
        const QString listFile = QString::fromLatin1(help.list) + u".txt"_s;
        const QString buildFile = QString::fromLatin1(help.buildFile);
        const QSet<QString> lines = LowerSet(LoadListFile(kLists + u'/' + listFile));
        const QString row = u"| `"_s + listFile + u"` | "_s;
        EXPECT_TRUE(std::any_of(sourcesText.begin(), sourcesText.end(),
                                [&](const QString& line) {
                                    return line.startsWith(row) && line.contains(u"public build file: "_s) &&
                                           line.contains(buildFile);
                                }))
            << help.list << ": its row in SOURCES.md does not name " << help.buildFile;
        QStringList missing;
        QStringList unsourced;
        for (const QString& code : LanguageCodes()) {
            for (const char* file : files) {
                const QString line = u"\\resource\\xhtml\\"_s + code + u'\\' + QString::fromLatin1(help.uid) + u'\\' +
                                     QString::fromLatin1(file);
                if (!lines.contains(line.toLower())) {
                    missing.append(line);
                    continue;
                }
                const SourcedLine s = sources.value(listFile).value(line.toLower());
                if (s.source != u"build"_s || s.note != buildFile) unsourced.append(line + u' ' + s.source);
            }
        }
        EXPECT_EQ(missing.size(), 0) << help.list << " lacks " << missing.value(0).toStdString() << " and "
                                     << missing.size() - 1 << " more";
        EXPECT_EQ(unsourced.join(u'\n').toStdString(), "")
            << help.list << ": help lines not sourced to " << help.buildFile;
    }
}

}  // namespace
}  // namespace vestrane
