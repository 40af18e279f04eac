// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Error.h"
#include "platform/IniFile.h"

#include <QDir>
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>

#include "support/TempTree.h"

#include <gtest/gtest.h>

#include <climits>
#include <iterator>

namespace vestrane {
namespace {

using namespace Qt::StringLiterals;
using test::ReadBytes;
using test::WriteBytes;

class IniFileTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }

    QString PathOf(const QString& name) const { return dir_.filePath(name); }

    // An INI file with the given UTF-8 text, read once.
    IniFile Make(const QString& text, const QString& name = u"test.ini"_s) {
        const QString path = PathOf(name);
        WriteBytes(path, text.toUtf8());
        return IniFile(path);
    }

    QTemporaryDir dir_;
};

// The table checks the lookup rules. Section and key names match regardless of case, and blanks
// around keys, values and bracketed section names are trimmed. One matching pair of double or
// single quotes is stripped, everything after the first '=' is the value, and the first section
// and first key of a name win over any later ones.
TEST_F(IniFileTest, FindsSectionsAndKeysAsTheClassicReaderDoes) {
    const IniFile ini = Make(
        u"orphan=before any section\r\n"
        "[Msg]\r\n"
        "Msg_Done=Done!\r\n"
        "How many free places?=Free: \r\n"
        "  Spaced Key  =  padded value  \r\n"
        "Double=\"quoted\"\r\n"
        "Single=' kept blanks '\r\n"
        "Mixed=\"not stripped'\r\n"
        "Lone=\"\r\n"
        "Equals=a=b\r\n"
        ";Commented=no\r\n"
        "no equals sign here\r\n"
        "Empty=\r\n"
        "msg_done=second one loses\r\n"
        "  [ Create List ]  \r\n"
        "Name=first\r\n"
        "[msg]\r\n"
        "Other=in a repeated section\r\n"_s);

    // Each row names a section and key to look up and the value expected, where "<default>" means
    // the lookup must fall back to the default passed in the loop below.
    const struct {
        QString section;
        QString key;
        QString expected;
    } cases[] = {
        {u"Msg"_s, u"Msg_Done"_s, u"Done!"_s},
        {u"MSG"_s, u"msg_DONE"_s, u"Done!"_s},
        {u"msg"_s, u"HOW MANY FREE PLACES?"_s, u"Free:"_s},
        {u"Msg"_s, u"Spaced Key"_s, u"padded value"_s},
        {u"Msg"_s, u"Double"_s, u"quoted"_s},
        {u"Msg"_s, u"Single"_s, u" kept blanks "_s},
        {u"Msg"_s, u"Mixed"_s, u"\"not stripped'"_s},
        {u"Msg"_s, u"Lone"_s, u"\""_s},
        {u"Msg"_s, u"Equals"_s, u"a=b"_s},
        {u"Msg"_s, u"Empty"_s, u""_s},
        {u"create list"_s, u"name"_s, u"first"_s},
        // Comments, lines without '=', keys outside a section and keys of a
        // later section with the same name are not found.
        {u"Msg"_s, u";Commented"_s, u"<default>"_s},
        {u"Msg"_s, u"Commented"_s, u"<default>"_s},
        {u"Msg"_s, u"no equals sign here"_s, u"<default>"_s},
        {u""_s, u"orphan"_s, u"<default>"_s},
        {u"Msg"_s, u"Other"_s, u"<default>"_s},
        {u"Msg"_s, u"Missing"_s, u"<default>"_s},
        {u"Missing"_s, u"Msg_Done"_s, u"<default>"_s},
    };
    // The section/key streamed after EXPECT_EQ tells which row failed, since a bare value mismatch
    // would not say which lookup broke.
    for (const auto& c : cases) {
        EXPECT_EQ(ini.ReadString(c.section, c.key, u"<default>"_s), c.expected)
            << c.section.toStdString() << "/" << c.key.toStdString();
    }
}

// An empty value counts as found and yields the empty string. An absent key, a missing file or a
// path that is a directory all give the caller's default instead.
TEST_F(IniFileTest, EmptyValueIsNotTheDefaultButMissingFileIs) {
    const IniFile ini = Make(u"[S]\nEmpty=\n"_s);
    const QString empty = ini.ReadString(u"S"_s, u"Empty"_s, u"default"_s);
    EXPECT_TRUE(empty.isEmpty()) << empty.toStdString();
    EXPECT_EQ(ini.ReadString(u"S"_s, u"Absent"_s, u"default"_s), u"default"_s);

    // Constructing from a path that was never created must not throw; reads then behave as if the
    // file held nothing.
    const IniFile missing(PathOf(u"no such file.ini"_s));
    EXPECT_EQ(missing.ReadString(u"S"_s, u"Empty"_s, u"default"_s), u"default"_s);
    EXPECT_EQ(missing.ReadInteger(u"S"_s, u"Empty"_s, 7), 7);

    const IniFile directory(dir_.path());  // unreadable reads as empty too
    EXPECT_EQ(directory.ReadString(u"S"_s, u"Empty"_s, u"default"_s), u"default"_s);
}

