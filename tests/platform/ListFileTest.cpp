// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Error.h"
#include "platform/ListFile.h"

#include <QDir>
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>

#include "support/TempTree.h"

#include <gtest/gtest.h>

#include <string>

namespace vestrane {
namespace {

using namespace Qt::StringLiterals;
using test::ReadBytes;
using test::WriteBytes;

// Lets failures print Qt text readably.
std::string Show(const QStringList& lines) { return u"["_s.append(lines.join(u"|"_s)).append(u']').toStdString(); }

// Encode returns the text in the given encoding with no byte-order mark; cases that need a mark
// prepend it themselves.
QByteArray Encode(QStringConverter::Encoding encoding, const QString& text) {
    QStringEncoder encoder(encoding);
    return encoder.encode(text);
}

// Two lines that need more than ASCII, including Windows-1251 bytes outside
// the contiguous А..я block (Ё, №, «, »).
const QString kFirst = u"\\system\\apps\\Приложение"_s;
const QString kSecond = u"Ёлка №5 «да»"_s;

// The same two lines, written in five encodings, must decode and split identically. A mark selects
// UTF-8 or UTF-16 of either byte order; unmarked bytes that are valid UTF-8 are read as UTF-8, and
// anything else as Windows-1251.
TEST(DecodeListText, EveryEncodingGivesTheSameLines) {
    const QString text = kFirst + u"\r\n"_s + kSecond + u"\r\n"_s;
    // Windows-1251 written out byte by byte, so the table under test does
    // not also produce the expectation.
    const QByteArray cp1251 = QByteArray(
        "\\system\\apps\\\xCF\xF0\xE8\xEB\xEE\xE6\xE5\xED\xE8\xE5\r\n"
        "\xA8\xEB\xEA\xE0 \xB9"
        "5 \xAB\xE4\xE0\xBB\r\n");
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"UTF-8 with mark", "\xEF\xBB\xBF" + text.toUtf8()},
        {"UTF-16 LE with mark", "\xFF\xFE" + Encode(QStringConverter::Utf16LE, text)},
        {"UTF-16 BE with mark", "\xFE\xFF" + Encode(QStringConverter::Utf16BE, text)},
        {"UTF-8 without mark", text.toUtf8()},
        {"Windows-1251", cp1251},
    };
    // The final CRLF adds no empty line, so every case must give exactly the two lines.
    for (const auto& c : cases) {
        const QStringList lines = SplitListLines(DecodeListText(c.bytes));
        EXPECT_EQ(lines, (QStringList{kFirst, kSecond})) << c.name << ": " << Show(lines);
    }
}

// A single invalid sequence anywhere switches the whole input to one character per byte. For
// example, "ok\xD0" becomes three characters, and the unassigned byte 0x98 maps to U+0098 rather
// than to a replacement character.
TEST(DecodeListText, InvalidUtf8FallsBackToWindows1251) {
    // Each of these is a byte sequence a lax UTF-8 reader would accept or
    // silently repair; all of them must make the file single-byte text.
    const struct {
        const char* name;
        QByteArray bytes;
        QString expected;
    } cases[] = {
        {"overlong slash", "a\xC0\xAF", u"aАЇ"_s},    {"overlong three-byte", "\xE0\x80\xAF", u"аЂЇ"_s},
        {"surrogate", "\xED\xA0\x80", u"н\u00A0Ђ"_s}, {"above U+10FFFF", "\xF4\x90\x80\x80", u"ф\u0452ЂЂ"_s},
        {"truncated at end", "ok\xD0", u"okР"_s},     {"truncated before ASCII", "\xE2\x82x", u"в\u201Ax"_s},
        {"stray continuation", "x\x80y", u"xЂy"_s},   {"unassigned byte 0x98", "\x98", u"\u0098"_s},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DecodeListText(c.bytes), c.expected) << c.name << ": " << DecodeListText(c.bytes).toStdString();
}

// The strict check must still accept a valid four-byte sequence, whose character UTF-16 stores as
// a surrogate pair.
TEST(DecodeListText, ValidUtf8OfEveryLengthStaysUtf8) {
    const QString text = u"A\u00E9\u20AC\U0001F600"_s;  // one to four bytes
    EXPECT_EQ(DecodeListText(text.toUtf8()), text);
}

