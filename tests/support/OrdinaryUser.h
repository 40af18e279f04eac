// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>

namespace vestrane::test {

/// Runs `check` as an ordinary user, so that file permissions apply: when
/// the tests run as root (whom permissions do not stop) it runs in a child
/// process that has dropped to the user "nobody"; otherwise in place.
/// Returns what `check` returned (0 for success), or 100 and more when the
/// child could not run. Anything `check` needs must be readable by others.
int AsOrdinaryUser(const std::function<int()>& check);

}  // namespace vestrane::test