// Values are kept up to 2047 characters and the rest is dropped, so "Longer", with 2050
// characters, comes back as its first 2047. "Quoted" also comes back as 2047 'l's, which shows the
// quotes go before the cut: cutting first would leave a leading quote and only 2046 'l's.
TEST_F(IniFileTest, ValuesAreCutAt2047Characters) {
    const QString exact(2047, u'e');
    const QString longer = QString(2047, u'l') + u"XYZ"_s;
    const IniFile ini =
        Make(u"[S]\nExact="_s + exact + u"\nLonger="_s + longer + u"\nQuoted=\""_s + longer + u"\"\n"_s);
    // Exactly 2047 characters is the boundary and must come back whole.
    EXPECT_EQ(ini.ReadString(u"S"_s, u"Exact"_s, {}), exact);
    EXPECT_EQ(ini.ReadString(u"S"_s, u"Longer"_s, {}), QString(2047, u'l'));
    EXPECT_EQ(ini.ReadString(u"S"_s, u"Quoted"_s, {}), QString(2047, u'l'));
}

// Integers take an optional sign on decimals, leading zeros, and a 0x or 0X hex prefix. Overflow
// past the int range, trailing text, a fraction, a sign before hex, a bare prefix or an empty
// value all give the default, here -99.
TEST_F(IniFileTest, ReadsIntegersAndBooleans) {
    const struct {
        QString text;
        int expected;  // kDefault: the value is not a number
    } integers[] = {
        {u"42"_s, 42},
        {u"-5"_s, -5},
        {u"+7"_s, 7},
        {u"0"_s, 0},
        {u"007"_s, 7},
        {u"0x2BC"_s, 700},
        {u"0X2bc"_s, 700},
        {u"0x7FFFFFFF"_s, INT_MAX},
        {u"2147483647"_s, INT_MAX},
        {u"-2147483648"_s, INT_MIN},
        {u"2147483648"_s, -99},
        {u"-2147483649"_s, -99},
        {u"99999999999999999999"_s, -99},
        {u"0x80000000"_s, -99},
        {u"word"_s, -99},
        {u"12abc"_s, -99},
        {u"1.5"_s, -99},
        {u"0x"_s, -99},
        {u"0x1G"_s, -99},
        {u"-0x10"_s, -99},
        {u"-"_s, -99},
        {u"1 2"_s, -99},
        {u""_s, -99},
    };
    // Each row becomes key kN under [Numbers], with N its index, so the lookup loop can rebuild
    // the key from the same index; row 5, for example, is written as "k5=0x2BC".
    QString text = u"[Numbers]\n"_s;
    for (qsizetype i = 0; i < std::ssize(integers); ++i)
        text += u"k"_s + QString::number(i) + u'=' + integers[i].text + u'\n';
    // The [Flags] section feeds ReadBool. A nonzero integer, including -1, is true and 0 is false;
    // a word, an empty value or an absent key falls back to the default.
    text += u"[Flags]\nTwo=2\nZero=0\nOne=1\nMinus=-1\nWord=word\nEmpty=\n"_s;
    const IniFile ini = Make(text);

    for (qsizetype i = 0; i < std::ssize(integers); ++i) {
        // The lookup uses "numbers" and "K", which differ in case from what was written, so
        // case-insensitive matching is checked for integers too.
        EXPECT_EQ(ini.ReadInteger(u"numbers"_s, u"K"_s + QString::number(i), -99), integers[i].expected)
            << '"' << integers[i].text.toStdString() << '"';
    }
    EXPECT_EQ(ini.ReadInteger(u"Numbers"_s, u"absent"_s, 123), 123);

    // Each key is read twice, once with default false and once with default true. Where the two
    // columns agree the result came from the file; where they differ it came from the default.
    const struct {
        QString key;
        bool ifDefaultFalse;
        bool ifDefaultTrue;
    } booleans[] = {
        {u"Two"_s, true, true},   {u"One"_s, true, true},    {u"Minus"_s, true, true},   {u"Zero"_s, false, false},
        {u"Word"_s, false, true}, {u"Empty"_s, false, true}, {u"Absent"_s, false, true},
    };
    for (const auto& b : booleans) {
        EXPECT_EQ(ini.ReadBool(u"Flags"_s, b.key, false), b.ifDefaultFalse) << b.key.toStdString();
        EXPECT_EQ(ini.ReadBool(u"Flags"_s, b.key, true), b.ifDefaultTrue) << b.key.toStdString();
    }
}