// The first NUL ends the text in every encoding. In UTF-16 the NUL is a whole zero code unit, not
// one zero byte, since every ASCII character there carries a zero byte.
TEST(DecodeListText, NulEndsTheText) {
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"UTF-8 with mark", QByteArray("\xEF\xBB\xBF"
                                       "a\r\nb\0c\r\nd",
                                       12)},
        {"UTF-16 LE", QByteArray("\xFF\xFE"
                                 "a\0\r\0\n\0b\0\0\0c\0",
                                 14)},
        {"UTF-16 BE", QByteArray("\xFE\xFF"
                                 "\0a\0\r\0\n\0b\0\0\0c",
                                 14)},
        // Junk after the NUL must not decide the encoding of what comes before.
        {"UTF-8 then junk", QByteArray("a\r\nb\0\xFF", 6)},
    };
    for (const auto& c : cases) {
        const QStringList lines = SplitListLines(DecodeListText(c.bytes));
        EXPECT_EQ(lines, (QStringList{u"a"_s, u"b"_s})) << c.name << ": " << Show(lines);
    }
    const QByteArray cyrillic("\xCF\xF0\0\xD0\x9F", 5);  // "Пр" in Windows-1251, then UTF-8 "П"
    // The bytes after the NUL neither appear in the result nor sway the choice of encoding.
    EXPECT_EQ(DecodeListText(cyrillic), u"Пр"_s);
}

// UTF-16 input of odd length loses its last lone byte. The 5 bytes here are the 2-byte mark, one
// 2-byte unit and one dropped byte.
TEST(DecodeListText, MarkIsDroppedAndOddUtf16ByteIgnored) {
    EXPECT_EQ(DecodeListText(QByteArray("\xFF\xFE"
                                        "a\0b",
                                        5)),
              u"a"_s);
    EXPECT_EQ(DecodeListText(QByteArray("\xFE\xFF"
                                        "\0a\0",
                                        5)),
              u"a"_s);
    // A mark with nothing after it decodes to an empty string, for UTF-16 and UTF-8 alike.
    EXPECT_EQ(DecodeListText(QByteArray("\xFF\xFE", 2)), QString());
    EXPECT_EQ(DecodeListText(QByteArray("\xEF\xBB\xBF", 3)), QString());
    // Only the first mark is a mark; a second one is text.
    EXPECT_EQ(DecodeListText(QByteArray("\xFF\xFE\xFF\xFE"
                                        "a\0",
                                        6)),
              u"\uFEFFa"_s);
    // Empty input gives an empty string rather than failing during mark detection.
    EXPECT_EQ(DecodeListText(QByteArray()), QString());
}

// A line ends at CRLF, LF or a lone CR, and a final ending adds no empty line. For example,
// "a\r\r\nb" is a CR and then a CRLF, giving "a", "", "b". Blanks and a leading ';' stay, because
// splitting neither trims nor treats comments specially.
TEST(SplitListLines, LineEndings) {
    const struct {
        QString text;
        QStringList lines;
    } cases[] = {
        {u""_s, {}},
        {u"a"_s, {u"a"_s}},
        {u"a\r\nb"_s, {u"a"_s, u"b"_s}},
        {u"a\r\n"_s, {u"a"_s}},
        {u"a\n\nb"_s, {u"a"_s, u""_s, u"b"_s}},
        {u"a\rb"_s, {u"a"_s, u"b"_s}},
        {u"a\n\rb"_s, {u"a"_s, u""_s, u"b"_s}},
        {u"a\r\r\nb"_s, {u"a"_s, u""_s, u"b"_s}},
        {u"\r\n"_s, {u""_s}},
        {u"\r\n\r\n"_s, {u""_s, u""_s}},
        {u"a\r\nb\r"_s, {u"a"_s, u"b"_s}},
        {u" a \t\r\n  \r\n;b"_s, {u" a \t"_s, u"  "_s, u";b"_s}},
    };
    for (const auto& c : cases) {
        const QStringList lines = SplitListLines(c.text);
        // CR and LF are escaped in the failure message so the input shows on one line.
        EXPECT_EQ(lines, c.lines) << QString(c.text).replace(u'\r', u"\\r"_s).replace(u'\n', u"\\n"_s).toStdString()
                                  << " gave " << Show(lines);
    }
}

// Each test gets a fresh temporary directory, checked valid in SetUp before any path is built from
// it.
class ListFileTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
    QString PathOf(const QString& name) const { return dir_.filePath(name); }

    QTemporaryDir dir_;
};

// The UTF-16 mark is recognised, and mixed CRLF and LF endings, including a blank line, all come
// back as separate lines.
TEST_F(ListFileTest, LoadsLinesFromFile) {
    const QString path = PathOf(u"list.txt"_s);
    WriteBytes(path, "\xFF\xFE" + Encode(QStringConverter::Utf16LE, u"\\a\r\n\\б\n\n\\c"_s));
    EXPECT_EQ(LoadListFile(path), (QStringList{u"\\a"_s, u"\\б"_s, u""_s, u"\\c"_s}));
}

