// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace vestrane {

/// What every program's --version prints after its name and version.
inline constexpr const char* kLicenseNotice =
    "License GPL-3.0-or-later: GNU GPL version 3 or later <https://www.gnu.org/licenses/gpl-3.0.html>.\n"
    "This is free software: you are free to change and redistribute it.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n";

}  // namespace vestrane