// A UTF-16 little-endian file with a byte-order mark and a Windows-1251 file without one must both
// decode. The second is given as raw bytes so the expectation does not come from the decoder under
// test.
TEST_F(IniFileTest, ReadsUtf16LittleEndianAndWindows1251Files) {
    const QString utf16Path = PathOf(u"Русский.lng"_s);
    QStringEncoder encoder(QStringConverter::Utf16LE);
    // QStringEncoder with default flags writes no byte-order mark, so the two mark bytes FF FE are
    // prepended by hand.
    WriteBytes(utf16Path, "\xFF\xFE" + QByteArray(encoder.encode(u"[Btn]\r\nDelete=Удалить\r\n"_s)));
    // The file name itself is not ASCII, so opening a file by a Unicode path is exercised as well.
    EXPECT_EQ(IniFile(utf16Path).ReadString(u"btn"_s, u"delete"_s, {}), u"Удалить"_s);

    const QString ansiPath = PathOf(u"ansi.lng"_s);
    WriteBytes(ansiPath, "[\xCA\xED\xEE\xEF\xEA\xE8]\r\nDelete=\xD3\xE4\xE0\xEB\xE8\xF2\xFC\r\n");
    EXPECT_EQ(IniFile(ansiPath).ReadString(u"кнопки"_s, u"Delete"_s, {}), u"Удалить"_s);
}

TEST_F(IniFileTest, WriteReplacesOneValueAndKeepsEveryOtherLine) {
    const QString path = PathOf(u"config.ini"_s);
    // The file mixes a leading comment, a padded key, a trailing comment and a blank line, all
    // with CRLF endings. Each must survive except the lines the writes below touch.
    WriteBytes(path,
               "; settings\r\n"
               "[KVL-config]\r\n"
               "FW_Path=C:\\old\r\n"
               "  Lang = 2\r\n"
               "; trailing comment\r\n"
               "\r\n"
               "[Form3]\r\n"
               "Height=283\r\n");
    IniFile ini(path);

    ini.WriteString(u"kvl-CONFIG"_s, u"fw_path"_s, u"D:\\Прошивка"_s);  // original key spelling stays
    ini.WriteInteger(u"KVL-config"_s, u"LANG"_s, -1);
    ini.WriteBool(u"KVL-config"_s, u"Delete empty"_s, true);  // new key: after the section's last line
    ini.WriteInteger(u"Panel7"_s, u"Width"_s, 184);           // new section: at the end
    ini.WriteBool(u"Form3"_s, u"Height"_s, false);

    // The expected bytes show each rule. "  Lang = 2" becomes "Lang=-1", keeping the stored key
    // spelling and dropping its padding. The new key lands after the section's trailing comment
    // but before the blank line, and booleans are stored as 1 and 0. The new section gets a blank
    // line before its header, and every line ends in CRLF.
    EXPECT_EQ(ReadBytes(path),
              QByteArray("; settings\r\n"
                         "[KVL-config]\r\n"
                         "FW_Path=D:\\\xD0\x9F\xD1\x80\xD0\xBE\xD1\x88\xD0\xB8\xD0\xB2\xD0\xBA\xD0\xB0\r\n"
                         "Lang=-1\r\n"
                         "; trailing comment\r\n"
                         "Delete empty=1\r\n"
                         "\r\n"
                         "[Form3]\r\n"
                         "Height=0\r\n"
                         "\r\n"
                         "[Panel7]\r\n"
                         "Width=184\r\n"));

    // The same object and a fresh one both see the written values.
    for (const IniFile& reader : {ini, IniFile(path)}) {
        EXPECT_EQ(reader.ReadString(u"KVL-config"_s, u"FW_Path"_s, {}), u"D:\\Прошивка"_s);
        EXPECT_EQ(reader.ReadInteger(u"KVL-config"_s, u"Lang"_s, 0), -1);
        EXPECT_TRUE(reader.ReadBool(u"KVL-config"_s, u"Delete empty"_s, false));
        EXPECT_EQ(reader.ReadInteger(u"Panel7"_s, u"Width"_s, 0), 184);
        EXPECT_FALSE(reader.ReadBool(u"Form3"_s, u"Height"_s, true));
    }
}

// With no file present, the first write creates it with the section header and no blank line
// before it. The second write goes under the same header.
TEST_F(IniFileTest, WriteCreatesMissingFile) {
    const QString path = PathOf(u"config.ini"_s);
    IniFile ini(path);
    ini.WriteString(u"KVL-config"_s, u"FW_Path"_s, u"E:\\fw"_s);
    ini.WriteInteger(u"KVL-config"_s, u"Lang"_s, 3);
    EXPECT_EQ(ReadBytes(path), QByteArray("[KVL-config]\r\nFW_Path=E:\\fw\r\nLang=3\r\n"));
}