// A missing file and a directory must both throw. The message starts with the native path and a
// colon, then adds the reason.
TEST_F(ListFileTest, MissingFileOrDirectoryThrowsNamingTheFile) {
    const QString missing = PathOf(u"absent.txt"_s);
    for (const QString& path : {missing, dir_.path()}) {
        try {
            LoadListFile(path);
            ADD_FAILURE() << "no error for " << path.toStdString();
        } catch (const Error& error) {
            const QString prefix = u"Cannot open list file "_s + QDir::toNativeSeparators(path) + u": "_s;
            EXPECT_TRUE(error.Message().startsWith(prefix)) << error.Message().toStdString();
            // Being longer than the prefix proves that some reason follows the colon.
            EXPECT_GT(error.Message().size(), prefix.size()) << "no reason given";
        }
    }
}

// Saving ends every line, the last included, with CRLF, and an empty list writes a zero-byte file
// that loads back as no lines.
TEST_F(ListFileTest, SaveWritesUtf8WithCrLfAfterEveryLine) {
    const QString path = PathOf(u"user.txt"_s);
    WriteBytes(path, QByteArray(100, 'x'));  // longer than the new content: nothing of it may remain
    const QStringList lines{u"\\sys\\bin\\Тест.exe"_s, u""_s, u" blank "_s};
    SaveListFile(path, lines);
    // The expected bytes begin straight with the first line's text, so no byte-order mark is
    // written for ordinary lines.
    EXPECT_EQ(ReadBytes(path), QByteArray("\\sys\\bin\\\xD0\xA2\xD0\xB5\xD1\x81\xD1\x82.exe\r\n\r\n blank \r\n"));
    EXPECT_EQ(LoadListFile(path), lines);

    SaveListFile(path, {});
    EXPECT_EQ(ReadBytes(path), QByteArray());
    EXPECT_EQ(LoadListFile(path), QStringList());
}

// A first line that begins with U+FEFF (a second mark after the file's own)
// keeps it: dropped, "\uFEFF[Section]" would come back as a section header.
TEST_F(ListFileTest, AFirstLineBeginningWithAByteOrderMarkCharacterComesBackWhole) {
    const QString path = PathOf(u"marked.txt"_s);
    const QStringList lines{QChar(0xFEFF) + u"[AppCheck]"_s, u"Key=Value"_s};
    SaveListFile(path, lines);
    EXPECT_EQ(LoadListFile(path), lines);
}

// 70000 lines is more than the 65535 a 16-bit count can hold, so a narrow line counter would wrap
// and drop lines.
TEST_F(ListFileTest, NoLimitOnTheNumberOfLines) {
    QStringList lines;
    for (int i = 0; i < 70000; ++i) lines.append(u"\\line"_s + QString::number(i));
    const QString path = PathOf(u"long.txt"_s);
    SaveListFile(path, lines);
    EXPECT_EQ(LoadListFile(path), lines);
}

TEST_F(ListFileTest, FailedSaveThrowsAndLeavesOldFileWhole) {
    // Tests run as root, so permissions stop nothing. A parent that is a
    // regular file stops the write.
    WriteBytes(PathOf(u"plain"_s), "x");
    const QString underFile = PathOf(u"plain/list.txt"_s);
    // 250 'n's with no extension is near the 255-byte name limit of common file systems, leaving
    // no room for a temporary name made by lengthening it.
    const QString longName = PathOf(QString(250, u'n'));
    WriteBytes(longName, "old\r\n");

    for (const QString& path : {underFile}) {
        try {
            SaveListFile(path, {u"new"_s});
            ADD_FAILURE() << "no error for " << path.toStdString();
        } catch (const Error& error) {
            const QString prefix = u"Cannot write list file "_s + QDir::toNativeSeparators(path) + u": "_s;
            EXPECT_TRUE(error.Message().startsWith(prefix)) << error.Message().toStdString();
        }
    }
    EXPECT_EQ(ReadBytes(PathOf(u"plain"_s)), QByteArray("x"));
    // Only "plain" and the long-named file should remain, so a third entry would be a temporary
    // file the failed save left behind. QDir::Hidden makes dot-named temporaries count too.
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden).size(), 2) << "temporary file left behind";
    // The temporary name beside the file is short: a long name is no failure.
    SaveListFile(longName, {u"new"_s});
    EXPECT_EQ(ReadBytes(longName), QByteArray("new\r\n"));
}

TEST_F(ListFileTest, ALineThatWouldNotReadBackIsRefusedAndTheOldFileKept) {
    const QString path = PathOf(u"list.txt"_s);
    // The three bad lines hold an embedded LF, a trailing CR and a NUL; each would read back as a
    // different number of lines or be cut short.
    for (const QString& line : {u"\\sys\\a\n\\sys\\b"_s, u"\\sys\\a\r"_s, u"\\a"_s + QChar(u'\0') + u"b"_s}) {
        WriteBytes(path, "old\r\n");
        // The valid first line shows that the whole save is refused, not just the bad line, and
        // the old bytes must stay untouched.
        EXPECT_THROW(SaveListFile(path, {u"\\first"_s, line}), Error);
        EXPECT_EQ(ReadBytes(path), QByteArray("old\r\n"));
    }
}

}  // namespace
}  // namespace vestrane
