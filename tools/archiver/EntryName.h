// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vestrane::archiver {

/// An archive entry name taken apart for extraction, or the reason it is refused.
struct CheckedName {
    std::vector<std::string> components;  ///< empty: the name stands for the extraction folder itself
    std::string refusal;                  ///< empty when the name is accepted
};

/// Splits an entry name into the folder components it will be written under.
/// Backslashes count as separators (archives made on Windows use them), "."
/// and empty components are dropped. Refused: absolute names, names with a
/// drive letter and names holding a ".." component, since each could place
/// the entry outside the extraction folder.
CheckedName CheckEntryName(std::string_view name);

/// The key under which an archive holds a name once: names that differ only
/// in letter case stand for one file on the systems the firmware comes from.
/// Each UTF-16 code unit is upper-cased on its own (a character beyond one
/// unit is kept), and a letter outside ASCII never becomes an ASCII one, so
/// the key agrees with how the program matches firmware names. Bytes that
/// are not UTF-8 are kept as they are.
std::string CaseBlindKey(std::string_view name);

/// True when `text` is well-formed UTF-8 (no overlong forms, no surrogates,
/// nothing above U+10FFFF). Archive names are stored as UTF-8; a file name
/// that is not cannot be stored faithfully.
bool IsValidUtf8(std::string_view text);

/// The target a symbolic link entry may be created with, with "/" separators,
/// or nullopt with `refusal` set. `linkComponents` is the checked name of the
/// link itself. Accepted only: relative targets whose ".." components all
/// come first and do not climb above the extraction folder. A ".." after a
/// name is refused because that name may itself be a link made by a later
/// entry, which would move where the ".." lands.
std::optional<std::string> CheckLinkTarget(const std::vector<std::string>& linkComponents, std::string_view target,
                                           std::string& refusal);

}  // namespace vestrane::archiver