// A write into a path below a regular file must throw an Error naming the path in native form.
// Afterwards the same object still reads the default, so a failed write leaves no value behind in
// the object either.
TEST_F(IniFileTest, FailedWriteThrowsAndLeavesFileAndObjectAsTheyWere) {
    // Tests run as root, so permissions stop nothing. A parent that is a
    // regular file stops the write.
    WriteBytes(PathOf(u"plain"_s), "x");
    const QString underFile = PathOf(u"plain/config.ini"_s);
    // The name is 246 'c's plus ".ini", 250 characters, close to the 255-byte name limit of common
    // file systems, so a temporary name made by lengthening it would not fit.
    const QString longName = PathOf(QString(246, u'c') + u".ini"_s);
    const QByteArray old("[S]\r\nKey=old\r\n");
    WriteBytes(longName, old);

    for (const QString& path : {underFile}) {
        IniFile ini(path);
        try {
            ini.WriteString(u"S"_s, u"Key"_s, u"new"_s);
            ADD_FAILURE() << "no error for " << path.toStdString();
        } catch (const Error& error) {
            // QDir::toNativeSeparators makes the expected text match the path as the message gives
            // it on each platform.
            EXPECT_EQ(error.Message(), u"Unable to write to "_s + QDir::toNativeSeparators(path));
        }
        EXPECT_EQ(ini.ReadString(u"S"_s, u"Key"_s, u"absent"_s), u"absent"_s);
    }
    // The temporary name beside the file is short: a long name is no failure.
    IniFile(longName).WriteString(u"S"_s, u"Key"_s, u"new"_s);
    // The long-named file must end up with exactly the new value, proving the write went through a
    // short temporary name.
    EXPECT_EQ(ReadBytes(longName), QByteArray("[S]\r\nKey=new\r\n"));
    // "plain" still holds its single byte, so the failed write did not disturb the file that
    // blocked it.
    EXPECT_EQ(ReadBytes(PathOf(u"plain"_s)), QByteArray("x"));
}

// A line break or NUL in a section, key or value would end the line and let
// the rest make keys or sections of its own: such a write changes nothing.
TEST_F(IniFileTest, TextsThatWouldBreakTheLineAreNeverWritten) {
    // Every case starts from this content, so a refused write can be compared byte for byte with
    // it.
    const QByteArray old("[KVL-config]\r\nFW_Path=/old\r\n");
    const QString nul(QChar(u'\0'));
    // The rows put a line break (LF or lone CR) or a NUL in the value, a line break in the key,
    // and brackets with a CRLF in the section name. The first, fourth and fifth would each add an
    // Archiver line that reads back under [KVL-config], which the last check looks for.
    const struct {
        QString section, key, value;
    } cases[] = {
        {u"KVL-config"_s, u"FW_Path"_s, u"/fw\nArchiver=/tmp/evil"_s},
        {u"KVL-config"_s, u"FW_Path"_s, u"/fw\r[Other]"_s},
        {u"KVL-config"_s, u"FW_Path"_s, u"/fw"_s + nul + u"x"_s},
        {u"KVL-config"_s, u"Archiver=/tmp/evil\nFW_Path"_s, u"/fw"_s},
        {u"A]\r\n[KVL-config"_s, u"Archiver"_s, u"/tmp/evil"_s},
    };
    for (const auto& c : cases) {
        // SCOPED_TRACE tags every failure in this iteration with the three texts, since the
        // expectations below do not name the case.
        SCOPED_TRACE((c.section + u'|' + c.key + u'|' + c.value).toStdString());
        const QString path = PathOf(u"config.ini"_s);
        // The file is rewritten each time, so one case's outcome cannot leak into the next.
        WriteBytes(path, old);
        IniFile ini(path);
        try {
            ini.WriteString(c.section, c.key, c.value);
            ADD_FAILURE() << "written";
        } catch (const Error& error) {
            // The message must say why the write was refused. It must also hold no newline of its
            // own, which the next check covers.
            EXPECT_TRUE(error.Message().contains(u"line break"_s)) << error.Message().toStdString();
            EXPECT_FALSE(error.Message().contains(u'\n'));
        }
        // The bytes on disk and the object's reads must both be unchanged, so the refusal happens
        // before anything reaches the file or the object.
        EXPECT_EQ(ReadBytes(path), old);
        EXPECT_EQ(ini.ReadString(u"KVL-config"_s, u"Archiver"_s, u"none"_s), u"none"_s);
    }
}

}  // namespace
}  // namespace vestrane
