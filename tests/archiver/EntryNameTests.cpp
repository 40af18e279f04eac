// SPDX-License-Identifier: GPL-3.0-or-later
#include "archiver/EntryName.h"

#include <gtest/gtest.h>

namespace vestrane::archiver {
namespace {

using Parts = std::vector<std::string>;

TEST(CheckEntryName, SplitsGoodNamesAndRefusesThoseThatCouldLeaveTheFolder) {
    struct Case {
        std::string name;
        Parts parts;  // expected components when accepted
        bool refused;
    };
    // The accepted rows show "." and empty parts dropped, a trailing slash ignored, backslash
    // taken as a separator, and dots at a part's start or end kept. In the refused rows every name
    // with a ".." part is refused, even "a/.." that stays inside the folder, as are absolute, UNC,
    // drive-letter and empty names. "./" is accepted with no components while "" is refused, so an
    // empty result is not a refusal.
    const std::vector<Case> cases = {
        {"a.txt", {"a.txt"}, false},
        {"sys/bin/a.txt", {"sys", "bin", "a.txt"}, false},
        {"dir/", {"dir"}, false},
        {"./a//b/./c", {"a", "b", "c"}, false},
        {"win\\style\\name.txt", {"win", "style", "name.txt"}, false},
        {"..a/b..", {"..a", "b.."}, false},
        {"with space/\"quoted\" 'x'", {"with space", "\"quoted\" 'x'"}, false},
        {"表だよ/𝒻𝒾𝓁𝑒.txt", {"表だよ", "𝒻𝒾𝓁𝑒.txt"}, false},
        {"./", {}, false},
        {"", {}, true},
        {"/abs", {}, true},
        {"//server/share", {}, true},
        {"\\abs", {}, true},
        {"C:/drive.txt", {}, true},
        {"c:relative.txt", {}, true},
        {"..", {}, true},
        {"../evil", {}, true},
        {"a/../../x", {}, true},
        {"a/..", {}, true},
        {"sub\\..\\..\\win.txt", {}, true},
        {"ok/..\\x", {}, true},
    };
    for (const Case& c : cases) {
        const CheckedName checked = CheckEntryName(c.name);
        // A row counts as refused exactly when the refusal text is non-empty; its wording is never
        // checked, so messages can change freely.
        EXPECT_EQ(!checked.refusal.empty(), c.refused) << c.name;
        // Components are compared only for accepted rows; refused rows leave their parts empty and
        // those are ignored.
        if (!c.refused) {
            EXPECT_EQ(checked.components, c.parts) << c.name;
        }
    }
}

// In these rows ASCII and Cyrillic letters upper-case one for one, while ß, long s, dotless i, a
// four-byte character and a stray non-UTF-8 byte stay as they are.
TEST(CaseBlindKey, UpperCasesEachUtf16UnitAndNothingMore) {
    const std::pair<std::string, std::string> cases[] = {
        {"sys/Bin/calc.exe", "SYS/BIN/CALC.EXE"},
        {"ресурсы/ёлка", "РЕСУРСЫ/ЁЛКА"},
        {"straße", "STRAßE"},                      // no full case mapping: ß is not SS
        {"ſys/bın", "ſYS/BıN"},                    // long s and dotless i never become ASCII letters
        {"\xF0\x90\x90\xA8", "\xF0\x90\x90\xA8"},  // beyond one UTF-16 unit: kept
        {"raw\xE9name", "RAW\xE9NAME"},            // not UTF-8: the byte kept
    };
    // Each failure names its input, so the one row that broke is easy to find.
    for (const auto& [name, key] : cases) EXPECT_EQ(CaseBlindKey(name), key) << name;
}

TEST(IsValidUtf8, TellsWellFormedNamesFromRawBytes) {
    // The empty string counts as valid; each invalid row has bytes that start like a sequence but
    // break a UTF-8 rule.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"", true},
        {"plain.txt", true},
        {"Папка/файл.txt", true},
        {"表だよ", true},
        {"𝒻𝒾𝓁𝑒.txt", true},
        {"bad\xff\xfename", false},
        {"latin1 \xe9t\xe9", false},  // what a FAT image mounted with a legacy charset yields
        {"\xc0\xaf", false},          // overlong "/"
        {"\xed\xa0\x80", false},      // a UTF-16 surrogate
        {"\xf4\x90\x80\x80", false},  // above U+10FFFF
        {"cut \xe8\xa1", false},      // truncated sequence
    };
    for (const auto& [text, valid] : cases) EXPECT_EQ(IsValidUtf8(text), valid) << text;
}

// A ".." may climb only as far as the link lies below the folder: from {"d", "e", "l"} two levels,
// from {"l"} none. Accepted targets come back with "./" dropped and backslashes turned into "/".
TEST(CheckLinkTarget, AcceptsOnlyTargetsThatStayBelowTheFolder) {
    struct Case {
        Parts link;
        std::string target;
        const char* expected;  // nullptr: refused
    };
    const std::vector<Case> cases = {
        {{"l"}, "file.txt", "file.txt"},
        {{"l"}, "./dir/file.txt", "dir/file.txt"},
        {{"d", "l"}, "../file.txt", "../file.txt"},
        {{"d", "e", "l"}, "../../file.txt", "../../file.txt"},
        {{"d", "l"}, "..\\win\\file.txt", "../win/file.txt"},
        {{"l"}, ".", "."},
        {{"l"}, "../outside", nullptr},
        {{"d", "l"}, "../../outside", nullptr},
        {{"l"}, "/etc", nullptr},
        {{"l"}, "\\etc", nullptr},
        {{"l"}, "C:\\Windows", nullptr},
        {{"l"}, "", nullptr},
        // The ".." would climb from wherever "b" leads; "b" may be a later link.
        {{"l"}, "b/../x", nullptr},
        {{"d", "l"}, "../b/../x", nullptr},
    };
    for (const Case& c : cases) {
        // Passed in empty; every refused row must leave it filled.
        std::string refusal;
        const std::optional<std::string> checked = CheckLinkTarget(c.link, c.target, refusal);
        if (c.expected == nullptr) {
            EXPECT_FALSE(checked.has_value()) << c.target << " -> " << checked.value_or("");
            EXPECT_FALSE(refusal.empty()) << c.target;
        } else {
            // An unexpected refusal is shown with its reason instead of as a bare mismatch.
            EXPECT_EQ(checked.value_or("<refused: " + refusal + ">"), c.expected) << c.target;
        }
    }
}

}  // namespace
}  // namespace vestrane::archiver
