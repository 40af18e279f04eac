// SPDX-License-Identifier: GPL-3.0-or-later
#include "EntryName.h"

#include <locale.h>
#include <wctype.h>

namespace vestrane::archiver {

namespace {

// Copies the text with every backslash turned into '/', so "a\b" becomes "a/b".
std::string WithSlashes(std::string_view text) {
    std::string result(text);
    for (char& c : result) {
        if (c == '\\') c = '/';
    }
    return result;
}

// Only an ASCII letter followed by ':' counts, as in "C:" or "c:x"; "1:" does not.
bool HasDriveLetter(std::string_view text) {
    if (text.size() < 2 || text[1] != ':') return false;
    const char letter = text[0];
    return (letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z');
}

// Empty parts are kept ("a//b/" gives "a", "", "b", "", and "" gives one empty part); callers skip
// them.
std::vector<std::string_view> Split(std::string_view text) {
    std::vector<std::string_view> parts;
    while (true) {
        const size_t slash = text.find('/');
        parts.push_back(text.substr(0, slash));
        if (slash == std::string_view::npos) break;
        text.remove_prefix(slash + 1);
    }
    return parts;
}

// Appends one code point below U+10000 as UTF-8.
void AppendUtf8(std::string& text, char32_t c) {
    // Three bytes at most are needed because UpcaseUnit never returns a value above 0xFFFF; U+00C9
    // becomes C3 89.
    if (c < 0x80) {
        text += static_cast<char>(c);
    } else if (c < 0x800) {
        text += static_cast<char>(0xC0 | (c >> 6));
        text += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        text += static_cast<char>(0xE0 | (c >> 12));
        text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// ASCII is mapped by hand; other units go through towupper_l in a UTF-8 locale made once and kept
// for the process, and stay unchanged when no such locale exists.
char32_t UpcaseUnit(char32_t c) {
    // Case mapping needs a UTF-8 locale whatever the caller's is.
    static const locale_t utf8 = [] {
        for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8"}) {
            if (const locale_t found = ::newlocale(LC_CTYPE_MASK, name, nullptr)) return found;
        }
        return locale_t{};
    }();
    if (c < 0x80) return c >= 'a' && c <= 'z' ? c - 32 : c;
    if (utf8 == locale_t{}) return c;
    const auto upper = static_cast<char32_t>(::towupper_l(static_cast<wint_t>(c), utf8));
    // A result that is ASCII or beyond one UTF-16 unit is refused, so a non-ASCII letter whose
    // upper form is ASCII keeps itself.
    return upper < 0x80 || upper > 0xFFFF ? c : upper;
}

}  // namespace

std::string CaseBlindKey(std::string_view name) {
    std::string key;
    key.reserve(name.size());
    size_t i = 0;
    while (i < name.size()) {
        const auto lead = static_cast<unsigned char>(name[i]);
        // Two- and three-byte sequences are one UTF-16 unit each.
        const size_t length = (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : 1;
        // A truncated or invalid sequence copies only its lead byte (upper-cased if ASCII) and
        // resumes at the next byte.
        if (length == 1 || i + length > name.size() || !IsValidUtf8(name.substr(i, length))) {
            key += static_cast<char>(lead < 0x80 ? UpcaseUnit(lead) : lead);
            ++i;
            continue;
        }
        // Example: C3 A9 decodes to (0x03 << 6) | 0x29 = 0xE9, which upper-cases to 0xC9.
        char32_t c = lead & (length == 2 ? 0x1F : 0x0F);
        for (size_t k = 1; k < length; ++k) c = (c << 6) | (static_cast<unsigned char>(name[i + k]) & 0x3F);
        AppendUtf8(key, UpcaseUnit(c));
        i += length;
    }
    return key;
}

bool IsValidUtf8(std::string_view text) {
    size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x80) {
            ++i;
            continue;
        }
        // The defaults stand for a four-byte lead; bytes 80 to BF and F8 to FF fall through to the
        // refusal.
        size_t length = 4;
        unsigned smallest = 0x10000;
        unsigned code = lead & 0x07u;
        if ((lead & 0xE0) == 0xC0) {
            length = 2;
            smallest = 0x80;
            code = lead & 0x1Fu;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            smallest = 0x800;
            code = lead & 0x0Fu;
        } else if ((lead & 0xF8) != 0xF0) {
            return false;
        }
        // A sequence cut off by the end of the text fails.
        if (text.size() - i < length) return false;
        for (size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            code = (code << 6) | (next & 0x3Fu);
        }
        // Rejects overlong forms (E0 80 80 decodes to 0, below 0x800), surrogates, and values past
        // U+10FFFF such as those led by F4 90.
        if (code < smallest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        i += length;
    }
    return true;
}

CheckedName CheckEntryName(std::string_view name) {
    CheckedName result;
    const std::string slashed = WithSlashes(name);
    // The checks see the slashed form, so "\x" counts as absolute.
    if (slashed.empty()) {
        result.refusal = "empty name";
        return result;
    }
    if (slashed.front() == '/') {
        result.refusal = "absolute name";
        return result;
    }
    if (HasDriveLetter(slashed)) {
        result.refusal = "name with a drive letter";
        return result;
    }
    // "a/./b//c" gives a, b, c; "./" gives no components, which stands for the extraction folder
    // itself.
    for (const std::string_view part : Split(slashed)) {
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            // A refused name carries no components collected before the "..".
            result.components.clear();
            result.refusal = "name with a \"..\" component";
            return result;
        }
        result.components.emplace_back(part);
    }
    return result;
}

std::optional<std::string> CheckLinkTarget(const std::vector<std::string>& linkComponents, std::string_view target,
                                           std::string& refusal) {
    const std::string slashed = WithSlashes(target);
    if (slashed.empty()) {
        refusal = "link with an empty target";
        return std::nullopt;
    }
    if (slashed.front() == '/' || HasDriveLetter(slashed)) {
        refusal = "link to an absolute path";
        return std::nullopt;
    }
    // Depth of the folder holding the link, below the extraction folder.
    long depth = static_cast<long>(linkComponents.size()) - 1;
    bool seenName = false;
    std::string normalised;
    for (const std::string_view part : Split(slashed)) {
        if (part.empty() || part == ".") continue;
        // Each leading ".." uses up one level of depth; once a name has been seen, any ".." is
        // refused.
        if (part == "..") {
            if (seenName) {
                refusal = "link target with \"..\" after a name";
                return std::nullopt;
            }
            if (--depth < 0) {
                refusal = "link pointing outside the extraction folder";
                return std::nullopt;
            }
        } else {
            seenName = true;
        }
        // The ".." parts are kept in the result: "../x" from a link at "a/l" yields "../x".
        if (!normalised.empty()) normalised += '/';
        normalised += part;
    }
    // A target made only of "." and empty parts becomes ".".
    if (normalised.empty()) normalised.assign(1, '.');
    return normalised;
}

}  // namespace vestrane::archiver
